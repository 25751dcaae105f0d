#pragma once
// The desktop's trash: a deleted file or folder is moved into the user's
// trash folder (the freedesktop.org layout: Trash/files holds the item,
// Trash/info a ".trashinfo" note with its original path and the deletion
// date), so the file manager can put it back.
#include <ctime>
#include <string>

namespace pictavo {

// The user's home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string HomeTrashFolder();

// The text of a ".trashinfo" note: the original path (percent-encoded, as
// a URL path is) and the local deletion time.
std::string TrashInfoText(const std::string& original_path, std::time_t deleted_at);

// Moves a file or folder into the trash and returns true. An item on another
// file system than the home trash goes to that file system's own trash
// ($topdir/.Trash-$UID). trash_folder: the home trash to use (empty: the
// user's). On failure nothing is moved, the item stays where it was and
// *error (when given) says why.
bool MoveToTrash(const std::string& path, std::string* error = nullptr,
                 const std::string& trash_folder = {});

}  // namespace pictavo
