/*
 * Reads, writes and queries the publish manifest, whose records sit in an ordered map keyed by the
 * pair of target and remote path. Parse checks the header, then passes each seven-field
 * tab-separated line through Record. Record applies the rules that Text relies on, so a record it
 * accepted can always be written back. Save writes Text through WriteFileAtomic and then forces
 * mode 0600. An upload calls Unchanged to decide whether to skip a file, and HasTarget relies on
 * the map's key order.
 */
#include "publish/publish_manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_lines.h"

namespace pictavo {

namespace {

// A tab would split a field and a CR or LF would split a line, so such a value could not be read
// back by Parse.
bool Writable(const std::string& value) {
  return value.find_first_of("\t\r\n") == std::string::npos;
}

// Plain decimal digits only, with no sign or spaces. At most 19 digits keep the uint64 sum below
// 2^64 (about 1.8e19), and the check below still refuses values such as "9223372036854775808" that
// pass INT64_MAX.
std::optional<int64_t> ParseSize(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(value);
}

// Exactly 16 lowercase hex digits, the form Text writes with %016 PRIx64; uppercase is refused.
// Sixteen nibbles fill the 64 bits exactly, so nothing is shifted out.
std::optional<uint64_t> ParseHash(const std::string& text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::string PublishTarget(const std::string& host, const std::string& user_id) {
  return user_id + "@" + host;
}

std::string PublishManifestPath(const std::string& main_page_or_resume_log) {
  return ChangeFileExt(main_page_or_resume_log, ".published");
}

TPublishManifest TPublishManifest::Parse(std::string_view text) {
  TPublishManifest manifest;
  const std::vector<std::string> lines = SplitLines(text);
  // A text whose first line differs in any byte from the header, version field included, yields an
  // empty manifest, and every file is then sent again.
  if (lines.empty() || lines.front() != kPublishManifestHeader) return manifest;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitText(lines[i], '\t');
    // A line with more or fewer than seven fields, or with an empty key part, is skipped silently.
    if (fields.size() != 7 || fields[0].empty() || fields[1].empty()) continue;
    const std::optional<int64_t> size = ParseSize(fields[2]);
    const std::optional<uint64_t> hash = ParseHash(fields[3]);
    // The time reuses the size parser, so a negative time cannot be read back; Text writes a
    // negative time as 0.
    const std::optional<int64_t> mtime = ParseSize(fields[5]);
    if (!size || !hash || !mtime || (fields[4] != "1" && fields[4] != "0")) continue;
    // The file's field order (target, remote, size, hash, complete, time, local path) differs from
    // the struct's member order. Going through Record means that a later line for the same key
    // replaces an earlier one.
    manifest.Record({fields[0], fields[1], fields[6], *size, *hash, fields[4] == "1", *mtime});
  }
  return manifest;
}

TPublishManifest TPublishManifest::Load(const std::string& path) {
  std::string why;
  // The reason in why is dropped: any failure gives an empty manifest.
  const std::optional<std::string> text = ReadRegularFile(path, kMaxPublishManifestBytes, why);
  return text ? Parse(*text) : TPublishManifest{};
}

std::string TPublishManifest::Text() const {
  std::string text = std::string(kPublishManifestHeader) + "\n";
  for (const auto& [key, file] : files_) {
    char hash[17];
    // 17 bytes hold the 16 digits plus the terminating NUL.
    std::snprintf(hash, sizeof hash, "%016" PRIx64, file.hash);
    text += file.target + "\t" + file.remote_path + "\t" + std::to_string(file.size) + "\t" + hash +
            "\t" + (file.complete ? "1" : "0") + "\t" +
            std::to_string(std::max<int64_t>(file.local_mtime_ns, 0)) + "\t" + file.local_path +
            "\n";
  }
  return text;
}

void TPublishManifest::Save(const std::string& path) const {
  // The chmod afterwards makes sure the file ends up 0600 whatever mode the write left. A failure
  // throws rather than leaving hosts and logins readable by others.
  WriteFileAtomic(path, Text(), 0600);
  if (::chmod(path.c_str(), 0600) != 0) {
    throw EPictavo("The publish manifest \"" + path + "\" cannot be made private");
  }
}

const TPublishedFile* TPublishManifest::Find(const std::string& target,
                                             const std::string& remote_path) const {
  const auto it = files_.find({target, remote_path});
  return it == files_.end() ? nullptr : &it->second;
}

bool TPublishManifest::Unchanged(const std::string& target, const std::string& remote_path,
                                 int64_t size, uint64_t hash) const {
  const TPublishedFile* file = Find(target, remote_path);
  // An unfinished record never counts as unchanged, so a store that broke off is always sent again
  // or continued.
  return file != nullptr && file->complete && file->size == size && file->hash == hash;
}

void TPublishManifest::Record(const TPublishedFile& file) {
  // An unwritable record also drops any earlier one for the same key, so that file is sent again
  // next time instead of being judged against stale data.
  if (file.target.empty() || file.remote_path.empty() || !Writable(file.target) ||
      !Writable(file.remote_path) || !Writable(file.local_path) || file.size < 0) {
    Remove(file.target, file.remote_path);
    return;
  }
  files_[{file.target, file.remote_path}] = file;
}

void TPublishManifest::Remove(const std::string& target, const std::string& remote_path) {
  files_.erase({target, remote_path});
}

bool TPublishManifest::HasTarget(const std::string& target) const {
  // Keys sort by target, then by remote path, and "" is the smallest string, so lower_bound lands
  // on the target's first record when it has one.
  const auto it = files_.lower_bound({target, std::string()});
  return it != files_.end() && it->first.first == target;
}

std::vector<TPublishedFile> TPublishManifest::Files() const {
  std::vector<TPublishedFile> files;
  files.reserve(files_.size());
  for (const auto& [key, file] : files_) files.push_back(file);
  return files;
}

}  // namespace pictavo
