/*
 * Tests moving files into a trash folder given explicitly, so the user's real trash is never
 * touched. Each item goes under files/ and a note with its percent-encoded original path and
 * deletion time goes under info/. A clashing name gets a numbered suffix, and failed moves leave
 * both folders as they were. Separate tests fix the environment to check HomeTrashFolder and
 * TrashInfoText, then restore it.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

class TrashTest : public ::testing::Test {
 protected:
  // The data folder above the trash does not exist yet.
  std::string Trash() const { return dir.file("data/home/Trash"); }
  // The note for an item is named after the item in files/ plus ".trashinfo".
  std::string Files(const std::string& name) const { return Trash() + "/files/" + name; }
  std::string Info(const std::string& name) const {
    return Trash() + "/info/" + name + ".trashinfo";
  }
  TTempDir dir;
};

TEST_F(TrashTest, FileGoesIntoFilesWithItsNote) {
  const std::string original = dir.file("Pics/beach shot.jpg");
  WriteFile(original, "picture bytes");
  std::string error;
  // The trash folders do not exist yet, so the move must create them.
  ASSERT_TRUE(MoveToTrash(original, &error, Trash())) << error;

  EXPECT_FALSE(FileExists(original));
  EXPECT_EQ(ReadFile(Files("beach shot.jpg")), "picture bytes");
  const std::string note = ReadFile(Info("beach shot.jpg"));
  // rfind with position 0 only matches at the start, so this is a prefix check on the note.
  EXPECT_EQ(note.rfind("[Trash Info]\nPath=", 0), 0u) << note;
  // The path is percent-encoded; the blank would otherwise end the URL.
  EXPECT_NE(note.find("Path=" + dir.path() + "/Pics/beach%20shot.jpg\n"), std::string::npos)
      << note;
  EXPECT_NE(note.find("\nDeletionDate="), std::string::npos) << note;
}

TEST_F(TrashTest, SameNameTwiceKeepsBothItems) {
  // Two pictures of one name from two folders, and a folder: nothing in the
  // trash is replaced, each item has its own note.
  WriteFile(dir.file("a/x.jpg"), "first");
  WriteFile(dir.file("b/x.jpg"), "second");
  WriteFile(dir.file("c/x.jpg/inner.txt"), "folder");
  ASSERT_TRUE(MoveToTrash(dir.file("a/x.jpg"), nullptr, Trash()));
  ASSERT_TRUE(MoveToTrash(dir.file("b/x.jpg"), nullptr, Trash()));
  ASSERT_TRUE(MoveToTrash(dir.file("c/x.jpg"), nullptr, Trash()));

  EXPECT_EQ(ReadFile(Files("x.jpg")), "first");
  // The number goes before the extension and starts at 2, so the first item keeps its plain name.
  EXPECT_EQ(ReadFile(Files("x (2).jpg")), "second");
  // A folder is numbered the same way as a file, suffix before ".jpg", and moves with its
  // contents.
  EXPECT_EQ(ReadFile(Files("x (3).jpg/inner.txt")), "folder");
  EXPECT_NE(ReadFile(Info("x (2).jpg")).find("/b/x.jpg\n"), std::string::npos);
  EXPECT_NE(ReadFile(Info("x (3).jpg")).find("/c/x.jpg\n"), std::string::npos);
}

TEST_F(TrashTest, FailuresMoveNothingAndSayWhy) {
  struct Case {
    const char* what;
    std::string path;
  };
  // The pre-filled item makes the trash exist, so the last two cases meet a real trash folder.
  WriteFile(Trash() + "/files/kept.jpg", "in the trash");
  const Case cases[] = {
      {"missing file", dir.file("nothing-here.jpg")},
      {"empty path", ""},
      {"the trash itself", Trash()},
      {"an item inside the trash", Trash() + "/files/kept.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(MoveToTrash(c.path, &error, Trash()));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(ReadFile(Trash() + "/files/kept.jpg"), "in the trash");
  // No case wrote a note, so info/ holds nothing after all four failures.
  EXPECT_TRUE(ReadFolder(Trash() + "/info").empty());
}

TEST_F(TrashTest, HomeTrashFollowsTheDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  // An absolute XDG_DATA_HOME is used as the data folder, and the trash is its Trash subfolder.
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(HomeTrashFolder(), "/data/home/Trash");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative value is ignored and the home fallback is used; "/.local/share/Trash" is 19
  // characters, hence the length taken from the end.
  EXPECT_EQ(HomeTrashFolder().substr(HomeTrashFolder().size() - 19), "/.local/share/Trash");
  // The caller's value is restored, or removed if there was none, so later tests see the
  // environment unchanged.
  if (old) {
    setenv("XDG_DATA_HOME", old->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

TEST(TrashInfo, DeletionDateIsLocalTime) {
  const char* saved = std::getenv("TZ");
  std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  // With TZ set to UTC, local time equals UTC, so the expected text does not depend on the
  // machine. tzset makes the C library reread TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  // "&" becomes %26 and "%" becomes %25. The deletion date has no zone suffix.
  EXPECT_EQ(TrashInfoText("/p/a&b%.jpg", 1700000000),
            "[Trash Info]\nPath=/p/a%26b%25.jpg\nDeletionDate=2023-11-14T22:13:20\n");
  if (old) {
    setenv("TZ", old->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace pictavo
