/*
 * Tests the rules behind the image preview window: which extensions it shows, and how
 * TPreviewSizer fits a loaded picture to a size limit or to the available room. It also covers how
 * zoom steps and user resizes change that limit, and how a saved position is pulled back when it
 * lies off every screen. The limit and position are written to and read back from the ImagePreview
 * section of the settings file, with fallbacks. The sizer's limit is state shared across calls:
 * Zoom, ClientResized and the stored settings set it, and PictureLoaded reads it.
 */
#include "app/preview_size.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo {

// Lets gtest print a size as width "x" height in failure messages instead of raw bytes. It sits in
// the type's namespace so gtest's argument-dependent lookup finds it.
void PrintTo(const TClientSize& size, std::ostream* os) {
  *os << size.width << "x" << size.height;
}

namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// Only the text after the last dot of the file-name part counts, compared without case. So
// "BEACH.JPEG" and "scan.Tif" pass, while "photo.jpg.bak" is judged by "bak" and a name ending in
// a dot has no extension.
TEST(PreviewTypes, ExtensionDecidesWithoutRegardToCase) {
  const struct {
    const char* path;
    bool preview;
  } cases[] = {
      {"/pics/Beach.jpg", true},
      {"/pics/BEACH.JPEG", true},
      {"/pics/scan.Tif", true},
      {"/pics/logo.png", true},
      {"/pics/old.pcx", true},
      {"/pics/icon.cur", true},
      {"/pics/phone.wbmp", true},
      {"/pics/clip.wmf", true},
      {"/pics/anim.gif", false},  // GIF and JPEG 2000 go to the desktop's viewer
      {"/pics/big.jp2", false},
      {"/pics/big.J2K", false},
      {"/pics/notes.txt", false},
      {"/pics/README", false},
      {"/pics/trailing.", false},
      {"/pics.jpg/inside", false},   // a dot in a folder name is no extension
      {"/pics/two.jpg;png", false},  // a list separator never matches a part of the list
      {"/pics/photo.jpg.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowsInPreviewWindow(c.path), c.preview) << c.path;
  // IsPreviewType takes a bare extension: case is ignored, while an empty text or a ";"-separated
  // list is rejected.
  EXPECT_TRUE(IsPreviewType("TARGA"));
  EXPECT_FALSE(IsPreviewType(""));
  EXPECT_FALSE(IsPreviewType("jpg;png"));
}

TEST(PreviewSizer, PictureShrinksToTheLimitOrShowsAtFullSize) {
  // The room is the largest client area the window may take. In these rows it only matters in full
  // size, where a larger picture is scaled down to fit it.
  const TClientSize room{1000, 700};
  // Outside full size the factor is the smaller of limit/picture per side, capped at 1. So
  // 3000x2000 under 150x150 gives 0.05 and 150x100, and 2000x3000 under 195x130 gives min(0.0975,
  // 0.0433), with 86.7 rounding to 87. In full size, 3000x2000 in 1000x700 takes min(0.333, 0.35),
  // giving 1000x667; 900x1400 takes min(1.11, 0.5), giving 450x700. In both cases the window is
  // sent to the corner.
  const struct {
    TClientSize limit;
    bool full_size;
    TClientSize picture;
    TClientSize client;
    bool to_corner;
  } cases[] = {
      {{150, 150}, false, {3000, 2000}, {150, 100}, false},
      {{150, 150}, false, {2000, 3000}, {100, 150}, false},
      {{150, 150}, false, {120, 80}, {120, 80}, false},  // never enlarged
      {{195, 130}, false, {2000, 3000}, {87, 130}, false},
      {{195, 130}, false, {3000, 2000}, {195, 130}, false},
      {{150, 150}, false, {1, 1}, {1, 1}, false},
      // Full size ignores the limit; a picture beyond the room goes to the corner.
      {{150, 150}, true, {800, 600}, {800, 600}, false},
      {{150, 150}, true, {1000, 700}, {1000, 700}, false},
      {{150, 150}, true, {3000, 2000}, {1000, 667}, true},
      {{150, 150}, true, {900, 1400}, {450, 700}, true},
  };
  for (const auto& c : cases) {
    // A fresh sizer per row means a limit set in one row never leaks into the next.
    TPreviewSizer sizer;
    sizer.limit = c.limit;
    sizer.full_size = c.full_size;
    const TPreviewPlacement placement = sizer.PictureLoaded(c.picture, room);
    EXPECT_EQ(placement.client, c.client) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(placement.move_to_corner, c.to_corner) << c.picture.width << "x" << c.picture.height;
  }
}

TEST(PreviewSizer, ZoomStepsBecomeTheLimitUnlessRefused) {
  // In these rows zoom in multiplies both sides of the current client size by 1.3 and zoom out
  // divides by 1.3, rounding halves to even. So 150x100 becomes 195x130, and 769x538 gives 999.7
  // and 699.4, hence 1000x699. Out from 78x77 gives 60 and 59.2, hence 60x59. A step is refused
  // when either side would exceed the room, or when both sides would fall below 60.
  const TClientSize room{1000, 700};
  const struct {
    bool zoom_in;
    TClientSize client;
    std::optional<TClientSize> result;
  } cases[] = {
      {true, {150, 100}, TClientSize{195, 130}},
      {false, {195, 130}, TClientSize{150, 100}},
      {true, {5, 15}, TClientSize{6, 20}},    // 6.5 and 19.5: halves go to the even side
      {true, {25, 35}, TClientSize{32, 46}},  // 32.5 and 45.5
      {true, {769, 538}, TClientSize{1000, 699}},
      {true, {770, 500}, std::nullopt},         // 1001 wide is beyond the room
      {true, {700, 539}, std::nullopt},         // 701 high is beyond the room
      {false, {70, 100}, TClientSize{54, 77}},  // one side below 60 is still allowed
      {false, {78, 77}, TClientSize{60, 59}},
      {false, {77, 77}, std::nullopt},  // 59 x 59: both below 60
  };
  for (const auto& c : cases) {
    // Each row starts at kPreviewInitialClient, which the refused rows expect to find unchanged
    // after the call.
    TPreviewSizer sizer;
    const std::optional<TClientSize>& expected = c.result;
    EXPECT_EQ(sizer.Zoom(c.zoom_in, c.client, room), expected)
        << (c.zoom_in ? "in " : "out ") << c.client.width << "x" << c.client.height;
    // A refused step keeps the limit; an accepted one sets it.
    EXPECT_EQ(sizer.limit, expected ? *expected : kPreviewInitialClient);
  }
}

TEST(PreviewSizer, FullSizeToggleAndUserResizes) {
  // SetFullSize returns a new client size only when the switch actually changes and a picture size
  // is known. Turning full size off brings back the limit-fitted 150x100.
  TPreviewSizer sizer;
  const TClientSize picture{3000, 2000};
  EXPECT_EQ(sizer.SetFullSize(false, picture), std::nullopt);  // unchanged
  EXPECT_EQ(sizer.SetFullSize(true, picture), TClientSize({3000, 2000}));
  EXPECT_TRUE(sizer.full_size);
  EXPECT_EQ(sizer.SetFullSize(false, picture), TClientSize({150, 100}));
  // Without a picture only the switch changes.
  EXPECT_EQ(sizer.SetFullSize(true, {0, 0}), std::nullopt);
  EXPECT_TRUE(sizer.full_size);

  // Resizes before the frame is measured, and the window's own, teach nothing.
  TPreviewSizer learn;
  EXPECT_FALSE(learn.ClientResized({300, 200}, false));
  learn.frame_measured = true;
  EXPECT_FALSE(learn.ClientResized({300, 200}, true));
  EXPECT_EQ(learn.limit, kPreviewInitialClient);
  EXPECT_TRUE(learn.ClientResized({300, 200}, false));
  EXPECT_EQ(learn.limit, TClientSize({300, 200}));
  EXPECT_EQ(learn.PictureLoaded({3000, 2000}, {1000, 700}).client, TClientSize({300, 200}));
}

TEST(PreviewPosition, WindowOutsideEveryScreenReturnsToTheOwner) {
  // The expected results keep a position while the window overlaps any screen. Otherwise the
  // coordinate on the axis where the window lies outside is replaced by the owner's (40 or 30
  // here), and the other is kept. Beside both corner screens, both coordinates are replaced.
  const std::vector<TDesktopRect> one = {{0, 0, 1920, 1080}};
  const std::vector<TDesktopRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // Two screens corner to corner: the window can miss both.
  const std::vector<TDesktopRect> corner = {{0, 0, 1000, 800}, {1000, 800, 1000, 800}};
  const TClientSize window{166, 180};
  const struct {
    const std::vector<TDesktopRect>* screens;
    int left, top;
    int want_left, want_top;
  } cases[] = {
      {&one, 300, 200, 300, 200},
      {&one, -2000, 200, 40, 200},     // wholly left: the owner's left, top kept
      {&one, 300, -500, 300, 30},      // wholly above
      {&one, -100, -100, -100, -100},  // partly visible stays
      {&one, 5000, 200, 40, 200},      // wholly right
      {&one, 300, 3000, 300, 30},      // wholly below
      {&two, 2500, 500, 2500, 500},    // on the second screen
      {&one, 2500, 500, 40, 500},      // that screen is gone
      {&corner, 1500, 100, 40, 30},    // beside both screens
      {&corner, 1500, 900, 1500, 900},
  };
  for (const auto& c : cases) {
    int left = c.left, top = c.top;
    RestorePreviewPosition(left, top, window, *c.screens, 40, 30);
    EXPECT_EQ(left, c.want_left) << c.left << "," << c.top;
    EXPECT_EQ(top, c.want_top) << c.left << "," << c.top;
  }
  int left = -5000, top = -5000;
  // With an empty screen list nothing can be checked, so even a far-off position is left as it is.
  RestorePreviewPosition(left, top, window, {}, 40, 30);
  EXPECT_EQ(left, -5000);  // nothing known about the screens
}

// Each test starts from a settings file holding only the Application section. Open builds a new
// store over that file and the program and config folders, so a later Open reads back what an
// earlier store wrote.
struct PreviewSettingsFixture : ::testing::Test {
  TTempDir dir;
  std::string ini = dir.file("prog/pictavo.ini");
  void SetUp() override { WriteFile(ini, "[Application]\r\nVersion=3500\r\n"); }
  std::unique_ptr<TRegOrIni> Open() {
    return std::make_unique<TRegOrIni>(ini, dir.file("prog"), dir.file("config"));
  }
};

TEST_F(PreviewSettingsFixture, ZoomedLimitSurvivesARestart) {
  {
    // The store lives in this block, so it is destroyed before the raw file is read below.
    auto store = Open();
    // The last three arguments act as defaults. With no ImagePreview section, the monitor count
    // and position come back exactly as passed.
    TImagePreviewSettings s = ReadImagePreviewSettings(*store, 2, 40, 30);
    EXPECT_EQ(s.monitor_count, 2);
    EXPECT_EQ(s.left, 40);
    EXPECT_EQ(s.top, 30);
    EXPECT_FALSE(s.show_full_size);
    TPreviewSizer sizer;
    sizer.limit = s.limit;
    const TClientSize room{1000, 700};
    // With the default limit, 3000x2000 fits at 150x100; one zoom in then sets the limit to
    // 195x130, which is what gets written.
    const TClientSize client = sizer.PictureLoaded({3000, 2000}, room).client;
    ASSERT_EQ(client, TClientSize({150, 100}));
    ASSERT_EQ(sizer.Zoom(true, client, room), TClientSize({195, 130}));
    s.limit = sizer.limit;
    s.left = 612;
    s.top = -14;
    s.show_full_size = true;
    s.monitor_count = 1;
    WriteImagePreviewSettings(*store, s);
  }
  // The limit is stored as MaxWidth and MaxHeight under the ImagePreview section.
  const std::string text = ReadFile(ini);
  EXPECT_NE(text.find("[ImagePreview]"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxWidth=195"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxHeight=130"), std::string::npos) << text;

  auto store = Open();
  const TImagePreviewSettings s = ReadImagePreviewSettings(*store, 2, 40, 30);
  EXPECT_EQ(s.limit, TClientSize({195, 130}));
  EXPECT_EQ(s.left, 612);
  EXPECT_EQ(s.top, -14);
  EXPECT_EQ(s.monitor_count, 1);
  EXPECT_TRUE(s.show_full_size);
  TPreviewSizer sizer;
  sizer.limit = s.limit;
  // After the restart the stored 195x130 limit fits the 3:2 picture exactly.
  EXPECT_EQ(sizer.PictureLoaded({3000, 2000}, {1000, 700}).client, TClientSize({195, 130}));
}

TEST_F(PreviewSettingsFixture, DamagedLimitsFallBackToTheInitialSize) {
  // Each side falls back to 150 on its own: a zero, negative, non-numeric or absent value is
  // replaced, while a valid 90 or 400 on the other side is kept.
  const struct {
    const char* section;
    TClientSize limit;
  } cases[] = {
      {"MaxWidth=0\r\nMaxHeight=-20\r\n", {150, 150}},
      {"MaxWidth=abc\r\nMaxHeight=90\r\n", {150, 90}},
      {"MaxWidth=400\r\n", {400, 150}},
  };
  for (const auto& c : cases) {
    // The whole file is rewritten for each row, so no row sees the section of an earlier one.
    WriteFile(ini, std::string("[Application]\r\nVersion=3500\r\n[ImagePreview]\r\n") + c.section);
    auto store = Open();
    EXPECT_EQ(ReadImagePreviewSettings(*store, 1, 0, 0).limit, c.limit) << c.section;
  }
}

}  // namespace
}  // namespace pictavo
