/*
 * Checks the file helpers on a real temporary folder. Atomic writes and copies must replace a file
 * whole, keep or narrow its permissions and leave no temporary file behind. The Try and size
 * helpers report a missing file as nullopt or -1, while ReadFileBytes throws EPictavo.
 * HostileFiles builds FIFOs, sockets and device links under picture-like names, and one test runs
 * every read, copy and listing helper against each of them. Read caps are checked at the exact
 * byte boundary, and also on a /proc file whose stat size is zero.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/errors.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

TEST(FileSystem, AtomicWriteCreatesReplacesAndKeepsPermissions) {
  TTempDir dir;
  std::string f = dir.file("settings.ini");
  // The mode argument applies when the file is created, so the new file gets exactly 0600.
  WriteFileAtomic(f, "one", 0600);
  EXPECT_EQ(test::ReadFile(f), "one");
  EXPECT_EQ(StatPath(f)->mode & 0777, 0600u);
  chmod(f.c_str(), 0640);
  // Without a mode, replacing the file keeps the 0640 set by hand rather than resetting it to the
  // first mode.
  WriteFileAtomic(f, "two");
  EXPECT_EQ(test::ReadFile(f), "two");
  EXPECT_EQ(StatPath(f)->mode & 0777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(ReadFolder(dir.path()).size(), 1u);
}

TEST(FileSystem, FailedWriteThrowsAndCreatesNothing) {
  TTempDir dir;
  // The missing parent folders are not created on the way, so the whole chain under "no" must
  // still be absent afterwards.
  EXPECT_THROW(WriteFileAtomic(dir.file("no/such/folder/a.txt"), "x"), EPictavo);
  EXPECT_FALSE(FolderExists(dir.file("no")));
  std::string f = dir.file("ro.txt");
  test::WriteFile(f, "x");
  chmod(f.c_str(), 0444);
  EXPECT_TRUE(IsReadOnly(f));
}

TEST(FileSystem, FailedWriteLeavesOldFileAndThrows) {
  TTempDir dir;
  std::string f = dir.file("sub/a.txt");
  test::WriteFile(f, "keep");
  // 0500 leaves the folder readable but not writable, so nothing new can be made inside it; the
  // old "keep" content must survive the failed write.
  chmod((dir.path() + "/sub").c_str(), 0500);
  // If a file can still be created (for example with superuser rights), the folder mode proves
  // nothing, so the test skips.
  if (CanCreateFileIn(dir.path() + "/sub")) GTEST_SKIP() << "running with permission overrides";
  EXPECT_THROW(WriteFileAtomic(f, "lost?"), EPictavo);
  EXPECT_EQ(test::ReadFile(f), "keep");
}

TEST(FileSystem, ReadingAndListing) {
  TTempDir dir;
  test::WriteFile(dir.file("a.jpg"), "12345");
  test::WriteFile(dir.file(".hidden"), "x");
  test::WriteFile(dir.file("sub/b.jpg"), "x");
  EXPECT_EQ(FileSize(dir.file("a.jpg")), 5);
  // A missing file and a folder both give -1, so callers cannot mistake a folder for an empty
  // file.
  EXPECT_EQ(FileSize(dir.file("missing.jpg")), -1);
  EXPECT_EQ(FileSize(dir.file("sub")), -1);
  EXPECT_EQ(*ReadFileHead(dir.file("a.jpg"), 3), "123");
  EXPECT_FALSE(TryReadFileBytes(dir.file("missing")).has_value());
  EXPECT_THROW(ReadFileBytes(dir.file("missing")), EPictavo);
  auto entries = ReadFolder(dir.path());
  // Three entries: a.jpg, .hidden and sub. The listing includes hidden names, does not descend
  // into sub, and leaves out "." and "..".
  ASSERT_EQ(entries.size(), 3u);
  auto sub = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.name == "sub"; });
  ASSERT_NE(sub, entries.end());
  EXPECT_TRUE(sub->is_dir);
  auto hidden =
      std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.name == ".hidden"; });
  EXPECT_TRUE(hidden->is_hidden);
  // A folder that does not exist lists as empty instead of throwing.
  EXPECT_TRUE(ReadFolder(dir.file("nope")).empty());
  EXPECT_TRUE(ForceFolders(dir.file("x/y/z")));
  EXPECT_TRUE(CanCreateFileIn(dir.file("x/y/z")));
}

// Objects that are not regular files, named like the files the program reads.
// Opening a FIFO would wait for a writer for ever; /dev/zero never ends.
struct THostileFile {
  const char* attack;
  std::function<bool(const std::string& path)> make;
};

// Each make returns false when the object could not be built, and the ASSERT below then stops that
// case.
std::vector<THostileFile> HostileFiles() {
  return {
      {"FifoNamedLikeAPictureBlocksForEver",
       [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"LinkToDevZeroGrowsMemoryWithoutLimit",
       [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
      {"LinkToFifoHidesTheFifo",
       [](const std::string& p) {
         // The FIFO gets a second name beside the link, so the folder holds two entries, and the
         // listing loop must judge both of them.
         std::string fifo = p + ".fifo";
         return ::mkfifo(fifo.c_str(), 0600) == 0 && ::symlink(fifo.c_str(), p.c_str()) == 0;
       }},
      {"SocketNamedLikeAPicture",
       [](const std::string& p) {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path must hold the whole path and its terminating NUL; a longer temporary path
         // cannot be bound.
         if (fd < 0 || p.size() >= sizeof addr.sun_path) return false;
         std::strcpy(addr.sun_path, p.c_str());
         // bind leaves a socket file at the path, and it stays there after close, which is the
         // object the reads meet.
         bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         ::close(fd);
         return ok;
       }},
  };
}

TEST(FileSystem, EveryReadRefusesWhatIsNotARegularFile) {
  for (const THostileFile& hostile : HostileFiles()) {
    SCOPED_TRACE(hostile.attack);
    TTempDir dir;
    const std::string path = dir.file("x.jpg");
    ASSERT_TRUE(hostile.make(path));
    std::string why;
    // The refusal comes with this exact reason. Opening a FIFO without such a check would block
    // until a writer appears.
    EXPECT_FALSE(OpenForReading(path, &why).valid());
    EXPECT_EQ(why, "not a regular file");
    EXPECT_FALSE(TryReadFileBytes(path).has_value());
    EXPECT_FALSE(ReadFileHead(path, 100).has_value());
    EXPECT_FALSE(ReadRegularFile(path, 100, why).has_value());
    // A try block instead of EXPECT_THROW, so the exception text can be checked for the same
    // reason.
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << "read";
    } catch (const EPictavo& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
    EXPECT_THROW(CopyFileAtomic(path, dir.file("copy.jpg")), EPictavo);
    EXPECT_FALSE(FileExists(dir.file("copy.jpg")));
    // The object is still on disk, yet FileExists reports false, so it answers only for regular
    // files.
    EXPECT_FALSE(FileExists(path));
    for (const TFolderEntry& e : ReadFolder(dir.path())) {
      EXPECT_FALSE(e.is_regular) << e.name;
      EXPECT_FALSE(e.is_dir) << e.name;
    }
  }
}

TEST(FileSystem, WholeFileReadsStopAtTheirCap) {
  TTempDir dir;
  const std::string f = dir.file("big.ini");
  test::WriteFile(f, std::string(1000, 'a'));
  std::string why;
  // A 1000-byte file over a 999 cap is refused with a message naming the cap.
  EXPECT_FALSE(ReadRegularFile(f, 999, why).has_value());
  EXPECT_NE(why.find("larger than 999 bytes"), std::string::npos) << why;
  EXPECT_FALSE(TryReadFileBytes(f, 999).has_value());
  // A cap equal to the size succeeds, so the limit is inclusive. ReadFileHead returns the first
  // bytes instead of refusing a longer file.
  EXPECT_EQ(TryReadFileBytes(f, 1000)->size(), 1000u);
  EXPECT_EQ(ReadFileHead(f, 10)->size(), 10u);
  // A regular file that claims size 0 is read to its real end.
  const std::string proc = dir.file("status.ini");
  ASSERT_EQ(::symlink("/proc/self/status", proc.c_str()), 0);
  // StatPath follows the link, and the /proc file reports size 0, so a read that trusted the stat
  // size would return nothing.
  ASSERT_EQ(StatPath(proc)->size, 0);
  std::optional<std::string> text = TryReadFileBytes(proc);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Pid:"), std::string::npos);
}

TEST(FileSystem, CopiesNeverWidenTheSourcePermissions) {
  struct TCase {
    const char* what;
    mode_t source_mode;
    std::optional<mode_t> asked;
    mode_t existing_target;  // 0: no target before the copy
    mode_t expected;
  };
  const TCase cases[] = {
      {"PrivateKeyCopiedReadableByAll", 0600, std::nullopt, 0, 0600},
      {"GroupReadableStaysGroupOnly", 0640, std::nullopt, 0, 0640},
      {"WideTargetDoesNotWidenPrivateSource", 0600, std::nullopt, 0666, 0600},
      {"PictureTheAlbumShows", 0600, mode_t{0644}, 0, 0644},
      {"ExecutableBitKept", 0755, std::nullopt, 0, 0755},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    const std::string from = dir.file("from.bin");
    const std::string to = dir.file("sub/to.bin");
    test::WriteFile(from, "secret bytes");
    ASSERT_EQ(::chmod(from.c_str(), c.source_mode), 0);
    ASSERT_TRUE(ForceFolders(dir.file("sub")));
    // A zero mode here means no target file existed before the copy.
    if (c.existing_target) {
      test::WriteFile(to, "old");
      ASSERT_EQ(::chmod(to.c_str(), c.existing_target), 0);
    }
    // The asked mode wins when given; otherwise the target takes the source mode, and the old
    // target's 0666 never widens a 0600 source.
    CopyFileAtomic(from, to, c.asked);
    EXPECT_EQ(test::ReadFile(to), "secret bytes");
    EXPECT_EQ(StatPath(to)->mode & 0777, c.expected);
    EXPECT_EQ(ReadFolder(dir.file("sub")).size(), 1u);  // no temporary left
  }
}

}  // namespace
}  // namespace pictavo
