// A phone's HEIC picture in the picture folder becomes an upright JPEG (and
// its thumbnail) in the built album, without the location the phone wrote.
#include <gtest/gtest.h>

#include <string>

#include "build_album_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

TEST_F(BuildAlbumTest, HeicPictureIsPublishedAsJpegWithoutLocation) {
  if (!test::HaveProgram("heif-enc") || !test::HaveProgram("exiftool"))
    GTEST_SKIP() << "heif-enc or exiftool missing";
  // heif-enc keeps the EXIF block of the JPEG it reads, GPS included.
  const std::string jpg = dir_.file("camera.jpg");
  ASSERT_EQ(test::RunCommand("convert -size 800x600 gradient:red-blue '" + jpg + "'"), 0);
  ASSERT_EQ(test::RunCommand("exiftool -q -q -overwrite_original -GPSLatitude=48.8584 "
                             "-GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E '" +
                             jpg + "'"),
            0);
  const std::string heic = dir_.file("pics/img_0042.heic");
  ASSERT_EQ(test::RunCommand("heif-enc -q 80 -o '" + heic + "' '" + jpg + "' >/dev/null 2>&1"), 0);
  ASSERT_NE(test::CommandOutput("exiftool -a -G1 '" + heic + "'").find("GPS Latitude"),
            std::string::npos);

  // With the gallery's own settings, with a picture quality that makes
  // every picture be converted, and with pictures not processed at all (a
  // browser cannot show a HEIC, and a copy would carry its location).
  std::string forced = kGalleryTemplate;
  forced.replace(forced.find("thumbmaxsize"), 0, "imagequality=85\n");
  struct Case {
    const char* name;
    std::string text;
    bool process;
  } cases[] = {{"Gallery", kGalleryTemplate, true},
               {"Quality", forced, true},
               {"Unprocessed", kGalleryTemplate, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTemplate(std::string(c.name) + ".html", c.text);
    // A new album each time, in a folder of its own.
    TWindowState state;
    state.vclShellTree = window_.vclShellTree;
    state.cmbFileFilters = "*.jpg;*.heic;*.heif";
    state.cbxAutomaticResize = c.process;
    TWindow w(state, folders_, ui_);
    w.state.cmbTemplate = c.name;
    ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
    const std::string folder = FolderPart(w.builder.ContentsPage);
    const std::string text = test::ReadFile(w.builder.ContentsPage);
    EXPECT_NE(text.find("<a href=\"images/img_0042.jpg\"><img src=\"images/tn_img_0042.jpg\" "
                        "width=\"100\">"),
              std::string::npos)
        << text;
    EXPECT_FALSE(FileExists(folder + "images/img_0042.heic"));
    for (const char* name : {"images/img_0042.jpg", "images/tn_img_0042.jpg"}) {
      const std::string made = folder + name;
      ASSERT_TRUE(FileExists(made)) << name << "\n" << w.log.Text();
      const std::string tags = test::CommandOutput("exiftool -a -G1 -s '" + made + "'");
      EXPECT_NE(tags.find("JPEG"), std::string::npos) << tags;
      EXPECT_EQ(tags.find("GPS"), std::string::npos) << name << ": " << tags;
    }
    if (c.process && test::HaveProgram("identify")) {
      EXPECT_EQ(Size(folder + "images/img_0042.jpg"), "600x450");
      EXPECT_EQ(Size(folder + "images/tn_img_0042.jpg"), "100x75");
    }
  }
}

}  // namespace
}  // namespace pictavo
