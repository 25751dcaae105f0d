#pragma once
// The publish manifest: what the uploads of an album put on its servers, so
// that the next upload sends only the files that are new or changed.
//
// It lies beside the album's main page and its resume log, named
// "<main page base>.published" (index.html -> index.published), and holds one
// record per file sent: the target (user@host, as the transfer line names
// them, scheme and port included), the remote path from the login folder,
// the local file, the size and the XXH64 hash of the bytes sent (for a page,
// the rewritten text), whether the store finished, and the local file's
// last-write time. A file counts as
// unchanged only when the record for that same target and remote path says
// it finished with the same size and hash; anything else is sent. The file
// is written through a temporary file and a rename with mode 0600 (it names
// the user's hosts and logins, never a password).
//
// A store that broke off leaves a record marked unfinished: a later upload of
// the same local content may continue the remote file where it ends, when the
// server holds a shorter file (see TEnhFtpClient::ContinueCutFiles).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pictavo {

inline constexpr char kPublishManifestHeader[] = "pictavo-published\t2";
inline constexpr size_t kMaxPublishManifestBytes = 32 * 1024 * 1024;

struct TPublishedFile {
  std::string target;       // see PublishTarget
  std::string remote_path;  // from the login folder, as sent
  std::string local_path;
  int64_t size = 0;
  uint64_t hash = 0;
  bool complete = true;  // false: the store broke off part-way
  // The local file's last-write time (nanoseconds) when it was hashed: a
  // file of the same size and time is taken to hold the same bytes, so a
  // later upload does not read it again. 0 for a page (its sent text is
  // made anew each time).
  int64_t local_mtime_ns = 0;
  bool operator==(const TPublishedFile&) const = default;
};

// The target of a transfer line: "user@host" ("@host" without a user id).
std::string PublishTarget(const std::string& host, const std::string& user_id);

// "<main page base>.published" beside the main page (or beside its resume log:
// the extension of either is replaced).
std::string PublishManifestPath(const std::string& main_page_or_resume_log);

class TPublishManifest {
 public:
  // The records of a manifest's text; lines that do not parse (and every line
  // of a text without the header) are left out.
  static TPublishManifest Parse(std::string_view text);
  // Reads path; a missing, unreadable or oversized file gives an empty manifest.
  static TPublishManifest Load(const std::string& path);
  std::string Text() const;
  // Writes the manifest (temporary file, rename, mode 0600). Throws EPictavo.
  void Save(const std::string& path) const;

  // The record of a remote file, or null.
  const TPublishedFile* Find(const std::string& target, const std::string& remote_path) const;
  // True when the record says the file was sent whole with this size and hash.
  bool Unchanged(const std::string& target, const std::string& remote_path, int64_t size,
                 uint64_t hash) const;
  // Adds or replaces the record of file.target and file.remote_path. Values
  // holding a tab or a line break cannot be written and are not recorded.
  void Record(const TPublishedFile& file);
  void Remove(const std::string& target, const std::string& remote_path);
  bool HasTarget(const std::string& target) const;
  std::vector<TPublishedFile> Files() const;
  bool empty() const { return files_.empty(); }

 private:
  std::map<std::pair<std::string, std::string>, TPublishedFile> files_;
};

}  // namespace pictavo
