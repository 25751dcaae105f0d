/*
 * Reading, listing and writing files with POSIX calls. Every read goes through OpenForReading,
 * which admits only regular files, and then through ReadUpTo, which caps the size. Each write
 * (ReplaceFile for WriteFileAtomic and WriteGeneratedFile, and CopyFileAtomic) fills a temporary
 * file made by TempNameBeside in the target's folder, sets its mode, and renames it over the
 * target. The temporary file is unlinked on failure. Readers report failure as nullopt or false,
 * writers throw EPictavo.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/errors.h"
#include "platform/paths.h"

namespace pictavo {

namespace {
std::string ErrnoText(int err) {
  return std::strerror(err);
}

// A unique temporary name in the folder of path.
std::string TempNameBeside(const std::string& path) {
  // Each thread has its own generator, so concurrent writers need no lock. The suffix stays below
  // 10^9, and the name sits in the target's folder so that the later rename stays within one file
  // system.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string folder = FolderPart(path);
  return folder + ".~" + NamePart(path) + "." + std::to_string(rng() % 1000000000ULL) + ".tmp";
}

// write may store only part of the buffer, so this loops until all is written and retries EINTR.
// On any other error it returns false and leaves errno set for the caller to report.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release takes the descriptor out of other, so other's destructor will not close it as well.
    fd_ = other.release();
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

TFileHandle OpenForReading(const std::string& path, std::string* why) {
  auto refuse = [&](const std::string& reason, int err) {
    if (why) *why = reason;
    errno = err;
    return TFileHandle();
  };
  // Judged before opening, so that a device is not even opened (opening some
  // has effects), and again on the open descriptor, so that a swap between
  // the two cannot slip a FIFO through.
  struct stat st;
  // A failed stat here, for example a missing file, is not refused at this point: open below fails
  // and reports the real errno.
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return refuse(S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file", EINVAL);
  }
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refuse(ErrnoText(errno), errno);
  TFileHandle handle(fd);
  // handle already owns fd, so returning the empty handle from refuse closes the descriptor on the
  // way out.
  if (::fstat(fd, &st) != 0) return refuse(ErrnoText(errno), errno);
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file", EINVAL);
  // Regular files never block; reads go on in the ordinary blocking mode.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (why) why->clear();
  return handle;
}

std::optional<TFileStat> StatPath(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  TFileStat out;
  out.size = static_cast<int64_t>(st.st_size);
  out.mtime = st.st_mtim.tv_sec;
  out.mtime_nsec = st.st_mtim.tv_nsec;
  out.is_dir = S_ISDIR(st.st_mode);
  out.is_regular = S_ISREG(st.st_mode);
  out.mode = st.st_mode;
  // Read-only means the permission bits deny the user writing, judged from
  // the bits themselves so that it means the same when running as root.
  mode_t bit = st.st_uid == ::geteuid() ? S_IWUSR : st.st_gid == ::getegid() ? S_IWGRP : S_IWOTH;
  out.read_only = (st.st_mode & bit) == 0;
  return out;
}

bool FileExists(const std::string& path) {
  auto st = StatPath(path);
  return st && st->is_regular;
}

bool FolderExists(const std::string& path) {
  auto st = StatPath(path);
  return st && st->is_dir;
}

int64_t FileSize(const std::string& path) {
  auto st = StatPath(path);
  // -1 both for a missing path and for a folder.
  return st && !st->is_dir ? st->size : -1;
}

bool IsReadOnly(const std::string& path) {
  auto st = StatPath(path);
  return st && st->read_only;
}

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

std::vector<TFolderEntry> ReadFolder(const std::string& folder) {
  std::vector<TFolderEntry> out;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    TFolderEntry entry;
    entry.name = name;
    entry.is_hidden = IsHiddenName(name);
    // d_type is DT_UNKNOWN on some file systems and DT_LNK for a link. StatPath follows the link,
    // so a link to a folder is listed as a folder. A FIFO or device leaves both flags false.
    if (e->d_type == DT_DIR) {
      entry.is_dir = true;
    } else if (e->d_type == DT_REG) {
      entry.is_regular = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      auto st = StatPath(JoinPath(folder, name));
      entry.is_dir = st && st->is_dir;
      entry.is_regular = st && st->is_regular;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

namespace {
// Reads from fd until the end or until more than max_bytes came; false with
// why set on an error or when the file holds more than max_bytes.
bool ReadUpTo(int fd, size_t max_bytes, bool refuse_more, std::string& out, std::string& why) {
  char buffer[65536];
  // With refuse_more the loop asks for one byte beyond max_bytes, to catch an oversized file. With
  // max_bytes 10: want is 11, and if 11 bytes arrive the read fails. If exactly 10 arrive, want
  // becomes 1, read returns 0, and the result is true.
  while (out.size() < max_bytes || refuse_more) {
    size_t room = max_bytes - std::min(max_bytes, out.size());
    size_t want = refuse_more ? std::min(sizeof buffer, room + 1) : std::min(sizeof buffer, room);
    if (want == 0) break;
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (refuse_more && out.size() > max_bytes) {
      why = "larger than " + std::to_string(max_bytes) + " bytes";
      out.clear();
      return false;
    }
  }
  return true;
}
}  // namespace

// Returns at most max_bytes from the start of the file. A longer file is cut short here, not
// refused.
std::optional<std::string> ReadFileHead(const std::string& path, size_t max_bytes) {
  std::string why;
  TFileHandle fd = OpenForReading(path, &why);
  if (!fd.valid()) return std::nullopt;
  std::string out;
  if (!ReadUpTo(fd.get(), max_bytes, false, out, why)) return std::nullopt;
  return out;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                           std::string& why) {
  TFileHandle fd = OpenForReading(path, &why);
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  std::string out;
  // The size the file claims is only a hint (files that claim 0 or grow).
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= max_bytes) {
    out.reserve(static_cast<size_t>(st.st_size));
  }
  if (!ReadUpTo(fd.get(), max_bytes, true, out, why)) return std::nullopt;
  return out;
}

std::optional<std::string> TryReadFileBytes(const std::string& path, size_t max_bytes) {
  std::string why;
  return ReadRegularFile(path, max_bytes, why);
}

std::string ReadFileBytes(const std::string& path, size_t max_bytes) {
  std::string why;
  std::optional<std::string> bytes = ReadRegularFile(path, max_bytes, why);
  if (!bytes) throw EPictavo("Cannot read file \"" + path + "\": " + why);
  return std::move(*bytes);
}

namespace {
void ReplaceFile(const std::string& path, std::string_view bytes, mode_t new_mode, bool sync) {
  auto old = StatPath(path);
  if (old && old->is_dir) throw EPictavo("Cannot create file \"" + path + "\": it is a folder");
  // An existing file keeps all its permission bits, including the setuid, setgid and sticky bits.
  // new_mode applies only to a file being created.
  mode_t mode = old ? (old->mode & 07777) : new_mode;
  std::string temp = TempNameBeside(path);
  // O_EXCL refuses an existing file or link at the temporary name instead of writing through it.
  // The file stays 0600 until fchmod.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EPictavo("Cannot create file \"" + path + "\". " + ErrnoText(errno));
  TFileHandle handle(fd);
  bool ok = WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
  // errno is captured right after write or fsync, before fchmod can overwrite it.
  int err = errno;
  ok = ok && ::fchmod(fd, mode) == 0;
  if (!ok) err = errno;
  // The descriptor is closed before rename, so the target is replaced by a closed, complete file.
  handle = TFileHandle();
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // When ok is still true, the failure came from rename, so errno belongs to it.
    if (ok) err = errno;
    ::unlink(temp.c_str());
    throw EPictavo("Cannot write file \"" + path + "\". " + ErrnoText(err));
  }
}

}  // namespace

// Synced to disk before the rename. WriteGeneratedFile below skips fsync for files that can be
// regenerated.
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t new_mode) {
  ReplaceFile(path, bytes, new_mode, true);
}

void WriteGeneratedFile(const std::string& path, std::string_view bytes, mode_t new_mode) {
  ReplaceFile(path, bytes, new_mode, false);
}

bool CanCreateFileIn(const std::string& folder) {
  // Answers by actually creating and deleting a uniquely named file, so the result reflects
  // permissions, read-only mounts and ACLs alike.
  std::string probe = TempNameBeside(JoinPath(folder.empty() ? "." : folder, "probe"));
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool ForceFolders(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Errors from create_directories are ignored. The result is whether the folder exists
  // afterwards, so a folder that already exists gives true.
  return FolderExists(folder);
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

void CopyFileAtomic(const std::string& from, const std::string& to, std::optional<mode_t> mode) {
  std::string why;
  TFileHandle in = OpenForReading(from, &why);
  if (!in.valid()) throw EPictavo("Cannot copy file \"" + from + "\": " + why);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) {
    throw EPictavo("Cannot copy file \"" + from + "\". " + ErrnoText(errno));
  }
  // Only the 0777 bits are copied, so the setuid, setgid and sticky bits of the source never reach
  // the copy.
  const mode_t new_mode = mode ? (*mode & 0777) : (st.st_mode & 0777);
  auto target = StatPath(to);
  if (target && target->is_dir) throw EPictavo("Cannot create file \"" + to + "\": it is a folder");
  std::string temp = TempNameBeside(to);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EPictavo("Cannot create file \"" + to + "\". " + ErrnoText(errno));
  TFileHandle out(fd);
  // fail closes the temporary file, removes it and throws, so control never returns from it.
  auto fail = [&](const std::string& reason) {
    out = TFileHandle();
    ::unlink(temp.c_str());
    throw EPictavo("Cannot copy file \"" + from + "\" to \"" + to + "\": " + reason);
  };
  char buffer[1 << 16];
  int64_t total = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(ErrnoText(errno));
    }
    if (n == 0) break;
    total += n;
    // The limit applies to the bytes actually read, so a file that grows while being copied is
    // still stopped.
    if (total > kMaxCopyBytes) fail("larger than " + std::to_string(kMaxCopyBytes) + " bytes");
    if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) fail(ErrnoText(errno));
  }
  // If either call fails, errno comes from whichever one failed, and fail removes the temporary
  // copy.
  if (::fsync(fd) != 0 || ::fchmod(fd, new_mode) != 0) fail(ErrnoText(errno));
  out = TFileHandle();
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw EPictavo("Cannot write file \"" + to + "\". " + ErrnoText(err));
  }
}

}  // namespace pictavo
