/*
 * Exercises the album settings file layer. ResolveSettingsPath turns an album name into a full
 * path, WriteAlbumSettingsFile and ReadAlbumSettingsFile carry a TAlbumSettings to and from an
 * INI-style [Settings] section, and the picture list helpers handle the companion .fls file. Each
 * test works in its own TTempDir, so files written by one test never reach another. The tests pin
 * down numbering patterns, unknown keys and sections that survive a rewrite, defaults for missing
 * or unparsable values, failed writes that leave the old file intact, and special files that must
 * be neither read nor replaced.
 */
#include "settings/album_settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

TEST(ResolveSettingsPath, NamesFoldersAndExtensions) {
  TTempDir dir;
  std::string s = dir.path();
  // Created empty so the Taken.2004 case finds it on disk; Holiday.2004 has no file and so gets
  // .alb appended.
  WriteFile(dir.file("Taken.2004"), "");
  // Each case gives a name, whether to add the extension, and the expected path. The table shows
  // that a name already ending in the extension, in any letter case, keeps it, that a dot
  // elsewhere does not count as an extension, that ".." is collapsed, and that an absolute name
  // ignores the folder.
  struct Case {
    std::string name;
    bool add_ext;
    std::string expected;
  } cases[] = {
      {"Holiday", true, s + "/Holiday.alb"},
      {"Holiday.alb", true, s + "/Holiday.alb"},
      {"Holiday.ALB", true, s + "/Holiday.ALB"},
      {"Holiday.2004", true, s + "/Holiday.2004.alb"},
      {"Holiday.2004", false, s + "/Holiday.2004"},
      {"Taken.2004", true, s + "/Taken.2004"},  // an existing file is taken as it is
      {"sub/../Trip", true, s + "/Trip.alb"},
      {"/abs/Trip", true, "/abs/Trip.alb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveSettingsPath(c.name, s, "alb", c.add_ext), c.expected) << c.name;
  // With an empty folder the name gets no prefix, so the result stays relative.
  EXPECT_EQ(ResolveSettingsPath("Trip", "", "alb", true), "Trip.alb");
}

TEST(ResolveSettingsPath, NumberingPatterns) {
  TTempDir dir;
  // With Album1 and Album2 taken, the %d search counts up from 1 and returns the first free
  // number, 3.
  WriteFile(dir.file("Album1.alb"), "");
  WriteFile(dir.file("Album2.alb"), "");
  EXPECT_EQ(ResolveSettingsPath("Album%d", dir.path(), "alb", true), dir.file("Album3.alb"));
  // The pattern already ends in .alb, so no second extension is added; %0.3d pads 1 to 001.
  EXPECT_EQ(ResolveSettingsPath("Trip%0.3d.alb", dir.path(), "alb", true), dir.file("Trip001.alb"));
  // %s is not a number pattern, so the name comes back unchanged, with neither folder nor
  // extension.
  EXPECT_EQ(ResolveSettingsPath("Bad%s", dir.path(), "alb", true), "Bad%s");
  // Printf width rules apply: %5d pads 42 with spaces to width five, and %% becomes a single
  // percent sign.
  EXPECT_EQ(*FormatNumberPattern("x%5dy%%", 42), "x   42y%");
  EXPECT_EQ(*FormatNumberPattern("%.4d", 7), "0007");
  // A pattern without a number ends the search instead of looping.
  WriteFile(dir.file("Fixed%.alb"), "");
  // Fixed%.alb exists, yet it is returned rather than skipped, because there is no number to
  // increase.
  EXPECT_EQ(ResolveSettingsPath("Fixed%%", dir.path(), "alb", true), dir.file("Fixed%.alb"));
}

TEST(AlbumSettingsFile, RoundTripKeepsUnknownKeysAndLineBreaks) {
  TTempDir dir;
  std::string path = dir.file("Holiday.alb");
  // The file holds a key and a whole section that TAlbumSettings does not know; both must survive
  // the write.
  WriteFile(path, "[Settings]\nFuture=keep me\n[Other]\nX=1\n");
  TAlbumSettings s;
  s.PickManual = true;
  s.IncludeSubFolders = true;  // not written in manual mode
  // The CR LF pair is stored as ^P so the value stays on one INI line, as the find below checks.
  s.PageDescription = "two\r\nlines";
  s.PageTitle = "\"Quoted\"";
  s.MaxImages = 12;
  s.TextColor = 255;
  s.IgnoreImages = {"a.jpg", "b c.jpg"};
  WriteAlbumSettingsFile(path, s);
  std::string text = test::ReadFile(path);
  EXPECT_NE(text.find("Future=keep me"), std::string::npos);
  EXPECT_NE(text.find("[Other]"), std::string::npos);
  // The writer stamps Version=2 and ends its lines with CR LF.
  EXPECT_NE(text.find("Version=2\r\n"), std::string::npos);
  EXPECT_NE(text.find("PageDescription=two^Plines"), std::string::npos);
  TAlbumSettings back = ReadAlbumSettingsFile(path, TAlbumSettings{});
  EXPECT_TRUE(back.PickManual);
  // IncludeSubFolders was never written in manual mode, so the default false comes back.
  EXPECT_FALSE(back.IncludeSubFolders);
  EXPECT_EQ(back.PageDescription, "two\r\nlines");
  EXPECT_EQ(back.PageTitle, "Quoted");  // one pair of enclosing quotes is dropped
  EXPECT_EQ(back.MaxImages, 12);
  EXPECT_EQ(back.TextColor, 255u);
  EXPECT_EQ(back.IgnoreImages, s.IgnoreImages);
}

TEST(AlbumSettingsFile, DefaultsForMissingOrBadValues) {
  TTempDir dir;
  TAlbumSettings d;
  d.PictureFolder = "/samples";
  // A missing file yields the given defaults; LinkColor was never set in d, so it keeps the
  // TAlbumSettings default.
  TAlbumSettings s = ReadAlbumSettingsFile(dir.file("missing.alb"), d);
  EXPECT_EQ(s.PictureFolder, "/samples");
  EXPECT_EQ(s.LinkColor, 16711680u);
  // Values that do not parse come back as 0 for numbers and false for flags.
  WriteFile(dir.file("bad.alb"), "[Settings]\nMaxImages=ten\nTextColor=red\nPickManual=x\n");
  s = ReadAlbumSettingsFile(dir.file("bad.alb"), d);
  EXPECT_EQ(s.MaxImages, 0);
  EXPECT_EQ(s.TextColor, 0u);
  EXPECT_FALSE(s.PickManual);
}

TEST(AlbumSettingsFile, UnwritableFileRaisesAndKeepsContent) {
  TTempDir dir;
  std::string path = dir.file("ro.alb");
  WriteFile(path, "[Settings]\nPageTitle=old\n");
  // Read-only for everyone; TTempDir's destructor restores write permission so the folder can
  // still be removed.
  chmod(path.c_str(), 0444);
  try {
    WriteAlbumSettingsFile(path, TAlbumSettings{});
    FAIL() << "no error";
  } catch (const EPictavo& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  // After the failed write, the old bytes are still there unchanged.
  EXPECT_EQ(test::ReadFile(path), "[Settings]\nPageTitle=old\n");
  // A missing parent folder is not created; the write throws instead.
  EXPECT_THROW(WriteAlbumSettingsFile(dir.file("no/such/x.alb"), TAlbumSettings{}), EPictavo);
}

TEST(AlbumSettingsFile, PictureListFileWrittenOrDeleted) {
  TTempDir dir;
  // The list file name replaces the settings file's extension with .fls.
  std::string fls = PictureListFileName(dir.file("Trip.alb"));
  EXPECT_EQ(fls, dir.file("Trip.fls"));
  std::vector<std::string> lines{"/p/a.jpg", "/p/b c.jpg"};
  WritePictureListFile(fls, &lines);
  // Entries are written one per line with CR LF, and spaces inside paths are kept.
  EXPECT_EQ(test::ReadFile(fls), "/p/a.jpg\r\n/p/b c.jpg\r\n");
  EXPECT_EQ(*ReadPictureListFile(fls), lines);
  // A null list deletes the file, and reading a missing list gives nullopt rather than an empty
  // list.
  WritePictureListFile(fls, nullptr);
  EXPECT_FALSE(FileExists(fls));
  EXPECT_FALSE(ReadPictureListFile(fls).has_value());
}

// A FIFO or a link to /dev/zero given as settings file, picture list or INI
// file would block the program or grow its memory without end: each is
// refused at once, read as empty and never replaced.
TEST(SettingsFiles, SpecialFilesAreNeitherReadNorReplaced) {
  struct THostile {
    const char* attack;
    bool fifo;  // else a link to /dev/zero
  };
  for (const THostile h :
       {THostile{"FifoBlocksForEver", true}, THostile{"DevZeroNeverEnds", false}}) {
    SCOPED_TRACE(h.attack);
    TTempDir dir;
    auto make = [&](const std::string& path) {
      if (h.fifo) return ::mkfifo(path.c_str(), 0600) == 0;
      return ::symlink("/dev/zero", path.c_str()) == 0;
    };
    const std::string alb = dir.file("trip.alb");
    const std::string fls = dir.file("trip.fls");
    const std::string ini = dir.file("prog/pictavo.ini");
    ASSERT_TRUE(ForceFolders(dir.file("prog")));
    // There is one special file per role; the prog folder is created first because the INI path
    // lies inside it.
    ASSERT_TRUE(make(alb) && make(fls) && make(ini));

    TAlbumSettings defaults;
    defaults.PageTitle = "default title";
    // Reading the special settings file returns the defaults without blocking.
    EXPECT_EQ(ReadAlbumSettingsFile(alb, defaults).PageTitle, "default title");
    EXPECT_THROW(WriteAlbumSettingsFile(alb, TAlbumSettings{}), EPictavo);
    EXPECT_FALSE(ReadPictureListFile(fls).has_value());
    {
      TRegOrIni store(ini, dir.file("prog"), dir.file("config"));
      // Nothing is read from the special INI, so the default comes back.
      EXPECT_EQ(store.ReadString("Author", "Name", "none"), "none");
      store.WriteString("Author", "Name", "Ann");
      // Close tries to save the pending write; whether it throws or not, the special file must
      // stay in place for the check below.
      try {
        store.Close();
      } catch (const EPictavo&) {
        // Refusing to replace it may be reported.
      }
    }
    // lstat examines the link itself, so each path must still be a FIFO or a link, not a regular
    // file put in its place.
    for (const std::string& path : {alb, ini}) {
      struct stat st;
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(h.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << path;
    }
  }
}

}  // namespace
}  // namespace pictavo
