#include "platform/confinement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

// An album folder with a page, a template folder beside it, a private file
// outside both and symbolic links that try to lead out.
class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    album = dir.file("album");
    WriteFile(album + "/index.html", "<html>");
    WriteFile(dir.file("private/id_rsa"), "secret");
    ASSERT_EQ(symlink(dir.file("private/id_rsa").c_str(), (album + "/key.jpg").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("private").c_str(), (album + "/out").c_str()), 0);
    ASSERT_EQ(symlink("/", (album + "/root").c_str()), 0);
  }
  TTempDir dir;
  std::string album;
};

TEST_F(ConfinementTest, NamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {"index.html", true},
      {"pages/new.html", true},            // not there yet, below the folder
      {"./a/../b.html", true},
      {"../private/id_rsa", false},        // climbs out
      {"a/../../x.html", false},
      {"/etc/passwd", false},              // absolute elsewhere
      {"key.jpg", false},                  // a link to a private file
      {"out/new.html", false},             // a folder link pointing out
      {"root/etc/passwd", false},
      {"out/../index.html", false},        // ".." after a link climbs from its target
      {"", false},
      {"..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConfinedPath(album, c.name).has_value(), c.allowed);
  }
  EXPECT_EQ(*ConfinedPath(album, "./a/../b.html"), album + "/b.html");
  EXPECT_EQ(*ConfinedPath(album, album + "/index.html"), album + "/index.html");
  EXPECT_FALSE(ConfinedPath(album, std::string("x\0/../../y", 10)).has_value());
}

TEST_F(ConfinementTest, InsideFolderResolvesLinksOfBothSides) {
  EXPECT_TRUE(IsInsideFolder(album, album));
  EXPECT_TRUE(IsInsideFolder(album + "/index.html", album + "/"));
  EXPECT_FALSE(IsInsideFolder(album + "/key.jpg", album));
  EXPECT_TRUE(IsInsideFolder(album + "/key.jpg", dir.file("private")));
  // A sibling whose name starts like the folder is not inside it.
  WriteFile(dir.file("album2/x.jpg"), "x");
  EXPECT_FALSE(IsInsideFolder(dir.file("album2/x.jpg"), album));
  // A folder reached through a link is the folder it names.
  ASSERT_EQ(symlink(album.c_str(), dir.file("link-to-album").c_str()), 0);
  EXPECT_TRUE(IsInsideFolder(album + "/index.html", dir.file("link-to-album")));
  EXPECT_TRUE(IsInsideAnyFolder(dir.file("album2/x.jpg"), {"", album, dir.file("album2")}));
  EXPECT_FALSE(IsInsideAnyFolder(dir.file("private/id_rsa"), {album, ""}));
  EXPECT_FALSE(IsInsideFolder(album, ""));
}

TEST(Confinement, SafeNameSegments) {
  for (const char* ok : {"html", "php", "tn_", "a.b"}) EXPECT_TRUE(IsSafeNameSegment(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "/x", "../x"}) EXPECT_FALSE(IsSafeNameSegment(bad)) << bad;
}

}  // namespace
}  // namespace pictavo
