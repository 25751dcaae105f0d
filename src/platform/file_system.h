#pragma once
// Files and folders: every system call of the core goes through here.
#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

struct TFileStat {
  int64_t size = 0;
  std::time_t mtime = 0;  // last-write time, seconds since the epoch
  int64_t mtime_nsec = 0;
  bool is_dir = false;
  bool is_regular = false;  // a regular file (not a FIFO, socket or device)
  bool read_only = false;   // no write permission for the user
  mode_t mode = 0;
};

// Stat of a path (following links); nullopt when it does not exist.
std::optional<TFileStat> StatPath(const std::string& path);
bool FileExists(const std::string& path);    // a regular file (not a FIFO or device)
bool FolderExists(const std::string& path);  // a folder
// Size in bytes, or -1 when the file does not exist.
int64_t FileSize(const std::string& path);
bool IsReadOnly(const std::string& path);
// Hidden means the name starts with ".".
bool IsHiddenName(std::string_view name);

struct TFolderEntry {
  std::string name;
  bool is_dir = false;
  // A regular file (links followed); FIFOs, sockets and devices are neither
  // this nor is_dir, and listings of pictures skip them.
  bool is_regular = false;
  bool is_hidden = false;
};
// Entries of a folder in the order the file system returns them ("." and ".."
// left out); an empty list when the folder cannot be read.
std::vector<TFolderEntry> ReadFolder(const std::string& folder);

// Every read below opens only regular files, and opens them without
// blocking: a FIFO, socket or device named like a picture, a template or a
// settings file is refused (it would block for ever or never end). Whole-file
// reads stop at a cap, so a file that claims size 0 or grows while it is read
// cannot grow memory without limit; a file over the cap is refused, never
// cut short.
inline constexpr size_t kMaxReadBytes = size_t{256} << 20;   // texts, settings, pages, logs
inline constexpr size_t kMaxPictureBytes = size_t{1} << 30;  // picture files
inline constexpr int64_t kMaxCopyBytes = int64_t{4} << 30;   // streamed copies

// Whole file as bytes; throws EPictavo (with the reason) when it cannot be read.
std::string ReadFileBytes(const std::string& path, size_t max_bytes = kMaxReadBytes);
// Whole file, or nullopt when it cannot be opened or read.
std::optional<std::string> TryReadFileBytes(const std::string& path,
                                            size_t max_bytes = kMaxReadBytes);
// Whole file, or nullopt with the reason in why ("not a regular file", "larger
// than N bytes", the system's error text).
std::optional<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                           std::string& why);
// At most max_bytes from the start of the file; nullopt when unreadable.
std::optional<std::string> ReadFileHead(const std::string& path, size_t max_bytes);
// Writes bytes through a temporary file in the same folder and renames it
// over path, so a crash never leaves half a file. A new file gets mode
// new_mode; an existing file keeps its permissions (read-only ones included).
// Throws EPictavo on failure, leaving the old file untouched.
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t new_mode = 0644);
// Like WriteFileAtomic (temporary file and rename, permissions kept) but
// without waiting for the disk: for files the program can make again (album
// pages, converted pictures), where one sync per file would dominate the work.
void WriteGeneratedFile(const std::string& path, std::string_view bytes, mode_t new_mode = 0644);
// True when a temporary file can be created (and is then deleted) in folder.
bool CanCreateFileIn(const std::string& folder);
// Creates a folder and its parents; true when it exists afterwards.
bool ForceFolders(const std::string& folder);
bool DeleteFile(const std::string& path);
// Copies a regular file (streamed through a temporary file and a rename);
// throws EPictavo. The copy never has wider permissions than its source: it
// gets the source's permission bits, or mode when given (a picture the album
// shows gets 0644).
void CopyFileAtomic(const std::string& from, const std::string& to,
                    std::optional<mode_t> mode = std::nullopt);

// A file descriptor that closes itself.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int fd) : fd_(fd) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle(TFileHandle&& other) noexcept : fd_(other.release()) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  ~TFileHandle();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};
// Opens a regular file for reading without blocking (O_NONBLOCK, then
// fstat); an invalid handle when it cannot be opened or is not a regular file
// (errno EINVAL then), with the reason in why when given.
TFileHandle OpenForReading(const std::string& path, std::string* why = nullptr);

}  // namespace pictavo
