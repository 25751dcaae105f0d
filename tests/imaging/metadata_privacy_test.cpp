// Pictures the album publishes carry no location data and no serial numbers
// unless the album keeps them: checked with exiftool on JPEG files whose
// metadata exiftool itself wrote, for every way a JPEG reaches the album.
#include "imaging/metadata_privacy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "imaging/image_conv.h"
#include "imaging_fixture.h"

namespace pictavo {
namespace {

using test::Quote;

// Everything exiftool reads from a file, embedded thumbnail included, one
// "[Group] Tag : value" line each.
std::string AllTags(const std::string& path) {
  return test::CommandOutput("exiftool -a -G1 -s -ee " + Quote(path) + " 2>&1");
}

std::string ThumbnailTags(const std::string& path) {
  const std::string thumb = path + ".thumb.jpg";
  test::RunCommand("exiftool -b -ThumbnailImage " + Quote(path) + " > " + Quote(thumb));
  return AllTags(thumb);
}

// The words of location and serial tags exiftool reports.
const char* const kPrivateWords[] = {"GPS", "SerialNumber", "City", "Country", "Location"};
// Values that must not be left in the bytes of a cleaned file.
const char* const kPrivateValues[] = {"SN4815162342", "LS2718281828", "Lutetia", "Gallia"};

class MetadataPrivacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
    // A thumbnail with its own GPS directory, embedded in a camera picture
    // with GPS, serial numbers, place names in XMP and IPTC, and the tags
    // the album keeps.
    const std::string thumb = dir_.file("thumb.jpg");
    test::WritePicture(thumb, test::DetailRaster(160, 120));
    test::SetExif(thumb, "-GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945");
    source_ = dir_.file("camera.jpg");
    test::WritePicture(source_, test::DetailRaster(640, 480));
    test::SetExif(source_,
                  "-GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 "
                  "-GPSLongitudeRef=E -GPSAltitude=35 -SerialNumber=SN4815162342 "
                  "-LensSerialNumber=LS2718281828 -Model=TestCam "
                  "'-DateTimeOriginal=2024:05:06 07:08:09' -ExposureTime=1/125 "
                  "-XMP-photoshop:City=Lutetia -XMP-exif:GPSLatitude=48.8584 "
                  "-IPTC:City=Lutetia -IPTC:Country-PrimaryLocationName=Gallia "
                  "-IPTC:Keywords=tower '-ThumbnailImage<=" +
                      thumb + "'");
    ASSERT_NE(AllTags(source_).find("GPSLatitude"), std::string::npos);
    ASSERT_NE(ThumbnailTags(source_).find("GPSLatitude"), std::string::npos);
  }

  void ExpectPrivate(const std::string& path) {
    const std::string tags = AllTags(path);
    for (const char* word : kPrivateWords) EXPECT_EQ(tags.find(word), std::string::npos) << word;
    EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Error"), std::string::npos) << tags;
    const std::string bytes = test::ReadFile(path);
    for (const char* value : kPrivateValues) {
      EXPECT_EQ(bytes.find(value), std::string::npos) << value << " left in the bytes";
    }
    // What the album keeps.
    EXPECT_EQ(test::ExifTag(path, "Model"), "TestCam");
    EXPECT_EQ(test::ExifTag(path, "DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(test::ExifTag(path, "ExposureTime"), "0.008");
    EXPECT_EQ(test::ExifTag(path, "Keywords"), "tower");
    // The embedded thumbnail is still there, without its own GPS directory.
    const std::string thumb = ThumbnailTags(path);
    EXPECT_NE(thumb.find("ImageWidth"), std::string::npos) << thumb;
    EXPECT_EQ(thumb.find("GPS"), std::string::npos) << thumb;
  }

  void ExpectKept(const std::string& path) {
    const std::string tags = AllTags(path);
    for (const char* word : kPrivateWords) EXPECT_NE(tags.find(word), std::string::npos) << word;
  }

  test::TTempDir dir_;
  std::string source_;
};

// Every way a JPEG reaches the album: resized, turned or copied without
// recompression, copied as it is.
TEST_F(MetadataPrivacyTest, NoLocationOrSerialInAnyPublishedJpegUnlessKept) {
  struct Case {
    const char* name;
    std::function<std::string(TJwImageConv&, const std::string& dest_folder)> publish;
  } cases[] = {
      {"resized",
       [&](TJwImageConv& conv, const std::string&) {
         conv.MaxWidth = conv.MaxHeight = 400;
         return conv.ConvertFile(source_, 0);
       }},
      {"copied unchanged by the lossless path",
       [&](TJwImageConv& conv, const std::string&) {
         conv.JpgLossless = true;
         return conv.ConvertFile(source_, 0);
       }},
      {"turned by the lossless path",
       [&](TJwImageConv& conv, const std::string&) {
         conv.JpgLossless = true;
         conv.SetImageRotate(90);
         return conv.ConvertFile(source_, 0);
       }},
      {"copied into the album",
       [&](TJwImageConv& conv, const std::string& folder) {
         const std::string dest = folder + "/camera.jpg";
         CopyPictureToAlbum(source_, dest, conv.KeepLocation);
         return dest;
       }},
  };
  for (const Case& c : cases) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", location kept" : ""));
      const std::string folder = dir_.file(std::string(c.name) + (keep ? " kept" : ""));
      std::filesystem::create_directories(folder);
      TJwImageConv conv;
      std::vector<std::string> errors;
      conv.OnError = [&](const std::string& m, bool&) { errors.push_back(m); };
      conv.SetDestFolder(folder + "/");
      conv.ResizeMode = scReduce;
      conv.SaveExif = seTrue;
      conv.KeepLocation = keep;
      const std::string dest = c.publish(conv, folder);
      ASSERT_FALSE(dest.empty());
      EXPECT_TRUE(errors.empty());
      if (keep) {
        ExpectKept(dest);
      } else {
        ExpectPrivate(dest);
      }
    }
  }
}

TEST_F(MetadataPrivacyTest, CopyKeepsTheImageDataByteForByte) {
  const std::string dest = dir_.file("out.jpg");
  CopyPictureToAlbum(source_, dest, false);
  // The entropy-coded data from the (only) start of scan on is the source's;
  // the embedded thumbnail has a start of scan of its own before it.
  const std::string in = test::ReadFile(source_), out = test::ReadFile(dest);
  const std::string sos("\xFF\xDA", 2);
  ASSERT_NE(out.rfind(sos), std::string::npos);
  EXPECT_TRUE(out.substr(out.rfind(sos)) == in.substr(in.rfind(sos)));
  EXPECT_LT(out.size(), in.size());
  EXPECT_EQ(test::ReadPicture(dest).pixels, test::ReadPicture(source_).pixels);
}

// XMP without place names stays (titles, ratings); other files are copied as
// they are.
TEST_F(MetadataPrivacyTest, HarmlessXmpAndOtherFormatsStay) {
  const std::string plain = dir_.file("plain.jpg");
  test::WritePicture(plain, test::DetailRaster(64, 48));
  test::SetExif(plain, "-XMP-dc:Title=Tower -XMP-xmp:Rating=4");
  CopyPictureToAlbum(plain, dir_.file("plain_out.jpg"), false);
  EXPECT_EQ(test::ExifTag(dir_.file("plain_out.jpg"), "Title"), "Tower");
  EXPECT_EQ(test::ExifTag(dir_.file("plain_out.jpg"), "Rating"), "4");

  const std::string png = dir_.file("p.png");
  test::WritePicture(png, test::DetailRaster(32, 32));
  CopyPictureToAlbum(png, dir_.file("p_out.png"), false);
  EXPECT_EQ(test::ReadFile(dir_.file("p_out.png")), test::ReadFile(png));
}

// Phones append further pictures after the end of the first one (depth maps,
// previews), each with metadata of its own: they are not published.
TEST_F(MetadataPrivacyTest, AppendedPictureAfterEndOfImageIsDropped) {
  const std::string plain = dir_.file("plain.jpg");
  test::WritePicture(plain, test::DetailRaster(64, 48));
  const std::string phone = dir_.file("phone.jpg");
  test::WriteFile(phone, test::ReadFile(plain) + test::ReadFile(source_));
  const std::string dest = dir_.file("phone_out.jpg");
  CopyPictureToAlbum(phone, dest, false);
  EXPECT_EQ(test::ReadFile(dest), test::ReadFile(plain));
}

// Damaged and hostile files: nothing is written for a JPEG whose segments
// cannot be followed, and a looping EXIF directory chain ends.
TEST(MetadataPrivacyHostile, DamagedSegmentsAreRefusedNotCopied) {
  test::TTempDir dir;
  const std::string good = dir.file("good.jpg");
  test::WritePicture(good, test::DetailRaster(64, 48));
  const std::string bytes = test::ReadFile(good);
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"segment length past the end", bytes.substr(0, 2) + std::string("\xFF\xE1\xFF\xF0"
                                                                       "Exif",
                                                                       8)},
      {"segment length below two", bytes.substr(0, 2) + std::string("\xFF\xE1\x00\x01", 4)},
      {"second start of image", bytes.substr(0, 2) + std::string("\xFF\xD8", 2) + bytes.substr(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.file("bad.jpg"), dest = dir.file("bad_out.jpg");
    test::WriteFile(src, c.data);
    EXPECT_THROW(CopyPictureToAlbum(src, dest, false), EPictavo);
    EXPECT_FALSE(std::filesystem::exists(dest));
  }
}

TEST(MetadataPrivacyHostile, ExifDirectoryLoopEnds) {
  // IFD0 with a GPS pointer and an Exif pointer back to itself.
  std::string block("Exif\0\0II*\0\x08\0\0\0", 14);
  const char ifd[] =
      "\x02\x00"                                          // two entries
      "\x69\x87\x04\x00\x01\x00\x00\x00\x08\x00\x00\x00"  // Exif IFD -> 8
      "\x25\x88\x04\x00\x01\x00\x00\x00\x08\x00\x00\x00"  // GPS IFD -> 8
      "\x08\x00\x00\x00";                                 // next IFD -> 8
  block.append(ifd, sizeof ifd - 1);
  EXPECT_FALSE(StripExifLocation(block));
  EXPECT_EQ(block.find(std::string("\x25\x88", 2)), std::string::npos);
}

// An EXIF block that cannot be checked is not published.
TEST(MetadataPrivacyHostile, UnreadableExifBlockIsDropped) {
  test::TTempDir dir;
  const std::string good = dir.file("good.jpg");
  test::WritePicture(good, test::DetailRaster(64, 48));
  const std::string bytes = test::ReadFile(good);
  const std::string payload = std::string("Exif\0\0XX*\0", 10) + "GPS 48.85 N 2.29 E";
  const std::string app1 = std::string("\xFF\xE1", 2) +
                           static_cast<char>((payload.size() + 2) >> 8) +
                           static_cast<char>((payload.size() + 2) & 0xFF) + payload;
  test::WriteFile(dir.file("odd.jpg"), bytes.substr(0, 2) + app1 + bytes.substr(2));
  CopyPictureToAlbum(dir.file("odd.jpg"), dir.file("odd_out.jpg"), false);
  const std::string out = test::ReadFile(dir.file("odd_out.jpg"));
  EXPECT_EQ(out.find("48.85"), std::string::npos);
  EXPECT_EQ(test::ReadPicture(dir.file("odd_out.jpg")).pixels, test::ReadPicture(good).pixels);
}

TEST(MetadataPrivacyIptc, PlaceDatasetsGoOthersStay) {
  // Keywords (2:25), City (2:90), Country (2:101) in an IPTC resource, plus
  // its digest.
  auto dataset = [](int number, const std::string& value) {
    return std::string("\x1C\x02", 2) + static_cast<char>(number) + '\0' +
           static_cast<char>(value.size()) + value;
  };
  auto resource = [](int id, const std::string& data) {
    std::string r = "8BIM";
    r += static_cast<char>(id >> 8);
    r += static_cast<char>(id & 0xFF);
    r += std::string("\0\0", 2);  // empty name, padded
    for (int shift = 24; shift >= 0; shift -= 8) r += static_cast<char>(data.size() >> shift);
    r += data;
    if (data.size() % 2) r += '\0';
    return r;
  };
  const std::string iim = dataset(25, "tower") + dataset(90, "Lutetia") + dataset(101, "Gallia");
  const std::string block = std::string("Photoshop 3.0\0", 14) + resource(0x0404, iim) +
                            resource(0x0425, std::string(16, 'x')) +
                            resource(0x03ED, std::string(16, 'r'));
  std::optional<std::string> clean = StripIptcLocation(block);
  ASSERT_TRUE(clean);
  EXPECT_EQ(*clean, std::string("Photoshop 3.0\0", 14) + resource(0x0404, dataset(25, "tower")) +
                        resource(0x03ED, std::string(16, 'r')));
  // A dataset longer than its resource: the segment is dropped.
  EXPECT_FALSE(StripIptcLocation(std::string("Photoshop 3.0\0", 14) +
                                 resource(0x0404, std::string("\x1C\x02\x5A\x00\x40"
                                                              "abc",
                                                              8))));
}

}  // namespace
}  // namespace pictavo
