// EXIF tags read through libexif, and the orientation set in place.
#include "imaging/exif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/codecs/codec.h"
#include "imaging_fixture.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

class ExifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  }
  TTempDir dir_;
};

TEST_F(ExifTest, ReadsTheTagsOfBothByteOrders) {
  for (const char* order : {"Big-endian", "Little-endian"}) {
    std::string file = dir_.file(std::string(order) + ".jpg");
    test::WritePicture(file, test::DetailRaster(64, 48));
    test::SetExif(file, std::string("-ExifByteOrder=") + order +
                            " -Orientation#=6 -DateTimeOriginal='2021:06:01 07:08:09'"
                            " -ExposureTime=0.008 -FNumber=5.6");
    TExifInfo info = ReadExifFile(file);
    EXPECT_TRUE(info.present) << order;
    EXPECT_EQ(info.orientation, 6) << order;
    EXPECT_EQ(info.date_time_original, "2021:06:01 07:08:09");
    EXPECT_DOUBLE_EQ(info.exposure_time, 0.008);
    EXPECT_DOUBLE_EQ(info.f_number, 5.6);

    // The orientation is set in place; every other byte stays.
    std::string bytes = test::ReadFile(file);
    std::vector<uint8_t> jpeg(bytes.begin(), bytes.end());
    ASSERT_TRUE(SetJpegExifOrientation(jpeg, 1));
    ASSERT_EQ(jpeg.size(), bytes.size());
    size_t changed = 0;
    for (size_t i = 0; i < jpeg.size(); ++i) changed += jpeg[i] != static_cast<uint8_t>(bytes[i]);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(ReadJpegExifInfo(jpeg).orientation, 1);
    EXPECT_EQ(ReadJpegExifInfo(jpeg).date_time_original, "2021:06:01 07:08:09");
  }
}

TEST_F(ExifTest, MissingAndDamagedData) {
  std::string file = dir_.file("plain.jpg");
  test::WritePicture(file, test::DetailRaster(32, 32), "-strip");
  TExifInfo info = ReadExifFile(file);
  EXPECT_FALSE(info.present);
  EXPECT_EQ(info.orientation, 1);
  EXPECT_FALSE(ReadExifFile(dir_.file("missing.jpg")).present);

  std::string junk = "Exif\0\0MM\0*\0\0\0\x08\xFF\xFF";
  junk.resize(16);
  EXPECT_FALSE(SetExifOrientation(junk, 1));
  std::string not_tiff = "Exif\0\0XX__";
  EXPECT_FALSE(SetExifOrientation(not_tiff, 1));
  std::time_t t;
  EXPECT_FALSE(ExifDateToTime("2021:13:01 00:00:00", t));
  EXPECT_FALSE(ExifDateToTime("    :  :     :  :  ", t));
  EXPECT_TRUE(ExifDateToTime("2021:12:01 00:00:00", t));
}

// The capture data as exiftool writes it into real JPEG files, and the texts
// the album makes of it.
TEST_F(ExifTest, CaptureDataOfRealFiles) {
  struct TCase {
    const char* name;
    const char* tags;
    const char* camera;
    const char* lens;
    const char* exposure;
  };
  const TCase cases[] = {
      {"full",
       "-Make=Canon '-Model=Canon EOS R6' -LensMake=Canon '-LensModel=RF24-105mm F4 L IS USM'"
       " -ExposureTime=0.004 -FNumber=5.6 -ISO=200 -FocalLength=35",
       "Canon EOS R6", "Canon RF24-105mm F4 L IS USM", "1/250 s, f/5.6, ISO 200, 35 mm"},
      {"lens_make_in_model",
       "-LensMake=Sigma '-LensModel=SIGMA 35mm F1.4 DG' -ExposureTime=1 -FocalLength=50", "",
       "SIGMA 35mm F1.4 DG", "1 s, 50 mm"},
      {"make_first_word",
       "'-Make=NIKON CORPORATION' '-Model=NIKON D750' -LensMake=Sigma '-LensModel=35mm F1.4 DG'"
       " -ExposureTime=2.5 -FNumber=8 -FocalLength=4.25",
       "NIKON D750", "Sigma 35mm F1.4 DG", "2.5 s, f/8, 4.3 mm"},
      {"model_without_make",
       "'-Model=  X100V  ' '-LensModel=Fixed 23mm' -ExposureTime=0.3 -ISO=6400", "X100V",
       "Fixed 23mm", "0.3 s, ISO 6400"},
      {"make_and_other_model", "-Make=FUJIFILM -Model=X-T4 -LensMake=Fujifilm -FNumber=1.4",
       "FUJIFILM X-T4", "", "f/1.4"},
      {"iso_beyond_the_short_tag", "-ISO=65535 -ISOSpeed=102400 -SensitivityType=3", "", "",
       "ISO 102400"},
      {"date_only", "'-DateTimeOriginal=2021:06:01 07:08:09'", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.file(std::string(c.name) + ".jpg");
    test::WritePicture(file, test::DetailRaster(32, 24));
    test::SetExif(file, c.tags);
    const TExifInfo info = ReadExifFile(file);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(ExifCameraText(info), c.camera);
    EXPECT_EQ(ExifLensText(info), c.lens);
    EXPECT_EQ(ExifExposureText(info), c.exposure);
  }
  // The single parts of the full case.
  const TExifInfo full = ReadExifFile(dir_.file("full.jpg"));
  EXPECT_EQ(ExifShutterText(full), "1/250 s");
  EXPECT_EQ(ExifApertureText(full), "f/5.6");
  EXPECT_EQ(ExifIsoText(full), "ISO 200");
  EXPECT_EQ(ExifFocalLengthText(full), "35 mm");
  // A file without EXIF, and no file, give nothing.
  const std::string plain = dir_.file("plain.png");
  test::WritePicture(plain, test::DetailRaster(8, 8), "");
  for (const std::string& path : {plain, dir_.file("missing.jpg")}) {
    const TExifInfo none = ReadExifFile(path);
    EXPECT_EQ(ExifCameraText(none) + ExifLensText(none) + ExifExposureText(none), "") << path;
  }
}

// A HEIC file (made by libheif's encoder from a JPEG, its EXIF carried over,
// then changed by exiftool) gives its capture data.
TEST_F(ExifTest, CaptureDataOfHeifFiles) {
  if (!test::HaveProgram("heif-enc")) GTEST_SKIP() << "heif-enc missing";
  const std::string jpeg = dir_.file("phone.jpg");
  test::WritePicture(jpeg, test::DetailRaster(64, 48));
  test::SetExif(jpeg, "-Make=Apple '-Model=iPhone 13 mini' -ExposureTime=0.01 -FNumber=1.6");
  const std::string heic = dir_.file("phone.heic");
  ASSERT_EQ(test::RunCommand("heif-enc -q 80 -o " + test::Quote(heic) + " " + test::Quote(jpeg) +
                             " >/dev/null 2>&1"),
            0);
  test::SetExif(heic, "-ISO=400 '-LensModel=back camera 5.1mm f/1.6'");
  const TExifInfo info = ReadExifFile(heic);
  EXPECT_TRUE(info.present);
  EXPECT_EQ(ExifCameraText(info), "Apple iPhone 13 mini");
  EXPECT_EQ(ExifLensText(info), "back camera 5.1mm f/1.6");
  EXPECT_EQ(ExifExposureText(info), "1/100 s, f/1.6, ISO 400");
  const std::string bytes = test::ReadFile(heic);
  EXPECT_EQ(ExifCameraText(ReadHeifExifInfo(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))),
            "Apple iPhone 13 mini");
  // A HEIC file cut short, and one without EXIF, give nothing.
  test::WriteFile(dir_.file("cut.heic"), bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(ExifCameraText(ReadExifFile(dir_.file("cut.heic"))), "");
  test::SetExif(heic, "-all=");
  EXPECT_FALSE(ReadExifFile(heic).present);
}

// A little-endian TIFF structure: IFD0 with the given entries and a pointer
// to an EXIF IFD with its entries; each entry's data beyond four bytes goes
// after the IFDs. Entries may lie about their counts and offsets.
struct TRawEntry {
  uint16_t tag, type;
  uint32_t count;
  std::string data;            // the value bytes (inline when at most 4)
  int64_t forced_offset = -1;  // an offset written instead of the data's own
};

std::string RawTiff(const std::vector<TRawEntry>& ifd0, const std::vector<TRawEntry>& exif) {
  std::string out = "II*";
  out += '\0';
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::string& s, size_t at, uint32_t v) {
    put16(s, at, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, at + 2, static_cast<uint16_t>(v >> 16));
  };
  out.resize(8);
  put32(out, 4, 8);
  const size_t ifd0_size = 2 + (ifd0.size() + 1) * 12 + 4;
  const size_t exif_at = 8 + ifd0_size;
  const size_t exif_size = 2 + exif.size() * 12 + 4;
  std::string tail;
  size_t tail_at = exif_at + exif_size;
  auto write_ifd = [&](const std::vector<TRawEntry>& entries, bool link_exif) {
    std::string ifd(2, '\0');
    put16(ifd, 0, static_cast<uint16_t>(entries.size() + (link_exif ? 1 : 0)));
    for (const TRawEntry& e : entries) {
      std::string entry(12, '\0');
      put16(entry, 0, e.tag);
      put16(entry, 2, e.type);
      put32(entry, 4, e.count);
      if (e.forced_offset >= 0) {
        put32(entry, 8, static_cast<uint32_t>(e.forced_offset));
      } else if (e.data.size() <= 4) {
        std::memcpy(entry.data() + 8, e.data.data(), e.data.size());
      } else {
        put32(entry, 8, static_cast<uint32_t>(tail_at + tail.size()));
        tail += e.data;
      }
      ifd += entry;
    }
    if (link_exif) {
      std::string entry(12, '\0');
      put16(entry, 0, 0x8769);
      put16(entry, 2, 4);
      put32(entry, 4, 1);
      put32(entry, 8, static_cast<uint32_t>(exif_at));
      ifd += entry;
    }
    ifd += std::string(4, '\0');
    return ifd;
  };
  out += write_ifd(ifd0, true);
  out += write_ifd(exif, false);
  return out + tail;
}

std::string Rational(uint32_t num, uint32_t den) {
  std::string s(8, '\0');
  for (int i = 0; i < 4; ++i) {
    s[static_cast<size_t>(i)] = static_cast<char>(num >> (8 * i));
    s[static_cast<size_t>(4 + i)] = static_cast<char>(den >> (8 * i));
  }
  return s;
}

TExifInfo ParseRaw(const std::string& tiff) {
  return ParseExif(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(tiff.data()), tiff.size()));
}

// Damaged capture tags are missing, never read past their bytes.
TEST(ExifCaptureData, DamagedTagsAreMissing) {
  const std::string sane_model = std::string("Model Z") + '\0';
  // A text without its NUL, a zero denominator, an offset past the end, a
  // count whose size overflows, control characters and Latin-1 bytes.
  const TExifInfo info =
      ParseRaw(RawTiff({{0x010f, 2, 4, "Acme"},  // no NUL, exactly its count
                        {0x0110, 2, static_cast<uint32_t>(sane_model.size()), sane_model},
                        {0x0131, 2, 0x40000000u, "", 16}},
                       {{0x829a, 5, 1, Rational(1, 0)},                // ExposureTime 1/0
                        {0x829d, 5, 1, Rational(28, 10), 0x7FFFFFF0},  // FNumber past the end
                        {0x920a, 5, 0x20000001u, Rational(50, 1)},     // FocalLength count overflow
                        {0x8827, 3, 1, std::string("\x90\x01", 2)},    // ISO 400
                        {0xa434, 2, 12, std::string("Lens\tA\x01\xe9 \0\0\0\0", 12)}}));
  EXPECT_TRUE(info.present);
  EXPECT_EQ(info.make, "Acme");
  EXPECT_EQ(info.model, "Model Z");
  EXPECT_EQ(ExifCameraText(info), "Acme Model Z");
  EXPECT_EQ(info.exposure_time, 0);
  EXPECT_EQ(info.f_number, 0);
  EXPECT_EQ(info.focal_length, 0);
  EXPECT_EQ(info.iso, 400);
  EXPECT_EQ(info.lens_model, "Lens A \u00e9");
  EXPECT_EQ(ExifExposureText(info), "ISO 400");
}

}  // namespace
}  // namespace pictavo
