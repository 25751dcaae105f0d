// The image converter on real files: sizes, names, overwrite rules, the
// lossless path, the EXIF policy, orientation and the error reports.
#include "imaging/image_conv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "imaging/exif.h"
#include "imaging_fixture.h"
#include "pixel_helpers.h"
#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::DetailRaster;
using test::HalvesRaster;
using test::ReadFile;
using test::ReadPicture;
using test::SetExif;
using test::TTempDir;
using test::WriteFile;
using test::WritePicture;

const TRgb kRed{255, 0, 0};
const TRgb kBlue{0, 0, 255};

// Every test gets a fresh temporary folder and its own converter, and each error report the
// converter raises is collected into errors_ in order, so a test can assert both how many reports
// there were and their exact text.
class ImageConvTest : public ::testing::Test {
 protected:
  ImageConvTest() {
    // The handler's bool parameter is left untouched, and every message is stored as it arrives.
    conv_.OnError = [this](const std::string& message, bool&) { errors_.push_back(message); };
  }
  TTempDir dir_;
  TJwImageConv conv_;
  std::vector<std::string> errors_;
};

// Best fit scales each picture so that it fits inside 150 by 150, enlarging small ones too. So
// 600x400 gives 150x100, 100x50 gives 150x75 and 90x60 gives 150x100. JPEG and PNG keep their
// format and extension, while the BMP comes out as a .jpg.
TEST_F(ImageConvTest, BestFitThumbnailKeepsWebFormats) {
  WritePicture(dir_.file("wide.jpg"), DetailRaster(600, 400));
  WritePicture(dir_.file("small.png"), DetailRaster(100, 50));
  WritePicture(dir_.file("pic.bmp"), DetailRaster(90, 60));
  conv_.OutputFormat = kOutputWebOrJpeg;
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  struct Case {
    const char* source;
    const char* dest;
    int w, h;
  } cases[] = {{"wide.jpg", "tn_wide.jpg", 150, 100},
               {"small.png", "tn_small.png", 150, 75},
               {"pic.bmp", "tn_pic.jpg", 150, 100}};
  // The cases run in order on one converter, so the source accessors checked after the loop
  // describe the last file converted, pic.bmp.
  for (const Case& c : cases) {
    std::string dest = conv_.ConvertFile(dir_.file(c.source), 0);
    ASSERT_EQ(dest, dir_.file(c.dest));
    TRaster out = ReadPicture(dest);
    EXPECT_EQ(out.width, c.w) << c.source;
    EXPECT_EQ(out.height, c.h) << c.source;
  }
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(conv_.SourceWidth(), 90);
  EXPECT_EQ(conv_.SourceType(), iftBmp);
}

TEST_F(ImageConvTest, SmartFilterChoice) {
  // With smart resampling on, the filter depends on the file type and the second argument: a JPEG
  // at 200 * 1024 gets Mitchell, and one at 2 * 1024 * 1024 gets Lanczos3.
  EXPECT_EQ(conv_.EffectiveFilter(iftJpeg, 200 * 1024), TResampleFilter::Mitchell);
  EXPECT_EQ(conv_.EffectiveFilter(iftJpeg, 2 * 1024 * 1024), TResampleFilter::Lanczos3);
  EXPECT_EQ(conv_.EffectiveFilter(iftPng, 1000), TResampleFilter::Lanczos3);
  // A rotation that is not a right angle switches even the small JPEG to Lanczos3.
  conv_.SetImageRotate(45);
  EXPECT_EQ(conv_.EffectiveFilter(iftJpeg, 1000), TResampleFilter::Lanczos3);
  // With smart resampling off, the configured filter is returned whatever the type and size.
  conv_.SmartResample = false;
  conv_.ImageResampleFilter = TResampleFilter::Bicubic;
  EXPECT_EQ(conv_.EffectiveFilter(iftJpeg, 1000), TResampleFilter::Bicubic);
}

TEST_F(ImageConvTest, PropertiesIgnoreValuesOutOfRange) {
  // Each setter refuses a value outside its range and keeps the previous value. That is why the
  // defaults 80, 0 and 0 are still read back after these calls.
  conv_.SetJpgQuality(0);
  conv_.SetJpgQuality(101);
  conv_.SetImageBrightness(-101);
  conv_.SetImageRotate(400);
  EXPECT_EQ(conv_.JpgQuality(), 80);
  EXPECT_EQ(conv_.ImageBrightness(), 0);
  EXPECT_EQ(conv_.ImageRotate(), 0);
  conv_.SetDestFolder("/abs/out");
  EXPECT_EQ(conv_.ResolvedDestFolder(), "/abs/out");
  // Before any conversion, a relative destination folder resolves to an empty string. Only an
  // absolute one is reported as it was given.
  conv_.SetDestFolder("rel");
  EXPECT_EQ(conv_.ResolvedDestFolder(), "");
}

// With overwrite off, a destination is reused only when it is what these settings would produce.
TEST_F(ImageConvTest, OverwriteOffReusesAnExistingDestination) {
  WritePicture(dir_.file("a.jpg"), DetailRaster(400, 300));
  // A thumbnail made after the picture, of the size these settings make.
  WritePicture(dir_.file("tn_a.jpg"), DetailRaster(150, 112));
  // The expected size comes from 400x300 fitted to 150: 300 * 150 / 400 = 112.5, which truncates
  // to 112.
  const std::string old_thumbnail = ReadFile(dir_.file("tn_a.jpg"));
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  conv_.Overwrite = false;
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.jpg"), 0), dir_.file("tn_a.jpg"));
  EXPECT_EQ(ReadFile(dir_.file("tn_a.jpg")), old_thumbnail);
  // A file of that name that is no such product (another size, or no
  // picture at all) is made again.
  for (const std::string& stale : {std::string("old thumbnail"), std::string()}) {
    // The empty entry stands for a real picture of the wrong size (120x90). The other entry writes
    // a file that is not a picture at all. Both must be replaced by a 150-wide thumbnail.
    if (stale.empty()) {
      WritePicture(dir_.file("tn_a.jpg"), DetailRaster(120, 90));
    } else {
      WriteFile(dir_.file("tn_a.jpg"), stale);
    }
    EXPECT_EQ(conv_.ConvertFile(dir_.file("a.jpg"), 0), dir_.file("tn_a.jpg"));
    EXPECT_EQ(test::ReadPicture(dir_.file("tn_a.jpg")).width, 150);
  }
  // The destination is the source itself: nothing is written either.
  conv_.SubName.clear();
  // With no sub name the destination path equals the source. The converter returns that path but
  // leaves the bytes untouched even though the source is larger than 150.
  std::string before = ReadFile(dir_.file("a.jpg"));
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.jpg"), 0), dir_.file("a.jpg"));
  EXPECT_EQ(ReadFile(dir_.file("a.jpg")), before);
  // Overwrite on replaces it.
  conv_.Overwrite = true;
  conv_.SubName = "tn_";
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.jpg"), 0), dir_.file("tn_a.jpg"));
  EXPECT_EQ(ReadPicture(dir_.file("tn_a.jpg")).width, 150);
}

TEST_F(ImageConvTest, NamesAreUniqueWithinABatch) {
  WritePicture(dir_.file("a.png"), DetailRaster(200, 100));
  WritePicture(dir_.file("a.bmp"), DetailRaster(100, 200));
  conv_.OutputFormat = kOutputJpeg;
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  std::vector<std::string> produced;
  // Both sources map to tn_a.jpg. Passing the same produced list into each call lets the second
  // one see the first name and take tn_a1.jpg, and each call appends its result, which gives 2
  // entries.
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.png"), 1, &produced), dir_.file("tn_a.jpg"));
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.bmp"), 2, &produced), dir_.file("tn_a1.jpg"));
  // a.png (200x100) fits to 150x75 and a.bmp (100x200) to 75x150, so the width of one output and
  // the height of the other reach the limit.
  EXPECT_EQ(ReadPicture(dir_.file("tn_a.jpg")).width, 150);
  EXPECT_EQ(ReadPicture(dir_.file("tn_a1.jpg")).height, 150);
  EXPECT_EQ(produced.size(), 2u);
}

TEST_F(ImageConvTest, LosslessRotationRoundsAndCopiesOrTurns) {
  WritePicture(dir_.file("a.jpg"), HalvesRaster(320, 240, kRed, kBlue));
  conv_.JpgLossless = true;
  conv_.SubName = "_t";
  // On the lossless path a 45 degree turn rounds to 0. The angle then reads back as 0, and the
  // JPEG is copied byte for byte instead of re-encoded.
  conv_.SetImageRotate(45);
  std::string dest = conv_.ConvertFile(dir_.file("a.jpg"), 0);
  EXPECT_EQ(conv_.ImageRotate(), 0);
  EXPECT_EQ(ReadFile(dest), ReadFile(dir_.file("a.jpg")));

  conv_.SetImageRotate(-270);  // the same as 90: a quarter turn clockwise
  // The copy from the previous step is deleted so that the checks below read a file written by
  // this call.
  std::filesystem::remove(dest);
  dest = conv_.ConvertFile(dir_.file("a.jpg"), 0);
  TRaster out = ReadPicture(dest);
  // A quarter turn swaps the sides, so 320x240 becomes 240x320. Sampling the centre column near
  // the top and the bottom shows which half moved where.
  EXPECT_EQ(out.width, 240);
  EXPECT_EQ(out.height, 320);
  EXPECT_TRUE(test::Near(out.at(120, 10), kRed));  // the left half went to the top
  EXPECT_TRUE(test::Near(out.at(120, 310), kBlue));
}

TEST_F(ImageConvTest, OrientationSixComesOutTurnedWithOrientationOne) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  // Stored sideways as a camera does: the left half is the top of the scene.
  WritePicture(dir_.file("cam.jpg"), HalvesRaster(640, 480, kRed, kBlue));
  // Orientation 6 makes the stored 640x480 image display as 480x640, so fitting it to 400 gives
  // 300x400.
  SetExif(dir_.file("cam.jpg"), "-Orientation#=6 -Make=TestCam");
  conv_.SubName = "_web";
  conv_.MaxWidth = conv_.MaxHeight = 400;
  conv_.SaveExif = seTrue;
  std::string dest = conv_.ConvertFile(dir_.file("cam.jpg"), 0);
  TRaster out = ReadPicture(dest);
  EXPECT_EQ(out.width, 300);
  EXPECT_EQ(out.height, 400);
  EXPECT_TRUE(test::Near(out.at(150, 20), kRed));
  EXPECT_TRUE(test::Near(out.at(150, 380), kBlue));
  // The pixels are already turned, so the written Orientation tag must read 1 or viewers would
  // turn the picture again. Make is copied because SaveExif is seTrue.
  EXPECT_EQ(test::ExifTag(dest, "Orientation"), "1");
  EXPECT_EQ(test::ExifTag(dest, "Make"), "TestCam");

  // The lossless path turns it too and says 1 afterwards.
  conv_.JpgLossless = true;
  conv_.SubName = "_ll";
  dest = conv_.ConvertFile(dir_.file("cam.jpg"), 0);
  out = ReadPicture(dest);
  // The lossless path ignores the 400 limit here: the output is the full 480x640 turn of the
  // source.
  EXPECT_EQ(out.width, 480);
  EXPECT_EQ(out.height, 640);
  EXPECT_TRUE(test::Near(out.at(240, 20), kRed));
  EXPECT_EQ(test::ExifTag(dest, "Orientation"), "1");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ImageConvTest, ExifPolicy) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  WritePicture(dir_.file("e.jpg"), DetailRaster(800, 600));
  SetExif(dir_.file("e.jpg"), "-Make=TestCam -FNumber=2.8");
  struct Case {
    TSaveExif policy;
    int max;
    bool kept;
  } cases[] = {{seNotThumbnails, 400, true},
               {seNotThumbnails, 300, false},
               {seFalse, 400, false},
               {seTrue, 150, true}};
  int n = 0;
  for (const Case& c : cases) {
    conv_.SaveExif = c.policy;
    conv_.MaxWidth = conv_.MaxHeight = c.max;
    // Each case gets its own suffix (_1 to _4), so every case writes and reads back its own file.
    conv_.SubName = "_" + std::to_string(++n);
    std::string dest = conv_.ConvertFile(dir_.file("e.jpg"), 0);
    ASSERT_FALSE(dest.empty());
    TExifInfo exif = ReadExifFile(dest);
    EXPECT_EQ(exif.present, c.kept) << n;
    if (c.kept) {
      EXPECT_DOUBLE_EQ(exif.f_number, 2.8);
    }
  }
}

TEST_F(ImageConvTest, AdjustmentsAndRotationRunInTheChain) {
  WritePicture(dir_.file("p.png"), HalvesRaster(300, 200, kRed, kBlue));
  conv_.SubName = "_r";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  // 300x200 turned by 90 becomes 200x300, which fits 150 as 100x150. The red left half ends up at
  // the top, with a looser tolerance of 10 for resampling.
  conv_.SetImageRotate(90);
  TRaster out = ReadPicture(conv_.ConvertFile(dir_.file("p.png"), 0));
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.height, 150);
  EXPECT_TRUE(test::Near(out.at(50, 5), kRed, 10));

  conv_.SetImageRotate(0);
  // The maximum brightness drives the red area to pure white.
  conv_.SetImageBrightness(100);
  conv_.SubName = "_b";
  out = ReadPicture(conv_.ConvertFile(dir_.file("p.png"), 0));
  EXPECT_EQ(out.at(10, 10), (TRgb{255, 255, 255}));
}

TEST_F(ImageConvTest, BadSourcesAreReportedWithoutACrash) {
  WritePicture(dir_.file("good.jpg"), DetailRaster(400, 300));
  std::string good = ReadFile(dir_.file("good.jpg"));
  // These sources are the first 300 bytes of a valid JPEG, 5000 repeated bytes under a .png name,
  // a GIF header with nothing after it, plain text, an empty file and 200 zero bytes.
  WriteFile(dir_.file("truncated.jpg"), good.substr(0, 300));
  WriteFile(dir_.file("noise.png"), std::string(5000, '\x5A'));
  WriteFile(dir_.file("anim.gif"), "GIF89a....");
  WriteFile(dir_.file("notes.txt"), "text");
  WriteFile(dir_.file("empty.bmp"), "");
  WriteFile(dir_.file("drawing.wmf"), std::string(200, '\0'));
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  struct Case {
    const char* name;
    const char* suffix;
  } cases[] = {{"truncated.jpg", kFileCorrupted},     {"noise.png", kFileCorrupted},
               {"empty.bmp", kFileCorrupted},         {"drawing.wmf", kFileCorrupted},
               {"anim.gif", kFileFormatNotSupported}, {"notes.txt", kFileFormatNotSupported}};
  // Every bad source must return an empty path and raise exactly one report, worded as the path
  // followed by the suffix constant for its case. The list is cleared before each case so that
  // reports from one case do not count in the next.
  for (const Case& c : cases) {
    errors_.clear();
    EXPECT_EQ(conv_.ConvertFile(dir_.file(c.name), 0), "") << c.name;
    ASSERT_EQ(errors_.size(), 1u) << c.name;
    EXPECT_EQ(errors_[0], dir_.file(c.name) + c.suffix);
  }
  // A missing source gives nothing and no report.
  errors_.clear();
  // A source that does not exist is not treated as an error: the converter returns an empty path
  // and reports nothing.
  EXPECT_EQ(conv_.ConvertFile(dir_.file("missing.jpg"), 0), "");
  EXPECT_TRUE(errors_.empty());
  // A PNG named ".jpg" is converted as what it is.
  WritePicture(dir_.file("misnamed.png"), DetailRaster(300, 150));
  // The type is taken from the content, not the extension. The PNG renamed to .jpg still converts,
  // and 300x150 fits to width 150.
  std::filesystem::rename(dir_.file("misnamed.png"), dir_.file("misnamed.jpg"));
  EXPECT_EQ(ReadPicture(conv_.ConvertFile(dir_.file("misnamed.jpg"), 0)).width, 150);
}

TEST_F(ImageConvTest, UnreadableSourceIsReported) {
  // Root ignores permission bits, so the unreadable case cannot be produced when running as root.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WritePicture(dir_.file("locked.jpg"), DetailRaster(200, 100));
  // With mode 0 the file cannot be opened, and it is reported with the same corrupted suffix as a
  // damaged file.
  chmod(dir_.file("locked.jpg").c_str(), 0);
  conv_.SubName = "tn_";
  EXPECT_EQ(conv_.ConvertFile(dir_.file("locked.jpg"), 0), "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], dir_.file("locked.jpg") + kFileCorrupted);
}

// A PNG whose header claims 60000 x 60000 pixels: refused before any pixel
// memory is taken, and reported as too large (it is not damaged).
TEST_F(ImageConvTest, DecompressionBombIsRefusedAsTooLarge) {
  WritePicture(dir_.file("bomb.png"), DetailRaster(8, 8));
  std::string png = ReadFile(dir_.file("bomb.png"));
  // Writes v big-endian, most significant byte first, into four bytes starting at the given
  // offset, which is the byte order PNG uses.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // In a PNG, the 8-byte signature is followed by the IHDR length and type. Width therefore sits
  // at offset 16 and height at offset 20.
  put32(16, 60000);
  put32(20, 60000);
  // The IHDR CRC covers the 4-byte chunk type plus the 13 data bytes (17 bytes from offset 12) and
  // is stored right after them at offset 29. Recomputing it keeps the file looking valid, so only
  // the size check can refuse it.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  put32(29, static_cast<uint32_t>(crc));
  WriteFile(dir_.file("bomb.png"), png);
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  EXPECT_EQ(conv_.ConvertFile(dir_.file("bomb.png"), 0), "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], dir_.file("bomb.png") + ": picture too large (60000 x 60000 pixels)");

  // The converter's own limit applies too.
  errors_.clear();
  WritePicture(dir_.file("big.png"), DetailRaster(200, 200));
  // 200x200 is 40000 pixels, over the 10000 limit set here, so a valid small file is refused as
  // well, with one report.
  conv_.MaxPixels = 10000;
  EXPECT_EQ(conv_.ConvertFile(dir_.file("big.png"), 0), "");
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(ImageConvTest, DestinationFolderThatCannotBeCreated) {
  WritePicture(dir_.file("a.png"), DetailRaster(50, 50));
  // A regular file where a folder is expected makes creating blocker/sub fail, and the message
  // names the full folder path.
  WriteFile(dir_.file("blocker"), "a file where a folder should be");
  conv_.SetDestFolder(dir_.file("blocker/sub"));
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.png"), 0), "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Destination folder " + dir_.file("blocker/sub") + " cannot be created");
  // A missing folder is created with its parents.
  conv_.SetDestFolder("thumbs/small");
  EXPECT_EQ(conv_.ConvertFile(dir_.file("a.png"), 0), dir_.file("thumbs/small/a.png"));
}

TEST_F(ImageConvTest, ErrorsWithoutAHandlerGoToTheUserInterface) {
  test::TScriptedUserInterface ui;
  // This converter has no OnError handler, only the user interface pointer, so the report has to
  // reach ui.errors.
  TJwImageConv conv;
  conv.ui = &ui;
  WriteFile(dir_.file("x.gif"), "GIF89a");
  conv.ConvertFile(dir_.file("x.gif"), 0);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], dir_.file("x.gif") + ": file format not supported");
}

TEST_F(ImageConvTest, RenderPreviewEncodesInMemory) {
  WritePicture(dir_.file("a.jpg"), DetailRaster(600, 400));
  conv_.MaxWidth = conv_.MaxHeight = 150;
  std::vector<uint8_t> bytes = conv_.RenderPreview(dir_.file("a.jpg"));
  // PreviewSize reports the length of the encoded bytes just returned, and 600x400 fits 150 as
  // 150x100.
  EXPECT_EQ(conv_.PreviewSize(), static_cast<int64_t>(bytes.size()));
  TRaster out = DecodeImage(bytes, iftJpeg);
  EXPECT_EQ(out.width, 150);
  EXPECT_EQ(out.height, 100);
  // A selection is processed on its own.
  bytes = conv_.RenderPreview(dir_.file("a.jpg"), TPictureRect{0, 0, 100, 300});
  out = DecodeImage(bytes, iftJpeg);
  EXPECT_EQ(out.width, 50);
  EXPECT_EQ(out.height, 150);
  // Lossless with nothing to turn: the file as it is.
  conv_.JpgLossless = true;
  bytes = conv_.RenderPreview(dir_.file("a.jpg"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFile(dir_.file("a.jpg")));
  // Unlike ConvertFile, which returns an empty path, a missing file here raises EPictavo.
  EXPECT_THROW(conv_.RenderPreview(dir_.file("missing.jpg")), EPictavo);
}

TEST_F(ImageConvTest, PairFromOneDecode) {
  WritePicture(dir_.file("p.jpg"), DetailRaster(2000, 1500));
  TJwImageConv picture, thumbnail;
  picture.OutputFormat = thumbnail.OutputFormat = kOutputJpeg;
  picture.SetDestFolder("web");
  picture.ResizeMode = scReduce;
  picture.MaxWidth = 800;
  picture.MaxHeight = 600;
  thumbnail.SetDestFolder("web");
  thumbnail.SubName = "tn_";
  thumbnail.MaxWidth = 160;
  thumbnail.MaxHeight = 120;
  // One decode feeds both converters. 2000x1500 reduced to 800x600 keeps its 4:3 shape exactly, as
  // does 160x120 for the thumbnail.
  auto [a, b] = ConvertPair(dir_.file("p.jpg"), picture, thumbnail);
  EXPECT_EQ(a, dir_.file("web/p.jpg"));
  EXPECT_EQ(b, dir_.file("web/tn_p.jpg"));
  TRaster big = ReadPicture(a), small = ReadPicture(b);
  EXPECT_EQ(big.width, 800);
  EXPECT_EQ(big.height, 600);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.height, 120);
  // The same as converting each on its own, within JPEG noise.
  TJwImageConv single = thumbnail;
  single.SubName = "one_";
  TRaster alone = ReadPicture(single.ConvertFile(dir_.file("p.jpg"), 0));
  int worst = 0;
  // Indexing alone.pixels across small.pixels relies on both images having the same size, 160x120.
  // The largest per-channel difference must stay within 24.
  for (size_t i = 0; i < alone.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(alone.pixels[i] - small.pixels[i]));
  }
  EXPECT_LE(worst, 24);
}

// A reduced-scale decode must not cost the filter's quality: the display copy
// of a detailed photo, decoded at a DCT scale and resampled with Lanczos3,
// stays as close to ImageMagick's Lanczos resize of the full picture as a
// full-size decode would be. (Decoding straight down to the copy's size,
// a coarse block reduction, gives 43 to 45 dB here.)
TEST_F(ImageConvTest, ReducedScaleDecodeKeepsTheFiltersQuality) {
  if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  const std::string src = dir_.file("photo.jpg");
  // A seeded, blurred, noisy 1600x1200 fractal gives fine detail, so that a coarse reduction would
  // show up in the PSNR.
  ASSERT_EQ(test::RunCommand("convert -seed 4 -size 1600x1200 plasma:fractal -blur 0x1 "
                             "-attenuate 0.5 +noise Gaussian -quality 95 '" +
                             src + "'"),
            0);
  // PNG output keeps JPEG encoding noise out of the comparison, and turning off smart resampling
  // fixes the filter at Lanczos3.
  conv_.OutputFormat = iftPng;
  conv_.SmartResample = false;
  conv_.ImageResampleFilter = TResampleFilter::Lanczos3;
  conv_.SetDestFolder("web");
  // Each target is an exact 4:3 reduction of 1600x1200, so the converter's output size equals the
  // reference size.
  for (const auto& [w, h] : {std::pair{400, 300}, std::pair{800, 600}, std::pair{200, 150}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    conv_.ResizeMode = scReduce;
    conv_.MaxWidth = w;
    conv_.MaxHeight = h;
    const std::string copy = conv_.ConvertFile(src, 0);
    ASSERT_FALSE(copy.empty()) << (errors_.empty() ? "" : errors_.front());
    const std::string ref = dir_.file("ref.ppm");
    ASSERT_EQ(
        test::RunCommand("convert '" + src + "' -filter Lanczos -resize " + std::to_string(w) +
                         "x" + std::to_string(h) + "! -depth 8 '" + ref + "'"),
        0);
    const TRaster ours = ReadPicture(copy);
    ASSERT_EQ(ours.width, w);
    EXPECT_GE(test::Psnr(ours, test::ReadPpm(ref)), 47.0);
  }
}

// A PNG with transparency made into a PNG thumbnail keeps it; made into a
// JPEG it is composed onto the background in sRGB, as browsers show it.
// Fully transparent pixels lend no colour to their neighbours.
TEST_F(ImageConvTest, TransparencyIsKeptWhereTheOutputCanHoldIt) {
  const std::string src = dir_.file("logo.png");
  // Left half fully transparent red, right half half-transparent blue.
  ASSERT_EQ(test::RunCommand("convert -size 200x150 xc:'rgba(255,0,0,0)' -fill 'rgba(0,0,255,0.5)' "
                             "-draw 'rectangle 100,0 199,149' 'PNG32:" +
                             src + "'"),
            0);
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 100;
  conv_.OutputFormat = kOutputWebOrJpeg;
  // kOutputWebOrJpeg keeps the PNG as PNG, and 200x150 fits 100 as 100x75.
  ASSERT_EQ(conv_.ConvertFile(src, 0), dir_.file("tn_logo.png")) << testing::PrintToString(errors_);
  TDecodeOptions keep;
  keep.keep_alpha = true;
  // keep_alpha asks the decoder to return the alpha plane, one byte per pixel stored row by row,
  // so pixel (x, y) is at y * 100 + x.
  TRaster png = LoadImageFile(dir_.file("tn_logo.png"), iftPng, keep);
  ASSERT_EQ(png.width, 100);
  ASSERT_EQ(png.alpha.size(), 100u * 75u);
  EXPECT_EQ(png.alpha[10 * 100 + 10], 0);
  // Half opacity is 0.5 * 255 = 127.5, so 128 is expected within 2.
  EXPECT_NEAR(png.alpha[10 * 100 + 80], 128, 2);
  EXPECT_TRUE(test::Near(png.at(80, 10), kBlue, 2));
  // Right at the edge: no red fringe from the transparent half.
  EXPECT_LT(png.at(51, 10).r, 10);
  // ImageMagick sees the transparency too.
  EXPECT_EQ(test::CommandOutput("identify -format '%A' '" + dir_.file("tn_logo.png") + "'"),
            "True");

  conv_.OutputFormat = kOutputJpeg;
  ASSERT_EQ(conv_.ConvertFile(src, 0), dir_.file("tn_logo.jpg"));
  TRaster jpg = ReadPicture(dir_.file("tn_logo.jpg"));
  // In the JPEG the transparent half becomes pure white, and half-transparent blue over white
  // gives (128, 128, 255).
  EXPECT_TRUE(test::Near(jpg.at(10, 10), {255, 255, 255}, 4));
  EXPECT_TRUE(test::Near(jpg.at(80, 10), {128, 128, 255}, 6));
}

}  // namespace
}  // namespace pictavo
