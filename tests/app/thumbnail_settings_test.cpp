/*
 * Tests reading and writing thumbnail settings through a TRegOrIni store built over a temporary
 * INI file, plus the text helpers of the thumbnail window. Before each store is made, Open
 * rewrites the file with an Application version and a Thumbnails section, so version-dependent
 * reading can be checked case by case. Round trips write a full settings set, check the key order
 * in the file, then read the file back into fresh structs. The text tests cover size details with
 * digit grouping, captions, image tags, prefix characters, quarter-turn rounding and file
 * properties.
 */
#include "app/thumbnail_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/thumbnail_texts.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

class ThumbnailSettingsTest : public ::testing::Test {
 protected:
  // Each call overwrites the INI file, so the new store sees only this version and section.
  std::unique_ptr<TRegOrIni> Open(int version, const std::string& section) {
    WriteFile(ini, "[Application]\r\nVersion=" + std::to_string(version) + "\r\n[Thumbnails]\r\n" +
                       section);
    return std::make_unique<TRegOrIni>(ini, dir.file("prog"), dir.file("config"));
  }
  TTempDir dir;
  std::string ini = dir.file("pictavo.ini");
};

TEST_F(ThumbnailSettingsTest, VersionRulesOfFilterAndAlgorithm) {
  struct Case {
    int version;
    const char* stored;
    int filter_index;
    int algorithm;
  };
  // Each row gives the stored Version, the Thumbnails lines, and the FilterIndex and
  // ResizeAlgorithm expected after reading; -1 is what these rows expect for the smart choice.
  const Case cases[] = {
      // Before 3500 the list had one filter less: 10 was lossless.
      {3200, "ResizeAlgorithm=10\r\nFilterIndex=4\r\n", 4, kLosslessAlgorithm},
      {3500, "ResizeAlgorithm=10\r\nFilterIndex=4\r\n", 4, 10},
      {3200, "ResizeAlgorithm=9\r\n", 0, 9},
      // Up to 3000 neither key existed: whatever is there is not read.
      {3000, "ResizeAlgorithm=10\r\nFilterIndex=4\r\n", 0, -1},
      {3500, "", 0, -1},
      // A value no choice stands for reads as smart.
      {3500, "ResizeAlgorithm=13\r\n", 0, -1},
      {3500, "ResizeAlgorithm=-7\r\n", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.stored);
    auto store = Open(c.version, c.stored);
    TThumbnailSettings s;
    // Every row expects 4 or 0, so this 7 never survives a read, whatever the version.
    s.FilterIndex = 7;  // a caller's value the old versions do not keep
    ReadThumbnailSettings(*store, s);
    EXPECT_EQ(s.FilterIndex, c.filter_index);
    EXPECT_EQ(s.ResizeAlgorithm, c.algorithm);
  }
}

TEST_F(ThumbnailSettingsTest, MissingKeysKeepTheCallersValues) {
  // abc is not a number, so the caller's 222 stays; keys absent from the section leave the
  // caller's values or the struct defaults.
  auto store = Open(3500, "MaxWidth=abc\r\nThumbPrefix=sm_\r\n");
  TThumbnailSettings s;
  s.MaxWidth = 222;
  s.Rotate = 90;
  TThumbnailWindowSettings w;
  w.Window = {10, 20, 600, 429, 0, 1};
  w.SplitterPos = 123;
  ReadThumbnailSettings(*store, s, &w);
  EXPECT_EQ(s.MaxWidth, 222);  // not a number
  EXPECT_EQ(s.Rotate, 90);
  EXPECT_EQ(s.ThumbPrefix, "sm_");
  EXPECT_EQ(s.MaxHeight, 150);
  // Without a Window key, WindowStored stays false and the caller's bounds and splitter position
  // are kept.
  EXPECT_FALSE(w.WindowStored);
  EXPECT_EQ(w.Window.Width, 600);
  EXPECT_EQ(w.SplitterPos, 123);
  EXPECT_EQ(w.FilesViewStyle, 2);
}

TEST_F(ThumbnailSettingsTest, WrittenSettingsReadBackInKeyOrder) {
  TThumbnailSettings s;
  s.OpenFolder = "/pics";
  s.SaveFolder = "thumbs";
  s.ThumbPrefix = "sm_";
  s.ConvertPngToJpeg = true;
  s.Resize = 1;
  s.AppendToName = 3;
  s.FilterIndex = 9;
  s.MaxHeight = 90;
  s.MaxWidth = 200;
  s.ResizeAlgorithm = kLosslessAlgorithm;
  s.JpgQuality = 100;
  s.Rotate = -90;
  TThumbnailWindowSettings w;
  w.Window = {30, 40, 700, 500, 0, 1};
  w.FilesViewStyle = 3;
  w.FilesArrangeIcons = -4;
  w.SplitterPos = 150;
  {
    // The store lives only in this scope and is gone before the file text is read below.
    auto store = Open(3500, "");
    WriteThumbnailSettings(*store, s, &w);
  }
  const std::string text = ReadFile(ini);
  // Brightness, Contrast and Sharpness are never set yet are written as 0, and kLosslessAlgorithm
  // is written as 12.
  const char* order[] = {"Window=30;40;700;500;0;1",
                         "FilesViewStyle=3",
                         "FilesArrangeIcons=-4",
                         "SplitterPos=150",
                         "OpenFolder=/pics",
                         "SaveFolder=thumbs",
                         "ThumbPrefix=sm_",
                         "ConvertPngToJpeg=1",
                         "AppendToName=3",
                         "FilterIndex=9",
                         "MaxHeight=90",
                         "MaxWidth=200",
                         "ResizeAlgorithm=12",
                         "JpgQuality=100",
                         "Brightness=0",
                         "Contrast=0",
                         "Sharpness=0",
                         "Resize=1",
                         "Rotate=-90"};
  size_t at = 0;
  for (const char* line : order) {
    // Each search starts at the previous match, so a key written before the one listed ahead of it
    // fails the test.
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after position " << at << " in\n" << text;
    at = found;
  }

  TRegOrIni store(ini, dir.file("prog"), dir.file("config"));
  TThumbnailSettings back;
  TThumbnailWindowSettings back_w;
  ReadThumbnailSettings(store, back, &back_w);
  EXPECT_EQ(back.OpenFolder, "/pics");
  EXPECT_EQ(back.SaveFolder, "thumbs");
  EXPECT_EQ(back.ThumbPrefix, "sm_");
  EXPECT_TRUE(back.ConvertPngToJpeg);
  EXPECT_EQ(back.Resize, 1);
  EXPECT_EQ(back.AppendToName, 3);
  EXPECT_EQ(back.FilterIndex, 9);
  EXPECT_EQ(back.MaxWidth, 200);
  EXPECT_EQ(back.MaxHeight, 90);
  EXPECT_EQ(back.ResizeAlgorithm, kLosslessAlgorithm);
  EXPECT_EQ(back.Rotate, -90);
  EXPECT_TRUE(back_w.WindowStored);
  EXPECT_EQ(back_w.Window.Left, 30);
  EXPECT_EQ(back_w.Window.Height, 500);
  EXPECT_EQ(back_w.FilesArrangeIcons, -4);
}

TEST_F(ThumbnailSettingsTest, MaximisedWindowKeepsTheStoredNormalBounds) {
  {
    auto store = Open(3500, "Window=30;40;700;500;0;1\r\n");
    TThumbnailWindowSettings w;
    // The window is maximised with screen-size bounds, yet the written Window keeps the stored
    // first four numbers and takes only the last two, 2 and 1, from these bounds.
    w.Window = {0, 0, 1920, 1080, 2, 1};
    w.Maximized = true;
    WriteThumbnailSettings(*store, TThumbnailSettings{}, &w);
  }
  EXPECT_NE(ReadFile(ini).find("Window=30;40;700;500;2;1"), std::string::npos) << ReadFile(ini);
}

TEST_F(ThumbnailSettingsTest, StartFolderFallsBackWhenTheStoredOneIsGone) {
  // An existing folder comes back as given, and a missing or empty one gives the same non-empty
  // fallback.
  EXPECT_EQ(ThumbnailStartFolder(dir.path()), dir.path());
  const std::string fallback = ThumbnailStartFolder(dir.file("gone"));
  EXPECT_NE(fallback, dir.file("gone"));
  EXPECT_FALSE(fallback.empty());
  EXPECT_EQ(ThumbnailStartFolder(""), fallback);
}

TEST(ThumbnailTexts, CaptionDetails) {
  const TNumberFormat comma;  // "," every three digits
  TNumberFormat dot;
  dot.thousands = ".";
  struct Case {
    int width, height;
    int64_t bytes;
    const TNumberFormat* format;
    const char* details;
  };
  // Sizes above 99,999 bytes switch to KB by integer division by 1024: 1263616 gives 1234, and
  // 100000 gives 97 (97.65 cut down). Grouping applies only from five digits up, so 9999, 3000 and
  // 1234 stay plain while 22265, 12000 and 10000 get the separator. -1 drops the size part, and 0
  // shows 0 Bytes.
  const Case cases[] = {
      {3000, 2000, 1263616, &comma, "3000 x 2000 pixels;  1234 KB"},
      {640, 960, 22265, &comma, "640 x 960 pixels;  22,265 Bytes"},
      {640, 960, 22265, &dot, "640 x 960 pixels;  22.265 Bytes"},
      {100, 150, 9999, &comma, "100 x 150 pixels;  9999 Bytes"},
      {100, 150, 99999, &comma, "100 x 150 pixels;  99,999 Bytes"},
      {100, 150, 100000, &comma, "100 x 150 pixels;  97 KB"},
      {12000, 8000, 10240000, &comma, "12,000 x 8000 pixels;  10,000 KB"},
      {100, 150, -1, &comma, "100 x 150 pixels"},
      {100, 150, 0, &comma, "100 x 150 pixels;  0 Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    EXPECT_EQ(ThumbnailDetails(c.width, c.height, c.bytes, *c.format), c.details);
  }
  // Empty details drop the parentheses, and an empty file name drops everything after the title,
  // details included.
  EXPECT_EQ(ThumbnailCaption("Thumbnail Generator", "beach.jpg", "3000 x 2000 pixels;  1234 KB"),
            "Thumbnail Generator - beach.jpg  (3000 x 2000 pixels;  1234 KB)");
  EXPECT_EQ(ThumbnailCaption("Thumbnail Generator", "beach.jpg", ""),
            "Thumbnail Generator - beach.jpg");
  EXPECT_EQ(ThumbnailCaption("Thumbnail Generator", "", "x"), "Thumbnail Generator");
}

TEST(ThumbnailTexts, ImageTagAndTypedCharacters) {
  // Only the file-name part of the path goes into src, with spaces written as %20.
  EXPECT_EQ(ImageTagText("/pics/tn_Glacier.jpg", 100, 150),
            "<img src=\"tn_Glacier.jpg\" width=\"100\" height=\"150\" border=\"0\" alt=\"\">");
  EXPECT_EQ(ImageTagText("/my pics/tn_my photo.jpg", 7, 9),
            "<img src=\"tn_my%20photo.jpg\" width=\"7\" height=\"9\" border=\"0\" alt=\"\">");

  struct Case {
    const char* text;
    char typed;
    bool accepted;
  };
  const Case cases[] = {
      {"tn_", '?', true},  {"tn_?", '?', true}, {"tn_", '*', true},   {"*_tn", '*', false},
      {"tn_", ':', false}, {"tn_", '/', false}, {"tn_", '\\', false}, {"tn_", '"', false},
      {"tn_", '<', false}, {"tn_", '>', false}, {"tn_", '|', false},  {"tn_", 'x', true},
      {"tn_", '-', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.typed);
    EXPECT_EQ(PrefixCharAccepted(c.text, c.typed), c.accepted);
  }
}

TEST(ThumbnailTexts, QuarterTurnsRoundHalvesToEven) {
  // Exact halves go to the even number of quarter turns: 45 is 0.5 turns and gives 0, 135 is 1.5
  // and gives 180, and 225 is 2.5 and gives 180.
  const std::pair<double, int> cases[] = {{45, 0},      {135, 180}, {-45, 0},   {-135, -180},
                                          {44, 0},      {46, 90},   {225, 180}, {180, 180},
                                          {-180, -180}, {89.9, 90}};
  for (auto [degrees, turn] : cases) {
    SCOPED_TRACE(degrees);
    EXPECT_EQ(NearestQuarterTurn(degrees), turn);
  }
}

TEST(ThumbnailTexts, PropertiesOfAFile) {
  TTempDir dir;
  WriteFile(dir.file("a b.jpg"), std::string(12345, 'x'));
  // A default TNumberFormat groups with commas, so 12345 bytes reads 12,345.
  const std::string text = FilePropertiesText(dir.file("a b.jpg"), TNumberFormat{});
  EXPECT_NE(text.find("Name: a b.jpg\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Folder: " + dir.path() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Size: 12,345 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Permissions: -rw"), std::string::npos) << text;
  EXPECT_NE(FilePropertiesText(dir.path(), TNumberFormat{}).find("Type: Folder"),
            std::string::npos);
  EXPECT_EQ(FilePropertiesText(dir.file("gone"), TNumberFormat{}), "");
}

}  // namespace
}  // namespace pictavo
