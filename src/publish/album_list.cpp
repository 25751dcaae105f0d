/*
 * Keeps the list of known albums. A store maps each page path to its title, and rows_ mirrors it
 * in order for the grid, with selected_ holding the row index or -1. Loading reads the store,
 * drops entries whose local page is gone, then rebuilds rows_ and selects the first row. Later
 * changes update store and rows together and set AlbumListModified, and changes that move the
 * selection go through SelectRow so the button states follow it. Saving writes only when something
 * changed. Helpers decide whether a path lies on removable media and whether the configured HTML
 * editor can be found.
 */
#include "publish/album_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "template/web_file_type.h"

namespace pictavo {

namespace {

// Folders whose subfolders are the mount points of removable media.
constexpr const char* kRemovableRoots[] = {"/media/", "/run/media/", "/mnt/"};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// A relative path never counts. Example: "/media/usb/a.html" leaves "usb/a.html", whose slash sits
// at 3 with text after it, so it counts; "/media/usb" and "/media/usb/" do not.
bool IsRemovableMediaPath(const std::string& path) {
  if (!IsAbsolutePath(path)) return false;
  const std::string full = AbsolutePath(path);
  for (const char* root : kRemovableRoots) {
    std::string_view r(root);
    if (!StartsWith(full, r)) continue;
    // Something below a mount point: at least "<mount point>/<name>".
    std::string_view rest = std::string_view(full).substr(r.size());
    size_t slash = rest.find('/');
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size()) return true;
  }
  return false;
}

std::string AlbumListPath(const std::string& settings_folder) {
  return JoinPath(settings_folder, kAlbumListFileName);
}

std::string EditHtmlCommandLine(const std::string& default_editor, const std::string& path) {
  return default_editor + " \"" + path + "\"";
}

bool EditHtmlVisible(const std::string& default_editor) {
  // The option's first word names the program ("..." groups blanks): a file
  // that exists, or a bare name found on PATH ("gedit", "kate -n").
  std::string program;
  const size_t start = default_editor.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  // A quoted first word may hold blanks: "\"/opt/my editor/ed\" -n" gives /opt/my editor/ed. An
  // unclosed quote takes the rest of the text.
  if (default_editor[start] == '"') {
    const size_t end = default_editor.find('"', start + 1);
    program = default_editor.substr(start + 1, end == std::string::npos ? end : end - start - 1);
  } else {
    program = default_editor.substr(start, default_editor.find(' ', start) - start);
  }
  if (program.empty()) return false;
  // A name with a slash is checked as given, without searching PATH.
  if (program.find('/') != std::string::npos) return FileExists(program);
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t pos = 0;
  // The <= also handles the last segment; empty segments are skipped, so the current folder is
  // never searched.
  while (pos <= folders.size()) {
    const size_t colon = std::min(folders.find(':', pos), folders.size());
    const std::string folder = folders.substr(pos, colon - pos);
    // The name must be executable and also a regular file.
    if (!folder.empty() && access(JoinPath(folder, program).c_str(), X_OK) == 0 &&
        FileExists(JoinPath(folder, program)))
      return true;
    pos = colon + 1;
  }
  return false;
}

TAlbumList::TAlbumList(TUserInterface& ui, std::string albums_folder)
    : ui_(ui), albums_folder_(std::move(albums_folder)) {}

void TAlbumList::LoadAlbumList(const std::string& file_name) {
  store_.Clear();
  rows_.clear();
  AlbumListModified = false;
  try {
    store_.Load(file_name);
  } catch (const std::exception& e) {
    ui_.ShowError(e.what());
    store_.Clear();
  }

  // Dead entries: local pages that are gone. Pages on removable media stay
  // (the medium may just not be in the drive), and so do web addresses and
  // other keys that are no local path.
  std::vector<std::string> keys = store_.Keys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const std::string& path = *it;
    // Only absolute paths off removable media are checked. A missing page is dropped and the list
    // marked modified, so the next save leaves it out.
    if (!IsAbsolutePath(path) || IsRemovableMediaPath(path)) continue;
    if (FileExists(path)) continue;
    if (store_.RemoveDescription(path)) AlbumListModified = true;
  }

  // Rows are built after the pruning, in the order the store returns its entries.
  for (const auto& [path, entry] : store_.Entries()) rows_.push_back({entry.text, path});
  selected_ = -1;
  SelectRow(rows_.empty() ? -1 : 0);
}

bool TAlbumList::SaveAlbumList() {
  // This returns false when nothing changed as well. On a failed save the flag stays set, so a
  // later save tries again.
  if (!AlbumListModified) return false;
  if (!store_.Save()) return false;
  AlbumListModified = false;
  return true;
}

std::string TAlbumList::UntitledTitle(const std::string& path) const {
  if (albums_folder_.empty()) return path;
  // The title is the path relative to the albums folder, or the full path when no albums folder is
  // set.
  return RelativePath(ExcludeTrailingSlash(albums_folder_), path);
}

bool TAlbumList::EnterAlbum(const std::string& title, const std::string& path) {
  // When the store refuses the entry, neither the rows nor the flag change.
  if (!store_.SetDescription(path, title)) return false;
  AlbumListModified = true;
  // replace is true, so a path already listed gets the new title instead of a second row.
  int row = SetAlbumRow(title, path, true);
  SelectRow(row);
  return true;
}

bool TAlbumList::RegisterBuiltAlbum(const std::string& title, const std::string& contents_page) {
  if (contents_page.empty()) return false;
  return EnterAlbum(title.empty() ? UntitledTitle(contents_page) : title, contents_page);
}

bool TAlbumList::AddAlbum(const std::string& path) {
  // Only paths whose extension is a web file type are accepted.
  if (path.empty() || !IsWebFileType(FileExt(path))) return false;
  // A name from the command line is taken against the current folder.
  const std::string full = AbsolutePath(path);
  std::string title = GetHtmlTitle(full);
  if (title.empty()) title = UntitledTitle(full);
  return EnterAlbum(title, full);
}

int TAlbumList::SetAlbumRow(const std::string& title, const std::string& path, bool replace) {
  if (replace) {
    int index = FindAlbumRow(path);
    if (index >= 0) {
      rows_[static_cast<size_t>(index)].title = title;
      return index;
    }
  }
  rows_.push_back({title, path});
  // Returns the new row's index when replacing, and -1 when replace is false even though the row
  // was appended.
  return replace ? static_cast<int>(rows_.size()) - 1 : -1;
}

int TAlbumList::FindAlbumRow(const std::string& path) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].path == path) return static_cast<int>(i);
  }
  return -1;
}

void TAlbumList::RemoveAlbumRow(const std::string& path) {
  int index = FindAlbumRow(path);
  if (index < 0) return;
  rows_.erase(rows_.begin() + index);
  // The selection stays on its row; a removed selected row passes it to the
  // row before (the new first row when it was first).
  int selected = selected_;
  // Example: with five rows and row 3 selected, removing row 1 selects row 2, and removing row 3
  // also selects row 2. Removing row 0 while it is selected keeps row 0 selected.
  if (selected > index) {
    --selected;
  } else if (selected == index) {
    selected = index > 0 ? index - 1 : 0;
  }
  // The selection is clamped to the shortened list.
  if (selected >= static_cast<int>(rows_.size())) selected = static_cast<int>(rows_.size()) - 1;
  SelectRow(rows_.empty() ? -1 : selected);
}

bool TAlbumList::RemoveSelectedAlbum() {
  if (selected_ < 0) return false;
  const std::string path = rows_[static_cast<size_t>(selected_)].path;
  // The row is removed and the list marked modified whether or not the store held the path.
  store_.RemoveDescription(path);
  RemoveAlbumRow(path);
  AlbumListModified = true;
  return true;
}

bool TAlbumList::EditSelectedTitle() {
  if (selected_ < 0) return false;
  TAlbumRow& row = rows_[static_cast<size_t>(selected_)];
  std::optional<std::string> answer = ui_.InputText("Rename", "Enter a new title", row.title);
  // Cancel, an empty title or an unchanged title leaves everything as it was.
  if (!answer || answer->empty() || *answer == row.title) return false;
  store_.SetDescription(row.path, *answer);
  row.title = *answer;
  AlbumListModified = true;
  return true;
}

bool TAlbumList::ClearAlbumList() {
  // Only an explicit Yes empties the list.
  if (ui_.Ask("Are you sure you want to empty the grid?", false) != TAnswer::Yes) return false;
  rows_.clear();
  store_.Clear();
  AlbumListModified = true;
  SelectRow(-1);
  return true;
}

bool TAlbumList::RemoveAlbumPages(const std::vector<std::string>& pages) {
  bool changed = false;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    // Only pages the store held are removed; the result says whether any were.
    if (!store_.RemoveDescription(*it)) continue;
    changed = true;
    AlbumListModified = true;
    RemoveAlbumRow(*it);
  }
  return changed;
}

std::string TAlbumList::SelectedPath() const {
  return selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].path : std::string();
}

void TAlbumList::SelectRow(int index) {
  // An index out of range becomes -1, meaning no selection.
  selected_ = index >= 0 && index < static_cast<int>(rows_.size()) ? index : -1;
  UpdateButtons();
}

void TAlbumList::UpdateButtons() {
  // The show, remove and edit buttons are all enabled exactly when a row is selected.
  const bool has_row = selected_ >= 0;
  buttons_.btnShowAlbumEnabled = has_row;
  buttons_.btnRemoveAlbumEnabled = has_row;
  buttons_.btnEditAlbumEnabled = has_row;
}

}  // namespace pictavo
