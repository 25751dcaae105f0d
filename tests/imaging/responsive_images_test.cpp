// Responsive copies of real pictures (written by ImageMagick and exiftool):
// the widths made, their WebP twins decoded again by libwebp, the copies
// kept by a second run, and the folder they are confined to.
#include "imaging/responsive_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image_conv.h"
#include "imaging/imaging_fixture.h"
#include "imaging/product_manifest.h"
#include "imaging/webp_codec.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ResponsiveOption, ReadsWordsAndWidthLists) {
  const TResponsiveOptions defaults;
  TResponsiveOptions custom;
  custom.widths = {480, 960, 1440};
  TResponsiveOptions small;
  small.widths = {640, 2560};
  struct TCase {
    const char* value;
    std::optional<TResponsiveOptions> current;
    std::optional<TResponsiveOptions> expected;
  };
  const TCase cases[] = {
      {"yes", std::nullopt, defaults},
      {" On ", std::nullopt, defaults},
      {"true", custom, custom},  // a yes keeps the widths given before
      {"no", defaults, std::nullopt},
      {"OFF", custom, std::nullopt},
      {"", custom, custom},  // empty: unchanged
      {"480, 960 1440", std::nullopt, custom},
      {"2560,640;640", std::nullopt, small},         // sorted, each once
      {"5, 640, 2560, 99999", std::nullopt, small},  // out of range left out
      {"wide", std::nullopt, std::nullopt},          // unreadable: unchanged
      {"640px", defaults, defaults},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseResponsiveOption(c.value, c.current), c.expected) << c.value;
  }
  // A long list keeps its narrowest widths.
  std::optional<TResponsiveOptions> many =
      ParseResponsiveOption("100 200 300 400 500 600 700 800 900 1000", std::nullopt);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->widths.size(), kMaxResponsiveWidths);
  EXPECT_EQ(many->widths.front(), 100);
}

TEST(ResponsiveWidths, NeverWiderThanTheSource) {
  const std::vector<int> widths{640, 1280, 1920, 2560};
  struct TCase {
    int source;
    std::vector<int> expected;
  };
  const TCase cases[] = {
      {4000, {640, 1280, 1920, 2560}},
      {2560, {640, 1280, 1920, 2560}},
      {1500, {640, 1280, 1500}},  // the source's own width for the wider ones
      {640, {640}},
      {300, {300}},
      {0, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(VariantWidths(widths, c.source), c.expected) << c.source;
}

TEST(ResponsiveNames, FollowTheDisplayCopy) {
  EXPECT_EQ(VariantName("beach.jpg", 640, "jpg"), "beach-640.jpg");
  EXPECT_EQ(VariantName("my.beach.jpeg", 1280, "webp"), "my.beach-1280.webp");
  EXPECT_EQ(VariantName("tn_beach.jpg", 0, "jpg"), "tn_beach@2x.jpg");
}

TEST(WebpCodec, RoundTripsAndRefusesOtherBytes) {
  const TRaster source = test::HalvesRaster(64, 32, {200, 30, 30}, {20, 40, 220});
  const std::vector<uint8_t> webp = EncodeWebp(source, 90);
  ASSERT_GT(webp.size(), 12u);
  const TRaster back = DecodeWebp(webp);
  ASSERT_EQ(back.width, 64);
  ASSERT_EQ(back.height, 32);
  EXPECT_TRUE(test::Near(back.at(10, 16), {200, 30, 30}));
  EXPECT_TRUE(test::Near(back.at(54, 16), {20, 40, 220}));

  const std::string not_webp = "RIFF\x10\0\0\0WEBPVP8 garbage";
  EXPECT_THROW(DecodeWebp(Bytes(not_webp)), ECodec);
  EXPECT_THROW(DecodeWebp({}), ECodec);
  EXPECT_THROW(EncodeWebp(TRaster{}, 80), ECodec);
}

TEST(WebpCodec, ReadsWhatAnotherEncoderWrote) {
  if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
  TTempDir dir;
  const std::string path = dir.file("made.webp");
  test::WritePicture(path, test::HalvesRaster(80, 40, {250, 250, 0}, {0, 120, 0}), "-quality 90");
  const TRaster raster = DecodeWebp(Bytes(test::ReadFile(path)));
  ASSERT_EQ(raster.width, 80);
  ASSERT_EQ(raster.height, 40);
  EXPECT_TRUE(test::Near(raster.at(5, 20), {250, 250, 0}));
  EXPECT_TRUE(test::Near(raster.at(75, 20), {0, 120, 0}));
}

class ResponsiveSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
    folder_ = dir_.file("album/images");
    ASSERT_TRUE(ForceFolders(folder_));
    converter_.SetJpgQuality(85);
  }

  // A source picture and its display copy (any file) in the image folder.
  std::string MakeSource(const std::string& name, int w, int h) {
    const std::string source = dir_.file("pics/" + name);
    test::WritePicture(source, test::DetailRaster(w, h));
    test::WriteFile(JoinPath(folder_, NameWithoutExt(name) + ".jpg"), "display copy");
    return source;
  }
  std::string Display(const std::string& name) const {
    return JoinPath(folder_, NameWithoutExt(name) + ".jpg");
  }
  // Thumbnails fitted into 150 x 150, and the options of their copies.
  static TJwImageConv Thumbnails150() {
    TJwImageConv thumbs;
    thumbs.ResizeMode = scBestFit;
    thumbs.MaxWidth = thumbs.MaxHeight = 150;
    return thumbs;
  }
  static TResponsiveOptions DoubleSize() {
    TResponsiveOptions options;
    options.double_size = true;
    options.webp = false;
    return options;
  }

  TTempDir dir_;
  std::string folder_;
  TJwImageConv converter_;
};

TEST_F(ResponsiveSetTest, EveryWidthAndItsWebpTwinFromOneSource) {
  const std::string source = MakeSource("beach.jpg", 3000, 2000);
  TProductManifests products;
  const TResponsiveSet set =
      MakeResponsiveSet(source, Display("beach.jpg"), folder_, converter_, {}, &products);
  const std::vector<TImageVariant> expected_jpeg = {
      {JoinPath(folder_, "beach-640.jpg"), 640, 427},
      {JoinPath(folder_, "beach-1280.jpg"), 1280, 853},
      {JoinPath(folder_, "beach-1920.jpg"), 1920, 1280},
      {JoinPath(folder_, "beach-2560.jpg"), 2560, 1707},
  };
  EXPECT_EQ(set.jpeg, expected_jpeg);
  ASSERT_EQ(set.webp.size(), expected_jpeg.size());
  for (size_t i = 0; i < set.webp.size(); ++i) {
    const TImageVariant& webp = set.webp[i];
    EXPECT_EQ(webp.path, ChangeFileExt(expected_jpeg[i].path, ".webp"));
    const TRaster jpeg = test::ReadPicture(expected_jpeg[i].path);
    EXPECT_EQ(jpeg.width, expected_jpeg[i].width);
    EXPECT_EQ(jpeg.height, expected_jpeg[i].height);
    const TRaster decoded = DecodeWebp(Bytes(test::ReadFile(webp.path)));
    EXPECT_EQ(decoded.width, webp.width);
    EXPECT_EQ(decoded.height, webp.height);
    EXPECT_EQ(webp.width, expected_jpeg[i].width);
    // The same picture in both formats.
    EXPECT_TRUE(test::Near(decoded.at(decoded.width / 3, decoded.height / 3),
                           jpeg.at(jpeg.width / 3, jpeg.height / 3)));
  }
}

TEST_F(ResponsiveSetTest, NoCopyIsWiderThanTheDisplayCopy) {
  // A photographer who limits the album to 1600 pixels publishes nothing
  // larger: the display copy is the widest JPEG, with its WebP twin.
  const std::string source = MakeSource("harbour.jpg", 3000, 2000);
  const TDisplayCopy display(Display("harbour.jpg"), 1600, 1067);
  const TResponsiveSet set = MakeResponsiveSet(source, display, folder_, converter_, {}, nullptr);
  const std::vector<TImageVariant> expected_jpeg = {
      {JoinPath(folder_, "harbour-640.jpg"), 640, 427},
      {JoinPath(folder_, "harbour-1280.jpg"), 1280, 853},
      {display.path, 1600, 1067},
  };
  EXPECT_EQ(set.jpeg, expected_jpeg);
  // The WebP list closes with the display copy as well: no WebP twin of it.
  const std::vector<TImageVariant> expected_webp = {
      {JoinPath(folder_, "harbour-640.webp"), 640, 427},
      {JoinPath(folder_, "harbour-1280.webp"), 1280, 853},
      {display.path, 1600, 1067},
  };
  EXPECT_EQ(set.webp, expected_webp);
  EXPECT_EQ(DecodeWebp(Bytes(test::ReadFile(set.webp[1].path))).width, 1280);
  for (const char* wider :
       {"harbour-1600.jpg", "harbour-1600.webp", "harbour-1920.jpg", "harbour-1920.webp"})
    EXPECT_FALSE(FileExists(JoinPath(folder_, wider))) << wider;
}

TEST_F(ResponsiveSetTest, CopiesAreMadeFromTheDisplayPixelsWithoutDecodingAgain) {
  // The source is not a picture at all: every copy must come from the pixels
  // handed over, which the display copy's encoder is about to write.
  const std::string source = dir_.file("pics/field.jpg");
  test::WriteFile(source, "not decoded again");
  const TRaster pixels = test::HalvesRaster(1000, 750, {200, 30, 30}, {20, 40, 220});
  const TDisplayCopy display(Display("field.jpg"), 1000, 750, &pixels);
  TProductManifests products;
  const TResponsiveSet set = MakeResponsiveSet(source, display, folder_, converter_, {}, &products);
  ASSERT_EQ(set.jpeg.size(), 2u);
  EXPECT_EQ(set.jpeg[0], (TImageVariant{JoinPath(folder_, "field-640.jpg"), 640, 480}));
  EXPECT_EQ(set.jpeg[1].path, display.path);
  ASSERT_EQ(set.webp.size(), 2u);
  const TRaster webp = DecodeWebp(Bytes(test::ReadFile(set.webp[0].path)));
  ASSERT_EQ(webp.width, 640);
  EXPECT_TRUE(test::Near(webp.at(60, 240), {200, 30, 30}));
  EXPECT_TRUE(test::Near(webp.at(580, 240), {20, 40, 220}));
  EXPECT_EQ(set.webp[1].path, display.path);
  const TRaster small = test::ReadPicture(set.jpeg[0].path);
  EXPECT_TRUE(test::Near(small.at(60, 240), {200, 30, 30}));
  // Recorded like copies made from a decode: a second run keeps them.
  EXPECT_TRUE(
      products.IsUpToDate(set.webp[0].path, source, VariantSettings(converter_, {}, 640, "webp")));
}

TEST_F(ResponsiveSetTest, ASecondRunKeepsWhatIsUpToDateAndNewSettingsMakeItAgain) {
  const std::string source = MakeSource("dunes.jpg", 1500, 1000);
  TResponsiveOptions options;
  {
    TProductManifests products;
    const TResponsiveSet set =
        MakeResponsiveSet(source, Display("dunes.jpg"), folder_, converter_, options, &products);
    ASSERT_EQ(set.jpeg.size(), 3u);  // 640, 1280 and the source's 1500
    EXPECT_EQ(set.jpeg.back().width, 1500);
    products.Save();
  }
  auto state = [&](const std::string& name) {
    std::optional<TFileStat> st = StatPath(JoinPath(folder_, name));
    return st ? std::to_string(st->mtime) + "." + std::to_string(st->mtime_nsec) : "missing";
  };
  const std::string jpeg_before = state("dunes-1280.jpg");
  const std::string webp_before = state("dunes-1280.webp");
  const std::string webp_bytes = test::ReadFile(JoinPath(folder_, "dunes-1280.webp"));
  {
    TProductManifests products;
    const TResponsiveSet set =
        MakeResponsiveSet(source, Display("dunes.jpg"), folder_, converter_, options, &products);
    EXPECT_EQ(set.jpeg.size(), 3u);
    EXPECT_EQ(set.webp.size(), 3u);
    EXPECT_EQ(set.jpeg[1].height, 853);  // the sizes of kept copies are known
    EXPECT_EQ(state("dunes-1280.jpg"), jpeg_before);
    EXPECT_EQ(state("dunes-1280.webp"), webp_before);
    products.Save();
  }
  {
    options.webp_quality = 30;
    TProductManifests products;
    MakeResponsiveSet(source, Display("dunes.jpg"), folder_, converter_, options, &products);
    EXPECT_NE(test::ReadFile(JoinPath(folder_, "dunes-1280.webp")), webp_bytes);
  }
}

TEST_F(ResponsiveSetTest, WidthsAreThoseOfThePictureAsShown) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool is missing";
  // Stored 1200 x 800, shown turned: 800 x 1200.
  const std::string source = MakeSource("tower.jpg", 1200, 800);
  test::SetExif(source, "-Orientation#=6");
  const TResponsiveSet set =
      MakeResponsiveSet(source, Display("tower.jpg"), folder_, converter_, {}, nullptr);
  const std::vector<TImageVariant> expected = {
      {JoinPath(folder_, "tower-640.jpg"), 640, 960},
      {JoinPath(folder_, "tower-800.jpg"), 800, 1200},
  };
  EXPECT_EQ(set.jpeg, expected);
  const TRaster made = test::ReadPicture(expected[1].path);
  EXPECT_EQ(made.width, 800);
  EXPECT_EQ(made.height, 1200);
}

TEST_F(ResponsiveSetTest, ThumbnailsGetOneCopyOfTwiceTheirSize) {
  const TJwImageConv thumbs = Thumbnails150();
  const TResponsiveOptions options = DoubleSize();
  struct TCase {
    const char* name;
    int w, h;
    std::vector<TImageVariant> expected;
  };
  const std::vector<TCase> cases = {
      {"big.jpg", 1200, 800, {{JoinPath(folder_, "tn_big@2x.jpg"), 300, 200}}},
      // Only the source's own size is left, still sharper than 150 x 75.
      {"mid.jpg", 200, 100, {{JoinPath(folder_, "tn_mid@2x.jpg"), 200, 100}}},
      // The thumbnail is already enlarged: nothing sharper can be made.
      {"tiny.jpg", 100, 50, {}},
  };
  for (const TCase& c : cases) {
    const std::string source = MakeSource(c.name, c.w, c.h);
    const std::string thumb = JoinPath(folder_, std::string("tn_") + c.name);
    test::WriteFile(thumb, "thumbnail");
    const TResponsiveSet set = MakeResponsiveSet(source, thumb, folder_, thumbs, options, nullptr);
    EXPECT_EQ(set.jpeg, c.expected) << c.name;
    EXPECT_TRUE(set.webp.empty());
  }
}

TEST_F(ResponsiveSetTest, ThumbnailsDoubleSizeComesFromALargerPictureAtHand) {
  const TJwImageConv thumbs = Thumbnails150();
  const TResponsiveOptions options = DoubleSize();
  // The source cannot be decoded: a copy can only come from the pixels.
  const std::string source = dir_.file("pics/meadow.jpg");
  test::WriteFile(source, "not decoded again");
  const std::string thumb = JoinPath(folder_, "tn_meadow.jpg");
  test::WriteFile(thumb, "thumbnail");
  const TRaster display = test::HalvesRaster(800, 600, {200, 30, 30}, {20, 40, 220});
  TDisplayCopy at_hand(thumb);
  at_hand.source_image = &display;
  const TResponsiveSet set = MakeResponsiveSet(source, at_hand, folder_, thumbs, options, nullptr);
  ASSERT_EQ(set.jpeg,
            (std::vector<TImageVariant>{{JoinPath(folder_, "tn_meadow@2x.jpg"), 300, 225}}));
  const TRaster made = test::ReadPicture(set.jpeg[0].path);
  EXPECT_TRUE(test::Near(made.at(30, 112), {200, 30, 30}));
  EXPECT_TRUE(test::Near(made.at(270, 112), {20, 40, 220}));

  // A picture at hand no larger than the copy would give a smaller copy
  // than the source can: the source is decoded instead (here it cannot be).
  std::remove(set.jpeg[0].path.c_str());
  const TRaster small = test::HalvesRaster(240, 180, {200, 30, 30}, {20, 40, 220});
  at_hand.source_image = &small;
  EXPECT_TRUE(MakeResponsiveSet(source, at_hand, folder_, thumbs, options, nullptr).jpeg.empty());
}

TEST_F(ResponsiveSetTest, PicturesThatAreNotStillsHaveNoCopies) {
  const std::string gif = dir_.file("pics/anim.gif");
  test::WritePicture(gif, test::DetailRaster(900, 600), "");
  EXPECT_TRUE(
      MakeResponsiveSet(gif, Display("anim.gif"), folder_, converter_, {}, nullptr).jpeg.empty());
  const std::string broken = dir_.file("pics/broken.jpg");
  test::WriteFile(broken, "\xFF\xD8\xFF\xE0 not really a picture");
  test::WriteFile(Display("broken.jpg"), "copy");
  const TResponsiveSet set =
      MakeResponsiveSet(broken, Display("broken.jpg"), folder_, converter_, {}, nullptr);
  EXPECT_TRUE(set.jpeg.empty());
  EXPECT_TRUE(set.webp.empty());
}

TEST_F(ResponsiveSetTest, DisplayCopyOutsideTheFolderWritesNothingThere) {
  const std::string source = MakeSource("cliff.jpg", 1000, 700);
  // A display path elsewhere (a name that climbs out, or a folder beside the
  // image folder) must not lead the copies out of the image folder.
  const std::string outside = dir_.file("album/elsewhere");
  ASSERT_TRUE(ForceFolders(outside));
  test::WriteFile(JoinPath(outside, "cliff.jpg"), "copy");
  for (const std::string& display :
       {JoinPath(outside, "cliff.jpg"), folder_ + "/../elsewhere/cliff.jpg"}) {
    const TResponsiveSet set = MakeResponsiveSet(source, display, folder_, converter_, {}, nullptr);
    EXPECT_TRUE(set.jpeg.empty()) << display;
    EXPECT_FALSE(FileExists(JoinPath(outside, "cliff-640.jpg")));
  }
  // A relative folder is refused as well.
  EXPECT_TRUE(MakeResponsiveSet(source, Display("cliff.jpg"), "images", converter_, {}, nullptr)
                  .jpeg.empty());
}

}  // namespace
}  // namespace pictavo
