#pragma once
// One build per album folder at a time: an advisory lock (flock) on a lock
// file in the album folder, held while the build writes and, when it fails,
// deletes its pages. A second build of the same folder, from this process or
// another, is refused at once instead of waiting, so a failing build can
// never delete the pages of another build.
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace pictavo {

// The lock file's name in the album folder; it is removed when the lock is
// released, so a finished album holds no trace of it.
inline constexpr char kAlbumLockFileName[] = ".pictavo-build.lock";

class TAlbumFolderLock {
 public:
  // Takes the lock of folder; nullptr when another build holds it or the
  // lock file cannot be made (reason says which).
  static std::unique_ptr<TAlbumFolderLock> TryLock(const std::string& folder, std::string& reason);
  ~TAlbumFolderLock();
  TAlbumFolderLock(const TAlbumFolderLock&) = delete;
  TAlbumFolderLock& operator=(const TAlbumFolderLock&) = delete;

  const std::string& folder() const { return folder_; }

 private:
  TAlbumFolderLock(std::string folder, std::string path, TFileHandle file);

  std::string folder_;
  std::string path_;
  TFileHandle file_;
};

}  // namespace pictavo
