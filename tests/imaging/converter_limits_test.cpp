// The converter against hostile input: sizes that would exhaust memory,
// pictures over the decoder's limit, names that would leave the destination
// folder, and FIFOs named like pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include "imaging/image_conv.h"
#include "imaging/thumbnails.h"
#include "imaging_fixture.h"
#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::DetailRaster;
using test::ReadFile;
using test::ReadPicture;
using test::TTempDir;
using test::WritePicture;

// A JPEG of one flat colour written by libjpeg row by row, so that a
// panorama of any size costs one row of memory and a small file.
void WriteFlatJpeg(const std::string& path, int width, int height, TRgb colour) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = colour.r;
    row[x * 3 + 1] = colour.g;
    row[x * 3 + 2] = colour.b;
  }
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

class ConverterLimitsTest : public ::testing::Test {
 protected:
  ConverterLimitsTest() {
    conv_.OnError = [this](const std::string& message, bool&) { errors_.push_back(message); };
    conv_.OnNotice = [this](const std::string& text) { notices_.push_back(text); };
  }
  TTempDir dir_;
  TJwImageConv conv_;
  std::vector<std::string> errors_;
  std::vector<std::string> notices_;
};

// A template asking for thumbmaxsize=60000x60000 (or a setting as large)
// must not make the process allocate gigabytes: the output is clamped to
// the limits, whatever the resize mode, and the clamp is noticed once.
TEST_F(ConverterLimitsTest, HugeSizeRequestIsClampedNeverAllocated) {
  struct TCase {
    TResizeMode mode;
    int max_w, max_h;
    int src_w, src_h;
    double rotate;
  };
  const TCase cases[] = {
      {scIncrease, 60000, 60000, 100, 50, 0}, {scFill, 60000, 60000, 100, 50, 0},
      {scBestFit, 60000, 0, 100, 100, 0},     {scIncrease, 60000, 60000, 300, 200, 45},
      {scFill, 20000, 5, 10, 10, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.max_w << "x" << c.max_h);
    TJwImageConv conv;
    conv.ResizeMode = c.mode;
    conv.MaxWidth = c.max_w;
    conv.MaxHeight = c.max_h;
    conv.SetImageRotate(c.rotate);
    int w = 0, h = 0;
    conv.OutputSize(c.src_w, c.src_h, w, h);
    EXPECT_GT(w, 0);
    EXPECT_LE(w, kMaxOutputSide);
    EXPECT_LE(h, kMaxOutputSide);
    EXPECT_LE(int64_t{w} * h, kMaxOutputPixels);
    EXPECT_NE(conv.SizeLimitNotice().find("16384"), std::string::npos);
  }
  // Within the limits nothing changes and nothing is noticed.
  TJwImageConv normal;
  normal.MaxWidth = normal.MaxHeight = 150;
  EXPECT_EQ(normal.SizeLimitNotice(), "");

  // A real conversion with lowered limits: the picture keeps its aspect ratio
  // within them, and the notice comes once for the whole batch.
  WritePicture(dir_.file("a.png"), DetailRaster(100, 50));
  WritePicture(dir_.file("b.png"), DetailRaster(100, 50));
  conv_.SubName = "big_";
  conv_.ResizeMode = scIncrease;
  conv_.MaxWidth = conv_.MaxHeight = 60000;
  conv_.MaxOutputSide = 400;
  conv_.MaxOutputPixels = 400 * 150;
  for (const char* name : {"a.png", "b.png"}) {
    std::string made = conv_.ConvertFile(dir_.file(name), 0);
    ASSERT_FALSE(made.empty()) << (errors_.empty() ? "" : errors_[0]);
    TRaster out = ReadPicture(made);
    EXPECT_LE(out.width, 400);
    EXPECT_LE(int64_t{out.width} * out.height, 400 * 150);
    EXPECT_NEAR(out.width, 2 * out.height, 1);
  }
  EXPECT_EQ(notices_.size(), 1u);
}

// A 12000 x 9000 panorama is over the decoder's 100 megapixels: its thumbnail
// is decoded at a reduced DCT scale; an output that needs the full size says
// "too large" with the size, not "file corrupted".
TEST_F(ConverterLimitsTest, PanoramaOverTheDecoderLimitMakesItsThumbnail) {
  const std::string pano = dir_.file("pano.jpg");
  WriteFlatJpeg(pano, 12000, 9000, {40, 90, 160});
  ASSERT_LT(FileSize(pano), 4 << 20);
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  ASSERT_EQ(conv_.ConvertFile(pano, 0), dir_.file("tn_pano.jpg"))
      << testing::PrintToString(errors_);
  TRaster thumb = ReadPicture(dir_.file("tn_pano.jpg"));
  EXPECT_EQ(thumb.width, 150);
  EXPECT_EQ(thumb.height, 112);  // 112.5, the tie going to the even size
  EXPECT_TRUE(test::Near(thumb.at(75, 56), {40, 90, 160}, 6));

  // A copy at 6000 x 4500 still fits a half-scale decode.
  conv_.SubName = "half_";
  conv_.MaxWidth = 6000;
  conv_.MaxHeight = 4500;
  EXPECT_EQ(conv_.ConvertFile(pano, 0), dir_.file("half_pano.jpg"));

  // No resize: the full picture would be needed.
  errors_.clear();
  conv_.SubName = "full_";
  conv_.ResizeMode = scNone;
  EXPECT_EQ(conv_.ConvertFile(pano, 0), "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], pano + ": picture too large (12000 x 9000 pixels)");
  EXPECT_FALSE(FileExists(dir_.file("full_pano.jpg")));
}

// A thumbnail prefix or name pattern with "/" or ".." would write outside
// the destination folder: refused with a clear report, nothing written.
TEST_F(ConverterLimitsTest, NameThatWouldLeaveTheFolderIsRefused) {
  const std::string pics = dir_.file("a/b/pictures");
  WritePicture(pics + "/beach.jpg", DetailRaster(300, 200));
  struct TCase {
    const char* attack;
    TAddSubName mode;
    const char* sub_name;
  };
  const TCase cases[] = {
      {"PrefixClimbsOutOfTheFolder", adAutoDetect, "./../../x"},
      {"PrefixWithSlashWritesIntoAnotherFolder", adPrefix, "../tn_"},
      {"SuffixClimbsOut", adSuffix, "_/../../../evil"},
      {"RenameIntoTheParentFolder", adRename, "../x"},
      {"RenameToAbsolutePath", adRename, "/tmp/pictavo-owned"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    errors_.clear();
    conv_.AddSubName = c.mode;
    conv_.SubName = c.sub_name;
    conv_.MaxWidth = conv_.MaxHeight = 150;
    EXPECT_EQ(conv_.ConvertFile(pics + "/beach.jpg", 0), "");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("would leave the destination folder"), std::string::npos)
        << errors_[0];
  }
  // Only the picture itself is in the whole tree.
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (e.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(std::filesystem::exists("/tmp/pictavo-owned.jpg"));
}

// A FIFO named like a picture would block the batch for ever; a link to
// /dev/zero would never end. Both are skipped with a reason, at once.
TEST_F(ConverterLimitsTest, SpecialFilesNamedLikePicturesAreSkipped) {
  WritePicture(dir_.file("real.jpg"), DetailRaster(300, 200));
  ASSERT_EQ(::mkfifo(dir_.file("fifo.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir_.file("zero.jpg").c_str()), 0);
  EXPECT_EQ(ListThumbnailFiles(dir_.path(), 0), std::vector<std::string>{"real.jpg"});
  conv_.SubName = "tn_";
  conv_.MaxWidth = conv_.MaxHeight = 150;
  for (const char* name : {"fifo.jpg", "zero.jpg"}) {
    SCOPED_TRACE(name);
    errors_.clear();
    EXPECT_EQ(conv_.ConvertFile(dir_.file(name), 0), "");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], dir_.file(name) + kNotRegularFile);
    EXPECT_THROW(conv_.RenderPreview(dir_.file(name)), EPictavo);
  }
  EXPECT_EQ(conv_.ConvertFile(dir_.file("real.jpg"), 0), dir_.file("tn_real.jpg"));
}

}  // namespace
}  // namespace pictavo
