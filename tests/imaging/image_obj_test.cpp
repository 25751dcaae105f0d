// Build-time image objects: convert, copy or use in place, then measure.
#include "imaging/image_obj.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <map>
#include <memory>

#include "imaging_fixture.h"
#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::DetailRaster;
using test::HalvesRaster;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;
using test::WritePicture;

// The fixture builds the picture and thumbnail converters the way a build does, into an album
// folder. Its error handler is attached only after SetupBuildConverters has run, and Src and Img
// build paths in the source and image folders.
class ImageObjTest : public ::testing::Test {
 protected:
  ImageObjTest() {
    std::filesystem::create_directories(dir_.file("src"));
    std::filesystem::create_directories(dir_.file("album"));
    setup_ = SetupBuildConverters(options_, album_, dir_.file("album"), picture_, thumbnail_);
    picture_.OnError =
        thumbnail_.OnError = [this](const std::string& m, bool&) { errors_.push_back(m); };
  }
  std::string Src(const std::string& name) { return dir_.file("src/" + name); }
  std::string Img(const std::string& name) { return dir_.file("album/images/" + name); }

  TTempDir dir_;
  TBuildImageOptions options_;
  TAlbumImageOptions album_;
  TJwImageConv picture_, thumbnail_;
  TBuildImageSetup setup_;
  std::vector<std::string> errors_;
};

TEST_F(ImageObjTest, ConverterSetUpOfABuild) {
  // By default the image folder is album/images/, with a trailing separator, and it is created
  // during setup.
  EXPECT_EQ(setup_.image_folder, dir_.file("album/images/"));
  EXPECT_TRUE(std::filesystem::is_directory(setup_.image_folder));
  EXPECT_EQ(picture_.ResizeMode, scReduce);
  EXPECT_EQ(picture_.MaxWidth, 650);
  EXPECT_EQ(picture_.MaxHeight, 450);
  EXPECT_EQ(picture_.OutputFormat, kOutputJpeg);
  EXPECT_EQ(thumbnail_.SubName, "tn_");
  EXPECT_EQ(thumbnail_.ResizeMode, scBestFit);
  EXPECT_EQ(thumbnail_.MaxWidth, 150);
  // While copying, the thumbnail converter overwrites whatever the image folder already holds.
  EXPECT_TRUE(thumbnail_.Overwrite);  // images are copied
  EXPECT_EQ(thumbnail_.DestFolder(), setup_.image_folder);
  EXPECT_FALSE(setup_.picture_switches.force);

  TAlbumImageOptions album;
  // A size with no height gives 200x200. The unparsable "abc" leaves the picture at 600x600, and
  // the prefix and quality text are applied as given.
  album.thumbmaxsize = "200x";
  album.imagemaxsize = "abc";
  album.imagequality = "70";
  album.thumbprefix = "small_";
  TBuildImageOptions no_copy;
  no_copy.CopyImages = false;
  TJwImageConv p, t;
  TBuildImageSetup s = SetupBuildConverters(no_copy, album, dir_.file("album"), p, t);
  EXPECT_EQ(t.MaxWidth, 200);
  EXPECT_EQ(t.MaxHeight, 200);
  EXPECT_EQ(p.MaxWidth, 600);
  EXPECT_EQ(p.MaxHeight, 600);
  EXPECT_EQ(p.JpgQuality(), 70);
  EXPECT_EQ(t.SubName, "small_");
  EXPECT_TRUE(t.Overwrite);  // thumbmaxsize given
  EXPECT_TRUE(s.picture_switches.force);
  // With copying off the picture converter has no destination folder, so outputs land beside their
  // sources.
  EXPECT_EQ(p.DestFolder(), "");

  int w, h;
  // The separator is accepted in either case. A missing width takes the default passed in, so
  // "x90" with 150 gives 150x90.
  ParseSizeOption("320X240", 150, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ParseSizeOption("x90", 150, w, h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 90);
}

TEST_F(ImageObjTest, PicturesThatShareANameGetDistinctProducts) {
  struct TCase {
    const char* what;
    bool copy;
    std::vector<std::string> sources;  // below /pics/, in album order
    std::map<std::string, std::string> named;
    // The default member initializer means only the last case needs to give a prefix.
    std::string thumb_prefix = "tn_";
  };
  const std::vector<TCase> cases = {
      {"one name in three subfolders",
       true,
       {"a/x.jpg", "b/x.jpg", "c/x.jpg"},
       {{"b/x.jpg", "b/x_2.jpg"}, {"c/x.jpg", "c/x_3.jpg"}}},
      {"one stem, two extensions", true, {"x.jpg", "x.png"}, {{"x.png", "x_2.png"}}},
      {"a later picture really named x_2 keeps its name",
       true,
       {"a/x.jpg", "b/x.jpg", "c/x_2.jpg"},
       {{"b/x.jpg", "b/x_3.jpg"}}},
      {"names that differ in case only", true, {"a/X.jpg", "b/x.JPG"}, {{"b/x.JPG", "b/x_2.JPG"}}},
      {"a picture named like another's thumbnail",
       true,
       {"x.jpg", "tn_x.jpg"},
       {{"tn_x.jpg", "tn_x_2.jpg"}}},
      {"one picture listed twice", true, {"a/x.jpg", "a/x.jpg"}, {}},
      {"without copying other folders do not collide", false, {"a/x.jpg", "b/x.jpg"}, {}},
      {"without copying the PNG's copy would replace the picture x.jpg",
       false,
       {"b/x.png", "b/x.jpg"},
       {{"b/x.png", "b/x_2.png"}}},
      {"a thumbnail name without the picture's name cannot be told apart",
       true,
       {"a/x.jpg", "b/y.jpg"},
       {},
       "thumb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TJwImageConv picture = picture_, thumbnail = thumbnail_;
    thumbnail.SubName = c.thumb_prefix;
    TImageSwitches picture_switches = setup_.picture_switches;
    TImageSwitches thumbnail_switches = setup_.thumbnail_switches;
    // Both switch sets follow the case's copy flag. Without copying, the folders are cleared so
    // products are named beside each source.
    picture_switches.copy = thumbnail_switches.copy = c.copy;
    if (!c.copy) {
      picture.SetDestFolder("");
      thumbnail.SetDestFolder("");
    }
    std::vector<std::string> sources;
    for (const std::string& s : c.sources) sources.push_back("/pics/" + s);
    const TDestinationNames names =
        AssignDestinationNames(sources, picture, picture_switches, thumbnail, thumbnail_switches);
    std::map<std::string, std::string> got;
    // substr(6) strips the leading "/pics/" from both paths. Only sources that were renamed appear
    // in the map, so cases with {} expect no renames.
    for (const auto& [source, named] : names) got[source.substr(6)] = named.substr(6);
    EXPECT_EQ(got, c.named);
  }
}

// Copied into the image folder under the name the build gave it: both
// pictures named x are in the album.
TEST_F(ImageObjTest, PictureNamedApartIsCopiedUnderItsOwnName) {
  WritePicture(Src("a/x.jpg"), DetailRaster(400, 300));
  WritePicture(Src("b/x.jpg"), DetailRaster(300, 400));
  const std::vector<std::string> sources = {Src("a/x.jpg"), Src("b/x.jpg")};
  // The shared name table is built once for the whole list and handed to both converters, so each
  // TImageObj takes the name assigned to its source.
  auto names = std::make_shared<const TDestinationNames>(AssignDestinationNames(
      sources, picture_, setup_.picture_switches, thumbnail_, setup_.thumbnail_switches));
  picture_.DestinationNames = thumbnail_.DestinationNames = names;
  for (const std::string& source : sources) {
    TImageObj picture(source, picture_, setup_.picture_switches);
    TImageObj thumbnail(source, thumbnail_, setup_.thumbnail_switches);
    const bool second = source == sources[1];
    EXPECT_FALSE(picture.Converted());  // small enough: copied as it is
    EXPECT_EQ(picture.ImagePath(), Img(second ? "x_2.jpg" : "x.jpg"));
    EXPECT_EQ(ReadFile(picture.ImagePath()), ReadFile(source));
    EXPECT_EQ(thumbnail.ImagePath(), Img(second ? "tn_x_2.jpg" : "tn_x.jpg"));
    // The second source is 300x400, so a thumbnail made from it, rather than from the first x.jpg,
    // is taller than it is wide.
    EXPECT_EQ(thumbnail.Height() > thumbnail.Width(), second);  // made from its own picture
  }
}

TEST_F(ImageObjTest, LargeJpegIsConvertedSmallOneCopiedUnchanged) {
  WritePicture(Src("big.jpg"), DetailRaster(640, 480));
  WritePicture(Src("fits.jpg"), DetailRaster(600, 400));
  TImageObj big(Src("big.jpg"), picture_, setup_.picture_switches);
  EXPECT_EQ(big.ImagePath(), Img("big.jpg"));
  // 640x480 under the 650x450 reduce limit scales by 450/480, which gives 600x450.
  EXPECT_EQ(big.Width(), 600);
  EXPECT_EQ(big.Height(), 450);
  EXPECT_TRUE(big.Converted());
  EXPECT_EQ(big.FileSize(), static_cast<int64_t>(ReadFile(Img("big.jpg")).size()));

  // 600x400 already fits 650x450, so the source is copied byte for byte and not re-encoded.
  TImageObj fits(Src("fits.jpg"), picture_, setup_.picture_switches);
  EXPECT_EQ(fits.ImagePath(), Img("fits.jpg"));
  EXPECT_FALSE(fits.Converted());
  EXPECT_EQ(ReadFile(Img("fits.jpg")), ReadFile(Src("fits.jpg")));
  EXPECT_EQ(fits.Width(), 600);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ImageObjTest, PngBecomesJpegAndGifIsOnlyCopied) {
  WritePicture(Src("shot.png"), DetailRaster(300, 200));
  // The GIF is larger than the limit but is copied unchanged and keeps its extension and its
  // 900-wide size.
  WritePicture(Src("anim.gif"), DetailRaster(900, 700));
  TImageObj png(Src("shot.png"), picture_, setup_.picture_switches);
  EXPECT_EQ(png.ImagePath(), Img("shot.jpg"));
  EXPECT_EQ(png.Width(), 300);
  TImageObj gif(Src("anim.gif"), picture_, setup_.picture_switches);
  EXPECT_EQ(gif.ImagePath(), Img("anim.gif"));
  EXPECT_EQ(ReadFile(Img("anim.gif")), ReadFile(Src("anim.gif")));
  EXPECT_EQ(gif.Width(), 900);

  // Without copying, the JPEG goes next to the source.
  TBuildImageOptions no_copy;
  no_copy.CopyImages = false;
  TJwImageConv p, t;
  TBuildImageSetup s = SetupBuildConverters(no_copy, {}, dir_.file("album"), p, t);
  TImageObj beside(Src("shot.png"), p, s.picture_switches);
  EXPECT_EQ(beside.ImagePath(), Src("shot.jpg"));
  TImageObj gif_here(Src("anim.gif"), p, s.picture_switches);
  EXPECT_EQ(gif_here.ImagePath(), Src("anim.gif"));
}

TEST_F(ImageObjTest, ThumbnailsReusedOrPreparedBesideTheSource) {
  WritePicture(Src("beach.jpg"), DetailRaster(900, 600));
  // Overwrite off: an existing thumbnail in the image folder, made after
  // the picture and of the size these settings make, is kept.
  WritePicture(Img("tn_beach.jpg"), DetailRaster(150, 100));
  std::string before = ReadFile(Img("tn_beach.jpg"));
  TImageSwitches keep = setup_.thumbnail_switches;
  keep.overwrite = false;
  TImageObj reused(Src("beach.jpg"), thumbnail_, keep);
  EXPECT_EQ(reused.ImagePath(), Img("tn_beach.jpg"));
  EXPECT_EQ(ReadFile(Img("tn_beach.jpg")), before);
  EXPECT_EQ(reused.Width(), 150);

  // A thumbnail prepared earlier next to the picture that already fits is
  // used instead of a new one.
  TBuildImageOptions no_copy;
  no_copy.CopyImages = false;
  TJwImageConv p, t;
  TBuildImageSetup s = SetupBuildConverters(no_copy, {}, dir_.file("album"), p, t);
  // With copying off the thumbnail lives beside the source, and a matching file there counts as
  // already converted.
  WritePicture(Src("tn_beach.jpg"), DetailRaster(150, 100));
  std::string prepared = ReadFile(Src("tn_beach.jpg"));
  TImageObj used(Src("beach.jpg"), t, s.thumbnail_switches);
  EXPECT_EQ(used.ImagePath(), Src("tn_beach.jpg"));
  EXPECT_FALSE(used.Converted());
  EXPECT_EQ(ReadFile(Src("tn_beach.jpg")), prepared);
  EXPECT_EQ(used.Width(), 150);
  EXPECT_EQ(used.Height(), 100);
}

// With copying off the thumbnail lives beside the picture, and a file of
// that name may be left from another picture or another size: it is reused
// only when it is newer than the picture and of the size these settings make.
TEST_F(ImageObjTest, StaleThumbnailBesideThePictureIsMadeAgain) {
  struct TCase {
    const char* what;
    int old_w, old_h;  // the thumbnail found beside the picture
    bool older;        // it is older than the picture
    const char* size;  // thumbmaxsize, "" for the default 150
    bool reused;
  };
  const TCase cases[] = {
      {"FreshThumbnailOfTheSameSizeIsReused", 150, 100, false, "", true},
      {"ThumbnailOfAnotherSizeIsMadeAgain", 120, 80, false, "", false},
      {"ThumbnailOlderThanThePictureIsMadeAgain", 150, 100, true, "", false},
      {"ThumbnailOfTheOldSizeSettingIsMadeAgain", 150, 100, false, "200", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string pic = dir.file("beach.jpg");
    const std::string tn = dir.file("tn_beach.jpg");
    WritePicture(pic, DetailRaster(900, 600));
    WritePicture(tn, DetailRaster(c.old_w, c.old_h));
    // Moving the thumbnail's time back makes it older than the picture, which rules out reuse.
    if (c.older) {
      // The picture was edited after its thumbnail was made.
      ASSERT_EQ(test::RunCommand("touch -d '2001-01-01' '" + tn + "'"), 0);
    }
    const std::string before = ReadFile(tn);
    TBuildImageOptions no_copy;
    no_copy.CopyImages = false;
    TAlbumImageOptions album;
    // An empty size leaves thumbmaxsize unset, so the default of 150 applies.
    if (*c.size) album.thumbmaxsize = c.size;
    TJwImageConv p, t;
    TBuildImageSetup s = SetupBuildConverters(no_copy, album, dir.file("album"), p, t);
    TImageObj obj(pic, t, s.thumbnail_switches);
    EXPECT_EQ(obj.ImagePath(), tn);
    EXPECT_EQ(obj.Converted(), !c.reused);
    EXPECT_EQ(ReadFile(tn) == before, c.reused);
    // From 900x600 a side of 150 gives 150x100 and 200 gives 200x133, which is what side * 2 / 3
    // works out to in integers.
    const int side = *c.size ? 200 : 150;
    EXPECT_EQ(obj.Width(), side);
    EXPECT_EQ(obj.Height(), side * 2 / 3);
  }
}

TEST_F(ImageObjTest, JpegThatNeedsTurningIsNeverUsedAsItStands) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  // Small enough to fit, but stored sideways.
  WritePicture(Src("phone.jpg"), HalvesRaster(400, 300, {255, 0, 0}, {0, 0, 255}));
  test::SetExif(Src("phone.jpg"), "-Orientation#=6");
  // 400x300 fits the limit, yet orientation 6 forces a conversion, which turns the output into
  // 300x400.
  TImageObj obj(Src("phone.jpg"), picture_, setup_.picture_switches);
  EXPECT_TRUE(obj.Converted());
  EXPECT_EQ(obj.ImagePath(), Img("phone.jpg"));
  EXPECT_EQ(obj.Width(), 300);
  EXPECT_EQ(obj.Height(), 400);
  TRaster out = test::ReadPicture(Img("phone.jpg"));
  EXPECT_EQ(out.width, 300);
  EXPECT_TRUE(test::Near(out.at(150, 10), {255, 0, 0}));
}

TEST_F(ImageObjTest, TheBuildNeverWritesOverItsSource) {
  WritePicture(Src("huge.jpg"), DetailRaster(1300, 900));
  std::string original = ReadFile(Src("huge.jpg"));
  TBuildImageOptions no_copy;
  no_copy.CopyImages = false;
  TJwImageConv p, t;
  TBuildImageSetup s = SetupBuildConverters(no_copy, {}, dir_.file("album"), p, t);
  // 1300x900 exceeds the limit, but with copying off the destination would be the source itself.
  // The object keeps the source path, the source bytes and its full width.
  TImageObj obj(Src("huge.jpg"), p, s.picture_switches);
  EXPECT_EQ(obj.ImagePath(), Src("huge.jpg"));
  EXPECT_EQ(ReadFile(Src("huge.jpg")), original);
  EXPECT_EQ(obj.Width(), 1300);
}

TEST_F(ImageObjTest, MissingSourceAndFailedConversionFallBack) {
  TImageObj missing(Src("gone.jpg"), picture_, setup_.picture_switches);
  EXPECT_EQ(missing.ImagePath(), Src("gone.jpg"));
  // A missing source falls back to its own path, with width 0 and file size -1.
  EXPECT_EQ(missing.Width(), 0);
  EXPECT_EQ(missing.FileSize(), -1);

  WriteFile(Src("broken.png"), "not a png at all, just text");
  TImageObj broken(Src("broken.png"), picture_, setup_.picture_switches);
  EXPECT_EQ(broken.ImagePath(), Src("broken.png"));
  ASSERT_EQ(errors_.size(), 1u);
  // The build's wording folds corruption and unsupported format into one message, and exactly one
  // report is raised.
  EXPECT_EQ(errors_[0], Src("broken.png") + ": file corrupted or format not supported");
}

TEST_F(ImageObjTest, StatusTextsAndRefresh) {
  test::TScriptedUserInterface ui;
  WritePicture(Src("big.jpg"), DetailRaster(800, 600));
  TImageObj obj(Src("big.jpg"), picture_, setup_.picture_switches, &ui);
  // Passing the interface makes the object report one status before converting and one after.
  ASSERT_EQ(ui.statuses.size(), 2u);
  EXPECT_EQ(ui.statuses[0], "Processing \"big.jpg\" ...");
  EXPECT_EQ(ui.statuses[1], "\"big.jpg\" created");

  WritePicture(Img("big.jpg"), DetailRaster(320, 200));
  // Setting the time 10 seconds past the recorded date lets the test tell whether Refresh re-read
  // the file.
  std::time_t later = obj.FileDate() + 10;
  utimbuf times{later, later};
  utime(Img("big.jpg").c_str(), &times);
  obj.Refresh();
  EXPECT_EQ(obj.Width(), 320);
  EXPECT_EQ(obj.Height(), 200);
  EXPECT_EQ(obj.FileDate(), later);
}

TEST_F(ImageObjTest, PictureAndThumbnailFromOnePair) {
  WritePicture(Src("pair.jpg"), DetailRaster(1600, 1200));
  auto [pic, thumb] = TImageObj::MakePair(Src("pair.jpg"), picture_, setup_.picture_switches,
                                          thumbnail_, setup_.thumbnail_switches);
  EXPECT_EQ(pic->ImagePath(), Img("pair.jpg"));
  EXPECT_EQ(pic->Width(), 600);
  EXPECT_EQ(pic->Height(), 450);
  EXPECT_EQ(thumb->ImagePath(), Img("tn_pair.jpg"));
  EXPECT_EQ(thumb->Width(), 150);
  EXPECT_EQ(thumb->Height(), 112);  // 112.5, ties to even
}

}  // namespace
}  // namespace pictavo
