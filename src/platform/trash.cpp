/*
 * Moves a file or folder into a freedesktop-style trash. MoveToTrash makes the item's path
 * absolute, makes sure the home trash and its files and info folders exist, and switches to a
 * per-user trash at the top of the item's own file system when the two lie on different devices.
 * It then reserves a free name by creating the .trashinfo note exclusively, writes the note, and
 * renames the item into files. A failure after the note was created unlinks the note again, so no
 * note is left behind for an item that was not moved.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/paths.h"

namespace pictavo {
namespace {

// Joins the label with the system's text for error_number, so every message names the path it is
// about.
std::string SystemError(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number);
}

// An existing folder counts as made, but an existing file of that name fails; the folder is
// created readable by its owner only (0700).
bool MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Stops at the first folder that cannot be made, with why naming that folder and the system's
// reason.
bool MakeTrashFolders(const std::string& trash, std::string& why) {
  // The data folder above the trash may not exist yet on a fresh account.
  const std::string parent = ExcludeTrailingSlash(FolderPart(trash));
  if (!parent.empty() && !ForceFolders(parent)) {
    why = SystemError(parent, errno);
    return false;
  }
  for (const std::string& folder : {trash, JoinPath(trash, "files"), JoinPath(trash, "info")}) {
    if (!MakeFolder(folder)) {
      why = SystemError(folder, errno);
      return false;
    }
  }
  return true;
}

// The top folder of the file system a path lies on.
std::string MountTop(const std::string& path, dev_t device) {
  std::string top = path;
  // Climbs one folder at a time while the parent is still on the same device. It stops at "/", at
  // a parent on another device (a mount point) or at one that cannot be stat'ed. For example, with
  // /media/usb mounted, /media/usb/pics/a.jpg gives /media/usb.
  while (top != "/") {
    std::string parent = ExcludeTrailingSlash(FolderPart(top));
    // An empty parent is taken as the root.
    if (parent.empty()) parent = "/";
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

// "name", then "name (2).ext", "name (3).ext" ...
std::string Candidate(const std::string& name, int n) {
  if (n == 1) return name;
  const std::string ext = FileExt(name);
  // The extension is kept after the number: "photo.jpg" with n 3 gives "photo (3).jpg", and
  // "notes" with n 2 gives "notes (2)".
  const std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
  return stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext);
}

// Resumes after short writes and retries when a signal interrupts the write. It returns false on
// an error or when a write makes no progress.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Always returns false, so callers can return its result directly.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; an unset, empty or relative one falls back to the
  // folder under the home folder.
  if (data_home && *data_home == '/') return JoinPath(data_home, "Trash");
  return JoinPath(JoinPath(HomeFolder(), ".local/share"), "Trash");
}

std::string TrashInfoText(const std::string& original_path, std::time_t deleted_at) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : original_path) {
    // Every byte outside letters, digits and / - _ . ~ becomes % plus two upper-case hex digits,
    // e.g. a space becomes %20. Each byte of a multi-byte character is encoded on its own.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  std::tm local{};
  // The time is local and has no zone suffix.
  localtime_r(&deleted_at, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

bool MoveToTrash(const std::string& path, std::string* error, const std::string& trash_folder) {
  if (path.empty()) return Fail(error, "No file to move to the trash");
  const std::string item = ExcludeTrailingSlash(AbsolutePath(path));
  struct stat item_stat {};
  // lstat is used, so a symbolic link is moved itself, not its target. The empty path and "/" are
  // refused.
  if (item.empty() || item == "/" || ::lstat(item.c_str(), &item_stat) != 0) {
    return Fail(error, SystemError(path, item.empty() ? ENOENT : errno));
  }
  std::string why;
  std::string trash = trash_folder.empty() ? HomeTrashFolder() : trash_folder;
  if (!MakeTrashFolders(trash, why)) return Fail(error, why);
  // The note names the item by its full path in the home trash, and
  // relative to the file system's top in a trash of another file system.
  std::string noted_path = item;
  struct stat trash_stat {};
  if (::stat(trash.c_str(), &trash_stat) != 0) return Fail(error, SystemError(trash, errno));
  // rename cannot cross file systems, so an item on another device must go to that device's own
  // trash.
  if (trash_stat.st_dev != item_stat.st_dev) {
    const std::string top = MountTop(item, item_stat.st_dev);
    trash = JoinPath(top, ".Trash-" + std::to_string(::getuid()));
    if (!MakeTrashFolders(trash, why)) return Fail(error, why);
    noted_path = RelativePath(top, item);
  }
  // Checked against the trash actually chosen, so the trash folder and anything inside it are
  // refused.
  if (item.rfind(IncludeTrailingSlash(trash), 0) == 0 || item == trash) {
    return Fail(error, item + ": the trash cannot be moved to the trash");
  }

  const std::string name = NamePart(item);
  const std::string note = TrashInfoText(noted_path, std::time(nullptr));
  // Tries at most 9999 candidate names.
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = Candidate(name, n);
    const std::string info = JoinPath(JoinPath(trash, "info"), candidate + ".trashinfo");
    const std::string target = JoinPath(JoinPath(trash, "files"), candidate);
    // The note is made first and exclusively: it reserves the name.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // An existing note means the name is taken, so the next number is tried; any other error
      // ends the move.
      if (errno == EEXIST) continue;
      return Fail(error, SystemError(info, errno));
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {  // a leftover without its note
      ::close(fd);
      ::unlink(info.c_str());
      continue;
    }
    const bool written = WriteAll(fd, note);
    // close is checked as well, since a write error may first show up there; errno is kept before
    // unlink can change it.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      const int e = errno;
      ::unlink(info.c_str());
      return Fail(error, SystemError(info, e));
    }
    if (::rename(item.c_str(), target.c_str()) != 0) {
      const int e = errno;
      ::unlink(info.c_str());
      return Fail(error, SystemError(path, e));
    }
    return true;
  }
  return Fail(error, item + ": no free name in the trash");
}

}  // namespace pictavo
