// A picture and its thumbnail made from one decoding of the source: the
// output that is made first reads the decoded picture without a copy of it
// where its chain starts by resampling. Each output must be the same bytes
// whichever of the two is made first (the one made last gets the decoded
// picture itself) and however many worker threads resample.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/image_conv.h"
#include "imaging/worker_pool.h"
#include "imaging_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::DetailRaster;
using test::ReadFile;
using test::SetExif;
using test::TTempDir;
using test::WritePicture;

struct TPairCase {
  const char* name;
  const char* source;  // file name in the case's folder
  // How the picture converter differs from a plain 800 x 600 reduction.
  int brightness = 0, contrast = 0, sharpness = 0;
  double rotate = 0;
  bool enlarge = false;  // best fit into 1200 x 900: enlarges the source
  bool png_out = false;  // PNG output (a transparent source keeps its alpha)
  int max_side = 800;    // the box is max_side x max_side * 3 / 4
};

class OutputPairTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDefaultWorkerThreads(0); }

  // Converters of the case with their products in folder `out`.
  std::pair<TJwImageConv, TJwImageConv> Converters(const TPairCase& c, const std::string& out) {
    ForceFolders(out);
    TJwImageConv picture, thumbnail;
    for (TJwImageConv* conv : {&picture, &thumbnail}) {
      conv->OnError = [this](const std::string& message, bool&) { errors_.push_back(message); };
      conv->SetDestFolder(IncludeTrailingSlash(out));
      conv->SetJpgQuality(80);
      conv->SmartResample = true;
    }
    picture.OutputFormat = c.png_out ? iftPng : kOutputJpeg;
    picture.ResizeMode = c.enlarge ? scBestFit : scReduce;
    picture.MaxWidth = c.enlarge ? 1200 : c.max_side;
    picture.MaxHeight = c.enlarge ? 900 : c.max_side * 3 / 4;
    picture.SetImageBrightness(c.brightness);
    picture.SetImageContrast(c.contrast);
    picture.SetImageSharpness(c.sharpness);
    picture.SetImageRotate(c.rotate);
    thumbnail.OutputFormat = kOutputJpeg;
    thumbnail.SubName = "tn_";
    thumbnail.ResizeMode = scBestFit;
    thumbnail.MaxWidth = 160;
    thumbnail.MaxHeight = 120;
    return {picture, thumbnail};
  }

  TTempDir dir_;
  std::vector<std::string> errors_;
};

TEST_F(OutputPairTest, EachOutputIsTheSameWhicheverIsMadeFirst) {
  const std::string src = dir_.file("src");
  ForceFolders(src);
  // A large detailed JPEG (Lanczos3), a small one (Mitchell), one that a
  // camera stored turned, a transparent PNG, a picture already in its box.
  WritePicture(src + "/big.jpg", DetailRaster(1700, 1300), "-quality 97 +noise Gaussian");
  WritePicture(src + "/small.jpg", DetailRaster(640, 480));
  WritePicture(src + "/turned.jpg", DetailRaster(1200, 900), "-quality 95 +noise Gaussian");
  SetExif(src + "/turned.jpg", "-Orientation#=6");
  ASSERT_EQ(test::RunCommand("convert -size 900x700 xc:'rgba(255,0,0,0)' -fill "
                             "'rgba(0,0,255,0.5)' -draw 'rectangle 300,0 899,699' 'PNG32:" +
                             src + "/logo.png'"),
            0);
  WritePicture(src + "/boxed.jpg", DetailRaster(800, 600));

  const TPairCase cases[] = {
      {"plain reduction", "big.jpg"},
      {"small source", "small.jpg", 0, 0, 0, 0, false, false, 400},
      {"turned by EXIF", "turned.jpg"},
      {"brightness and contrast", "big.jpg", 20, -15},
      {"sharpened", "big.jpg", 0, 0, 40},
      {"quarter turn", "big.jpg", 0, 0, 0, 90},
      {"free turn", "big.jpg", 0, 0, 0, 33},
      {"enlarged and turned", "small.jpg", 0, 0, 0, 33, true},
      {"transparent, kept in PNG", "logo.png", 0, 0, 0, 0, false, true},
      {"transparent, onto JPEG", "logo.png"},
      {"already in its box", "boxed.jpg"},
  };
  for (const TPairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = src + "/" + c.source;
    std::vector<std::pair<std::string, std::string>> made;  // picture, thumbnail bytes
    for (int threads : {1, 2}) {
      SetDefaultWorkerThreads(threads);
      for (bool picture_first : {true, false}) {
        const std::string out =
            dir_.file("out/" + std::to_string(threads) + (picture_first ? "p" : "t"));
        auto [picture, thumbnail] = Converters(c, out);
        std::string a, b;
        if (picture_first) {
          std::tie(a, b) = ConvertPair(source, picture, thumbnail);
        } else {
          std::tie(b, a) = ConvertPair(source, thumbnail, picture);
        }
        ASSERT_FALSE(a.empty()) << (errors_.empty() ? "" : errors_.front());
        ASSERT_FALSE(b.empty()) << (errors_.empty() ? "" : errors_.front());
        made.emplace_back(ReadFile(a), ReadFile(b));
      }
    }
    for (size_t i = 1; i < made.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i));
      EXPECT_TRUE(made[i].first == made[0].first) << "the picture differs";
      EXPECT_TRUE(made[i].second == made[0].second) << "the thumbnail differs";
    }
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
}  // namespace pictavo
