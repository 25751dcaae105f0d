#include "builder/album_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/paths.h"

namespace pictavo {

TAlbumFolderLock::TAlbumFolderLock(std::string folder, std::string path, TFileHandle file)
    : folder_(std::move(folder)), path_(std::move(path)), file_(std::move(file)) {}

std::unique_ptr<TAlbumFolderLock> TAlbumFolderLock::TryLock(const std::string& folder,
                                                            std::string& reason) {
  const std::string path = JoinPath(folder, kAlbumLockFileName);
  // The holder removes the file when it lets go; a lock taken on a file that
  // was removed meanwhile guards nothing, so it is taken again on the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    TFileHandle file(
        open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!file.valid()) {
      reason = std::strerror(errno);
      return nullptr;
    }
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      reason = errno == EWOULDBLOCK ? "another build of this album folder is running"
                                    : std::strerror(errno);
      return nullptr;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(file.get(), &held) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return std::unique_ptr<TAlbumFolderLock>(new TAlbumFolderLock(folder, path, std::move(file)));
    }
  }
  reason = "the lock file keeps changing";
  return nullptr;
}

TAlbumFolderLock::~TAlbumFolderLock() {
  // Removed while still held, so no other build locks the old file after
  // this one has let go.
  unlink(path_.c_str());
}

}  // namespace pictavo
