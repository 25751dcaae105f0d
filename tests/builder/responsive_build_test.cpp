// Real builds of real pictures (ImageMagick) with responsive copies on: the
// widths and WebP copies in the image folder, the <picture> markup of the
// pages (checked by tidy), and a second build that makes nothing again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "builder/build_album_fixture.h"
#include "imaging/product_manifest.h"
#include "imaging/webp_codec.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

constexpr char kResponsiveTemplate[] =
    "<!--album-options\n"
    "responsiveimages=yes\n"
    "imagemaxsize=1600x1200\n"
    "-->\n"
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<p>{ImagePicture}</p>\n"
    "<p><img src=\"{ThumbUrl}\" srcset=\"{ThumbSrcSet}\" alt=\"\"></p>\n"
    "<!--body_end-->\n"
    "</body></html>\n";

class ResponsiveBuildTest : public BuildAlbumTest {
 protected:
  void SetUp() override {
    BuildAlbumTest::SetUp();
    if (IsSkipped()) return;
    // Beside the three 800 x 600 pictures, a large one.
    ASSERT_EQ(test::RunCommand("convert -size 2000x1500 plasma:fractal -seed 5 '" +
                               dir_.file("pics/valley.jpg") + "'"),
              0);
    window_.edtOutputDir = "holiday";
    WriteTemplate("Responsive.html", kResponsiveTemplate);
  }

  bool Build() {
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Responsive";
    const bool ok = w.builder.BuildAlbumCommand();
    EXPECT_TRUE(ok) << w.log.Text() << ::testing::PrintToString(ui_.errors);
    pages_ = w.builder.WrittenPages;
    return ok;
  }

  std::string Images() const { return Album("holiday/images/"); }

  // Every product in the image folder with the state of its file.
  std::map<std::string, std::string> Products() const {
    std::map<std::string, std::string> out;
    for (const TFolderEntry& e : ReadFolder(Images())) {
      if (e.name == kProductManifestName) continue;
      struct stat st {};
      if (stat((Images() + e.name).c_str(), &st) != 0) continue;
      out[e.name] = std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
  }

  std::vector<std::string> pages_;
};

TEST_F(ResponsiveBuildTest, CopiesInEveryWidthWebpBesideAndValidPictureMarkup) {
  ASSERT_TRUE(Build());
  const auto products = Products();
  // Display copies: 800 wide for the three small pictures (as they are),
  // 1600 for the 2000 pixels wide valley. No copy is wider than its display
  // copy, which stands for its own width in both formats.
  const std::map<std::string, int> display_width = {
      {"beach", 800}, {"dunes", 800}, {"sunset", 800}, {"valley", 1600}};
  const std::map<std::string, std::vector<int>> widths = {{"beach", {640, 800}},
                                                          {"dunes", {640, 800}},
                                                          {"sunset", {640, 800}},
                                                          {"valley", {640, 1280, 1600}}};
  for (const auto& [name, list] : widths) {
    for (int w : list) {
      const std::string stem = name + "-" + std::to_string(w);
      const bool display = w == display_width.at(name);
      const std::string jpeg = display ? name + ".jpg" : stem + ".jpg";
      ASSERT_TRUE(products.count(jpeg)) << stem;
      EXPECT_EQ(products.count(stem + ".jpg") != 0, !display) << stem;
      EXPECT_EQ(products.count(stem + ".webp") != 0, !display) << stem;
      const std::string size = Size(Images() + jpeg);
      EXPECT_EQ(size.substr(0, size.find('x')), std::to_string(w)) << stem;
      if (display) continue;
      const std::string webp = test::ReadFile(Images() + stem + ".webp");
      const TRaster decoded =
          DecodeWebp({reinterpret_cast<const uint8_t*>(webp.data()), webp.size()});
      EXPECT_EQ(decoded.width, w) << stem;
    }
    // The double-size thumbnail.
    EXPECT_TRUE(products.count("tn_" + name + "@2x.jpg")) << name;
  }
  for (const char* wider : {"valley-1920.jpg", "valley-1920.webp", "valley-2000.jpg"})
    EXPECT_FALSE(products.count(wider)) << wider;  // never wider than the display copy

  ASSERT_FALSE(pages_.empty());
  bool saw_source = false;
  for (const std::string& page : pages_) {
    const std::string text = test::ReadFile(page);
    if (text.find("<source type=\"image/webp\"") != std::string::npos) saw_source = true;
    EXPECT_EQ(text.find("<picture><img"), std::string::npos) << page;  // all have copies
    if (!test::HaveProgram("tidy")) continue;
    int status = 0;
    const std::string report = test::CommandOutput("tidy -q -e '" + page + "' 2>&1", &status);
    // 0: clean, 1: warnings only, 2: errors.
    EXPECT_LT(status, 2) << page << "\n" << report;
    EXPECT_EQ(report.find("Error:"), std::string::npos) << report;
  }
  EXPECT_TRUE(saw_source);
}

TEST_F(ResponsiveBuildTest, ASecondBuildMakesNothingAgain) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  std::map<std::string, std::string> pages;
  for (const std::string& page : pages_) pages[page] = test::ReadFile(page);
  ASSERT_TRUE(Build());
  EXPECT_EQ(Products(), first);
  for (const auto& [page, text] : pages) EXPECT_EQ(test::ReadFile(page), text) << page;
}

TEST_F(ResponsiveBuildTest, TheAlbumOptionCanTurnTheProgramOptionOff) {
  window_.cbxResponsiveImages = true;
  std::string text = kResponsiveTemplate;
  text.replace(text.find("responsiveimages=yes"), 20, "responsiveimages=no");
  WriteTemplate("Responsive.html", text);
  ASSERT_TRUE(Build());
  for (const auto& [name, state] : Products()) {
    EXPECT_EQ(name.find('-'), std::string::npos) << name;
    EXPECT_EQ(name.find("@2x"), std::string::npos) << name;
  }
  ASSERT_FALSE(pages_.empty());
  EXPECT_NE(test::ReadFile(pages_.front()).find("<picture><img src="), std::string::npos);
}

}  // namespace
}  // namespace pictavo
