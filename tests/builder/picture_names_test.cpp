// Pictures that share a name (the same name in two subfolders, or x.jpg beside
// x.png) through a real build: each keeps its own resized copy, thumbnail and
// page, whatever the number of worker threads; and the converters' notices
// and refusals reach the progress log.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "builder/build_album_fixture.h"
#include "imaging/product_manifest.h"
#include "imaging/worker_pool.h"
#include "pictures/image_info.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// The contents page links every picture's own page through its thumbnail;
// every picture page shows its picture.
constexpr char kAlbumTemplate[] =
    "<!--album-options\ntemplatebuild=_Picture.html\n-->\n"
    "<html><body>\n<!--body_start-->\n"
    "<a href=\"{ImageHtmlName}\"><img src=\"{ThumbUrl}\"></a>\n"
    "<!--body_end-->\n</body></html>\n";
constexpr char kPictureTemplate[] =
    "<!--album-options\noutputname={imagename}\n-->\n"
    "<html><body><img src=\"{FileUrl}\"></body></html>\n";

class PictureNamesTest : public BuildAlbumTest {
 protected:
  void SetUp() override {
    BuildAlbumTest::SetUp();
    if (IsSkipped()) return;
    if (!test::HaveProgram("identify")) GTEST_SKIP() << "ImageMagick identify is not installed";
    // Three pictures named x, told apart by their shapes.
    MakeIn("same/a/x.jpg", "800x600");
    MakeIn("same/b/x.jpg", "400x800");
    MakeIn("same/b/x.png", "300x300");
    window_.vclShellTree = dir_.file("same");
    window_.cbxIncludeSubFolders = true;
    window_.cmbFileFilters = "*.jpg;*.png";
    window_.edtMaxImages = "10";
    WriteTemplate("Album.html", kAlbumTemplate);
    WriteTemplate("_Picture.html", kPictureTemplate);
  }

  void MakeIn(const std::string& rel, const std::string& size) {
    ForceFolders(FolderPart(dir_.file(rel)));
    ASSERT_EQ(
        test::RunCommand("convert -size " + size + " gradient:red-blue '" + dir_.file(rel) + "'"),
        0);
  }

  // Width / height of a picture file, to tell which source it was made from.
  double Shape(const std::string& file) {
    const std::string size = Size(file);
    const size_t x = size.find('x');
    if (x == std::string::npos) return 0;
    return std::stod(size.substr(0, x)) / std::stod(size.substr(x + 1));
  }

  // The (page, thumbnail) pairs the contents page links, in order.
  static std::vector<std::pair<std::string, std::string>> Links(const std::string& page) {
    static const std::regex link(R"re(<a href="([^"]+)"><img src="([^"]+)"></a>)re");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
      out.emplace_back((*it)[1], (*it)[2]);
    }
    return out;
  }
};

TEST_F(PictureNamesTest, SameNamedPicturesKeepTheirOwnFilesAndPages) {
  // The shape of the picture each source gives (its resized copy keeps it).
  const std::map<std::string, double> shape_of = {{dir_.file("same/a/x.jpg"), 800.0 / 600},
                                                  {dir_.file("same/b/x.jpg"), 400.0 / 800},
                                                  {dir_.file("same/b/x.png"), 1.0}};
  auto build = [&](const std::string& folder, int threads) {
    SetDefaultWorkerThreads(threads);
    TWindowState state = window_;
    state.edtOutputDir = folder;
    TWindow w(state, folders_, ui_);
    w.state.cmbTemplate = "Album";
    const bool built = w.builder.BuildAlbumCommand();
    SetDefaultWorkerThreads(0);
    EXPECT_TRUE(built) << w.log.Text();
    std::string first;
    for (const TPictureItem& p : w.host.Pictures()) {
      if (p.Included() && first.empty()) first = p.fldFullName;
    }
    return first;
  };
  const std::string first = build("three", 3);
  build("one", 1);

  const std::string album = Album("three/");
  const std::vector<std::pair<std::string, std::string>> links =
      Links(test::ReadFile(album + "index.html"));
  ASSERT_EQ(links.size(), 3u) << test::ReadFile(album + "index.html");
  std::set<std::string> pages, thumbnails;
  std::set<double> shapes;
  for (const auto& [page, thumbnail] : links) {
    SCOPED_TRACE(page + " " + thumbnail);
    pages.insert(page);
    thumbnails.insert(thumbnail);
    // The page shows the picture whose thumbnail links to it.
    static const std::regex shown(R"re(<img src="([^"]+)">)re");
    std::smatch m;
    const std::string text = test::ReadFile(album + page);
    ASSERT_TRUE(std::regex_search(text, m, shown)) << text;
    const std::string picture = m[1];
    ASSERT_EQ(thumbnail, "images/tn_" + NamePart(picture));
    EXPECT_NEAR(Shape(album + picture), Shape(album + thumbnail), 0.02);
    shapes.insert(std::round(Shape(album + picture) * 100) / 100);
  }
  EXPECT_EQ(pages.size(), 3u);
  EXPECT_EQ(thumbnails.size(), 3u);
  EXPECT_EQ(shapes.size(), 3u) << "a picture is shown twice and another is lost";

  // The first picture of the album keeps the plain names; the others are
  // numbered (pages as the pages named after pictures are).
  EXPECT_EQ(links.front().first, "x.html");
  EXPECT_EQ(links.front().second, "images/tn_x.jpg");
  EXPECT_NEAR(Shape(album + "images/x.jpg"), shape_of.at(first), 0.02);
  for (const char* name : {"images/x_2.jpg", "images/x_3.jpg", "images/tn_x_3.jpg", "x03.html"}) {
    EXPECT_TRUE(FileExists(album + name)) << name;
  }

  // The same album made by one worker thread: the same names and files.
  EXPECT_EQ(test::ReadFile(Album("one/index.html")), test::ReadFile(album + "index.html"));
  for (const TFolderEntry& entry : ReadFolder(album + "images")) {
    if (entry.name == kProductManifestName) continue;  // the times the files were made
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(test::ReadFile(Album("one/images/" + entry.name)),
              test::ReadFile(album + "images/" + entry.name));
  }
}

TEST_F(PictureNamesTest, WithoutCopyingOnlyNamesInOneFolderAreNumberedAndNoOriginalIsReplaced) {
  window_.cbxCopyImages = false;
  const std::string original = test::ReadFile(dir_.file("same/b/x.jpg"));
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Album";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();

  // Beside their pictures: a and b do not collide; in b the PNG's converted
  // copy would have been x.jpg, the other picture itself.
  EXPECT_EQ(test::ReadFile(dir_.file("same/b/x.jpg")), original);
  for (const char* name :
       {"same/a/tn_x.jpg", "same/b/tn_x.jpg", "same/b/x_2.jpg", "same/b/tn_x_2.jpg"}) {
    EXPECT_TRUE(FileExists(dir_.file(name))) << name;
  }
  EXPECT_FALSE(FileExists(dir_.file("same/a/tn_x_2.jpg")));
  EXPECT_NEAR(Shape(dir_.file("same/b/x_2.jpg")), 1.0, 0.02);
  EXPECT_NEAR(Shape(dir_.file("same/b/tn_x_2.jpg")), 1.0, 0.02);
  EXPECT_NEAR(Shape(dir_.file("same/b/tn_x.jpg")), 0.5, 0.02);
}

TEST_F(PictureNamesTest, OversizedThumbnailsAreClampedAndTheLogSaysSo) {
  // A thin picture: fitted into 60000 x 60000 it would be 60000 wide.
  MakeIn("thin/line.jpg", "4000x10");
  window_.vclShellTree = dir_.file("thin");
  WriteTemplate("Huge.html",
                "<!--album-options\nthumbmaxsize=60000x60000\n-->\n"
                "<!--body_start-->\n<img src=\"{ThumbUrl}\">\n<!--body_end-->\n");
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Huge";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();

  const std::string thumbnail = Album("0001/images/tn_line.jpg");
  ASSERT_TRUE(FileExists(thumbnail));
  // Measured by the album's own header reader (ImageMagick refuses sides
  // this long by its policy).
  TImageInfo info;
  GetImageInfo(thumbnail, info);
  EXPECT_EQ(info.width, kMaxOutputSide);
  EXPECT_NEAR(info.height, 41, 1);  // 10 x 16384 / 4000, rounded either way
  std::vector<std::string> notices;
  for (const std::string& line : w.log.lines()) {
    if (line.find("60000 x 60000") != std::string::npos) notices.push_back(line);
  }
  ASSERT_EQ(notices.size(), 1u) << w.log.Text();
  EXPECT_NE(notices[0].find("(thumbnails)"), std::string::npos) << notices[0];
}

TEST_F(PictureNamesTest, ThumbnailNameLeavingTheAlbumIsRefusedInTheLog) {
  // A renaming pattern that climbs out of the image folder and the album.
  WriteTemplate("Escape.html",
                "<!--album-options\nthumbprefix=a/../../../escape\n-->\n"
                "<!--body_start-->\n<img src=\"{ThumbUrl}\">\n<!--body_end-->\n");
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Escape";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();

  EXPECT_TRUE(LogHas(w.log,
                     "Error: The destination name \"a/../../../escape.jpg\" would leave "
                     "the destination folder; nothing written"))
      << w.log.Text();
  EXPECT_FALSE(FileExists(folders_.AlbumsFolder + "/escape.jpg"));
  EXPECT_FALSE(FileExists(Album("0001/escape.jpg")));
}

}  // namespace
}  // namespace pictavo
