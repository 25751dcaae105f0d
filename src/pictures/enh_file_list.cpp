/*
 * Lists the files of a folder, and optionally of its subfolders, whose names match any of a set of
 * masks, recording each file's folder, size, time, attributes and case-folded name and extension.
 * When recursing, an entry's text is its full path; otherwise it is the bare name, so FullPaths
 * joins the folder only in that case. Folders are searched depth first, each real folder once.
 */
#include "pictures/enh_file_list.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "platform/wildcard.h"

namespace pictavo {

namespace {
// Deeper folder chains are not searched (a guard against runaway trees).
constexpr int kMaxDepth = 64;
}  // namespace

TEnhFileList::TEnhFileList(std::string_view folder, std::string_view mask_text, bool recurse,
                           TFileListSort sort, TUserInterface* ui)
    : folder_(ExcludeTrailingSlash(folder)), recurse_(recurse), ui_(ui) {
  const std::vector<std::string> masks = SplitMasks(FoldCase(mask_text));
  // An empty folder or an empty mask list gives an empty list.
  if (folder_.empty() || masks.empty()) return;
  ListFolder(folder_, masks, 0);
  if (sort == TFileListSort::FullName) {
    // Names that differ only in case are then ordered by their bytes, so the result is the same on
    // every run.
    std::stable_sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) {
      const int c = CompareNoCase(a.text, b.text);
      return c != 0 ? c < 0 : a.text < b.text;
    });
  }
}

void TEnhFileList::ListFolder(const std::string& folder, const std::vector<std::string>& masks,
                              int depth) {
  if (!FolderExists(folder)) return;
  // A folder reached twice (through a link) is searched once.
  std::error_code ec;
  // canonical resolves links, so two paths to one folder compare equal; a folder whose canonical
  // path cannot be found is skipped.
  const std::string canonical = std::filesystem::canonical(folder, ec).string();
  if (ec) return;
  if (std::find(visited_.begin(), visited_.end(), canonical) != visited_.end()) return;
  visited_.push_back(canonical);

  const std::vector<TFolderEntry> items = ReadFolder(folder);
  const std::string folder_slash = IncludeTrailingSlash(folder);
  std::unordered_set<std::string> listed;
  // Masks form the outer loop, so without the FullName sort entries are grouped by the first mask
  // they match: with "*.png;*.jpg", every png comes before any jpg.
  for (size_t m = 0; m < masks.size(); ++m) {
    for (const auto& item : items) {
      // FIFOs, sockets and devices named like pictures are no pictures.
      if (!item.is_regular || !MatchMask(masks[m], item.name)) continue;
      if (!listed.insert(item.name).second) continue;  // a file two masks match appears once
      const std::string path = folder_slash + item.name;
      const auto stat = StatPath(path);
      // A file is also dropped when StatPath fails or does not report a regular file.
      if (!stat || !stat->is_regular) continue;
      TEntry e;
      e.text = recurse_ ? path : item.name;
      e.info.folder = folder_slash;
      e.info.hidden = item.is_hidden;
      e.info.read_only = stat->read_only;
      e.info.size = stat->size;
      e.info.time = stat->mtime;
      e.info.ext = FoldCase(FileExt(item.name));
      e.info.name = FoldCase(NameWithoutExt(item.name));
      entries_.push_back(std::move(e));
      if (ui_) ui_->ProcessEvents();
    }
  }
  // The root is depth 0, so folders down to 64 levels below it are searched.
  if (!recurse_ || depth >= kMaxDepth) return;
  for (const auto& item : items) {
    // Hidden folders are skipped whether they are marked hidden or only named that way.
    if (!item.is_dir || item.is_hidden || IsHiddenName(item.name)) continue;
    ListFolder(folder_slash + item.name, masks, depth + 1);
  }
}

std::vector<std::string> TEnhFileList::FullPaths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(recurse_ ? e.text : JoinPath(folder_, e.text));
  return out;
}

// Compares against each entry's text, which is a full path when recursing and a bare name
// otherwise.
bool TEnhFileList::ContainsNoCase(std::string_view text) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const TEntry& e) { return EqualsNoCase(e.text, text); });
}

}  // namespace pictavo
