// HEIC/HEIF sizes read from the file's boxes: real files made by heif-enc,
// and hand-made box trees where one rule shows better that way.
#include "pictures/heif_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/image_info.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

// Low 16 bits of v, most significant byte first.
std::string Be16(unsigned v) {
  return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string Be32(uint32_t v) {
  return Be16(v >> 16) + Be16(v & 0xFFFF);
}
// Reads a big-endian 32-bit value at byte offset at; used below to find box sizes and offsets.
uint32_t Be32At(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}
// An ISO base media box: a 32-bit size that counts the 8-byte header, then the four-character
// type, then the body. For example, an ispe box holding two 32-bit values is 8 + 4 + 8 = 20 bytes.
std::string Box(const std::string& type, const std::string& body) {
  return Be32(uint32_t(8 + body.size())) + type + body;
}
// Version in the top byte and 24-bit flags, written ahead of the body.
std::string FullBox(const std::string& type, int version, uint32_t flags, const std::string& body) {
  return Box(type, Be32(uint32_t(version) << 24 | flags) + body);
}

// Major brand, a zero minor version, then the compatible brands as four-character codes one after
// the other.
std::string Ftyp(const std::string& major, const std::string& compatible) {
  return Box("ftyp", major + Be32(0) + compatible);
}
// The item's width and then its height.
std::string Ispe(uint32_t w, uint32_t h) {
  return FullBox("ispe", 0, 0, Be32(w) + Be32(h));
}
// One byte counting quarter turns; 1 and 3 swap width and height in the cases below.
std::string Irot(int quarters) {
  return Box("irot", std::string(1, char(quarters)));
}
// Clean aperture width and height as numerator/denominator pairs, followed by zero offsets written
// as 0/1.
std::string Clap(uint32_t w, uint32_t w_den, uint32_t h, uint32_t h_den) {
  return Box("clap",
             Be32(w) + Be32(w_den) + Be32(h) + Be32(h_den) + Be32(0) + Be32(1) + Be32(0) + Be32(1));
}

struct TAssociation {
  uint32_t item;
  std::vector<unsigned> indexes;  // 1-based into the property container
};

// A file with the given brands, primary item and properties.
std::string HeifFile(const std::string& ftyp, uint32_t primary,
                     const std::vector<std::string>& properties,
                     const std::vector<TAssociation>& associations, int ipma_version = 0,
                     bool wide_indexes = false) {
  // Properties sit one after another in ipco and are addressed by their 1-based position.
  std::string ipco;
  for (const std::string& p : properties) ipco += p;
  std::string ipma = Be32(uint32_t(associations.size()));
  for (const TAssociation& a : associations) {
    // Item ids are 16-bit in ipma version 0 and 32-bit otherwise; a count byte follows each id.
    ipma += ipma_version == 0 ? Be16(a.item) : Be32(a.item);
    ipma += char(a.indexes.size());
    // The high bit marks an essential property; it is no part of the index.
    for (unsigned i : a.indexes)
      ipma += wide_indexes ? Be16(0x8000 | i) : std::string(1, char(0x80 | i));
  }
  // The primary item id needs pitm version 1 once it no longer fits 16 bits, as 70000 does.
  const std::string pitm = primary > 0xFFFF ? FullBox("pitm", 1, 0, Be32(primary))
                                            : FullBox("pitm", 0, 0, Be16(primary));
  const std::string hdlr = FullBox("hdlr", 0, 0, Be32(0) + "pict" + std::string(13, '\0'));
  const std::string iprp =
      Box("iprp", Box("ipco", ipco) + FullBox("ipma", ipma_version, wide_indexes ? 1 : 0, ipma));
  // ftyp comes first, so its size is the offset of meta; DamagedBoxTreesGiveNoSize relies on that
  // layout.
  return ftyp + FullBox("meta", 0, 0, hdlr + pitm + iprp) + Box("mdat", std::string(32, 'x'));
}

const std::string kHeicBrands = Ftyp("heic", "mif1heic");

// The bytes are read as the HEIF type given, so file_type is iftHeif even when no size is found.
TImageInfo InfoOf(const std::string& bytes) {
  TImageInfo info;
  GetImageInfoFromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, iftHeif,
                        info);
  return info;
}

TEST(HeifHeaderTest, ShownSizeFollowsThePrimaryItemsProperties) {
  struct Case {
    const char* label;
    std::string bytes;
    // Width 123/2 is 61.5, which comes out as 62; three quarter turns then give 47 x 62.
    int width, height;  // 0 x 0: not valid
  } cases[] = {
      {"extent", HeifFile(kHeicBrands, 1, {Ispe(4032, 3024)}, {{1, {1}}}), 4032, 3024},
      {"quarter turn", HeifFile(kHeicBrands, 1, {Ispe(4032, 3024), Irot(1)}, {{1, {1, 2}}}), 3024,
       4032},
      {"half turn", HeifFile(kHeicBrands, 1, {Ispe(4032, 3024), Irot(2)}, {{1, {1, 2}}}), 4032,
       3024},
      {"aperture then three quarters",
       HeifFile(kHeicBrands, 1, {Ispe(64, 48), Clap(123, 2, 47, 1), Irot(3)}, {{1, {1, 2, 3}}}), 47,
       62},
      {"other items' properties are not the primary's",
       HeifFile(kHeicBrands, 2, {Ispe(512, 512), Ispe(160, 120), Irot(1)}, {{1, {1, 3}}, {2, {2}}}),
       160, 120},
      {"32-bit item ids and 15-bit indexes",
       HeifFile(kHeicBrands, 70000, {Ispe(10, 10), Ispe(300, 200)}, {{70000, {2}}}, 1, true), 300,
       200},
      {"general brand alone", HeifFile(Ftyp("mif1", "mif1"), 1, {Ispe(8, 6)}, {{1, {1}}}), 8, 6},
      {"sequence brands", HeifFile(Ftyp("msf1", "msf1hevc"), 1, {Ispe(8, 6)}, {{1, {1}}}), 8, 6},
      // Not a HEIC/HEIF picture, or nothing that leads to its size.
      {"AVIF", HeifFile(Ftyp("avif", "mif1avifmiaf"), 1, {Ispe(8, 6)}, {{1, {1}}}), 0, 0},
      {"video brands", HeifFile(Ftyp("isom", "isommp41"), 1, {Ispe(8, 6)}, {{1, {1}}}), 0, 0},
      {"primary item without properties", HeifFile(kHeicBrands, 3, {Ispe(8, 6)}, {{1, {1}}}), 0, 0},
      {"index past the container", HeifFile(kHeicBrands, 1, {Ispe(8, 6)}, {{1, {2}}}), 0, 0},
      {"zero width", HeifFile(kHeicBrands, 1, {Ispe(0, 6)}, {{1, {1}}}), 0, 0},
      {"aperture larger than the picture",
       HeifFile(kHeicBrands, 1, {Ispe(64, 48), Clap(65, 1, 48, 1)}, {{1, {1, 2}}}), 0, 0},
      {"aperture with zero denominator",
       HeifFile(kHeicBrands, 1, {Ispe(64, 48), Clap(60, 0, 48, 1)}, {{1, {1, 2}}}), 0, 0},
  };
  for (const Case& c : cases) {
    TImageInfo info = InfoOf(c.bytes);
    EXPECT_EQ(info.file_type, iftHeif) << c.label;
    EXPECT_EQ(info.valid, c.width != 0) << c.label;
    EXPECT_EQ(info.width, c.width) << c.label;
    EXPECT_EQ(info.height, c.height) << c.label;
  }
}

// meta_at is the ftyp size; meta_end is where the meta box ends.
TEST(HeifHeaderTest, DamagedBoxTreesGiveNoSize) {
  const std::string good = HeifFile(kHeicBrands, 1, {Ispe(640, 480)}, {{1, {1}}});
  const size_t meta_at = Be32At(good, 0);
  const size_t meta_end = meta_at + Be32At(good, meta_at);
  ASSERT_TRUE(InfoOf(good).valid);
  // Only the boxes up to the metadata are read: the coded data may be cut.
  EXPECT_TRUE(InfoOf(good.substr(0, meta_end)).valid);
  // Any cut from byte 10 up to the end of meta leaves the box tree incomplete.
  for (size_t cut = 10; cut < meta_end; ++cut)
    EXPECT_FALSE(InfoOf(good.substr(0, cut)).valid) << "cut at " << cut;
  struct Patch {
    const char* label;
    size_t at;
    std::string bytes;
  } patches[] = {
      {"metadata box longer than the file", meta_at, Be32(1 << 30)},
      {"metadata box shorter than its header", meta_at, Be32(4)},
      {"file type box shorter than its brands", 0, Be32(12)},
      {"64-bit size past the file", meta_at, Be32(1)},
  };
  for (const Patch& p : patches) {
    std::string bad = good;
    bad.replace(p.at, p.bytes.size(), p.bytes);
    EXPECT_FALSE(InfoOf(bad).valid) << p.label;
  }
}

class HeifFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests need the heif-enc program and are skipped without it.
    if (!test::HaveProgram("heif-enc")) GTEST_SKIP() << "heif-enc missing";
  }
  // A width x height picture made by ImageMagick and turned into HEIC by
  // heif-enc.
  std::string MakeHeic(const std::string& name, int width, int height) {
    const std::string png = dir_.file("src.png");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A red-to-blue gradient PNG of the given size.
    EXPECT_EQ(test::RunCommand("convert -size " + size + " gradient:red-blue '" + png + "'"), 0);
    const std::string out = dir_.file(name);
    // Encoded at quality 50 with heif-enc's output silenced; a failure shows up as a non-zero exit
    // status.
    EXPECT_EQ(test::RunCommand("heif-enc -q 50 -o '" + out + "' '" + png + "' >/dev/null 2>&1"), 0);
    return out;
  }
  TTempDir dir_;
};

TEST_F(HeifFileTest, HeifEncFilesGiveTheirSizeByExtensionOrContent) {
  struct Case {
    const char* name;
    int width, height;
    TImageFileType type;
  } cases[] = {
      {"IMG_0001.HEIC", 64, 48, iftHeif},
      {"odd.heif", 61, 37, iftHeif},     // coded padded, cut back by its clean aperture
      {"renamed.tif", 40, 30, iftTiff},  // read from its content, as other non-web types
  };
  for (const Case& c : cases) {
    const std::string path = MakeHeic(c.name, c.width, c.height);
    TImageInfo info;
    GetImageInfo(path, info);
    EXPECT_EQ(info.file_type, c.type) << c.name;
    EXPECT_TRUE(info.valid) << c.name;
    EXPECT_EQ(info.width, c.width) << c.name;
    EXPECT_EQ(info.height, c.height) << c.name;
    // file_size is the file's byte count.
    EXPECT_EQ(info.file_size, static_cast<int64_t>(test::ReadFile(path).size())) << c.name;
  }
  // A real file cut short within its boxes, and one whose brands were made
  // AVIF: no size.
  const std::string real = test::ReadFile(MakeHeic("real.heic", 64, 48));
  const std::string cut = dir_.file("cut.heic");
  test::WriteFile(cut, real.substr(0, 100));
  std::string avif = real;
  // Walks the ftyp body in 4-byte steps from the major brand to the box's end. Only the heic, mif1
  // and heix codes are replaced, so the minor version field stays as it was.
  for (size_t at = 8; at + 4 <= Be32At(real, 0); at += 4) {
    const std::string brand = avif.substr(at, 4);
    if (brand == "heic" || brand == "mif1" || brand == "heix") avif.replace(at, 4, "avif");
  }
  const std::string wrong = dir_.file("wrong.heic");
  test::WriteFile(wrong, avif);
  // Both keep the .heic type but give no size.
  for (const std::string& path : {cut, wrong}) {
    TImageInfo info;
    GetImageInfo(path, info);
    EXPECT_EQ(info.file_type, iftHeif) << path;
    EXPECT_FALSE(info.valid) << path;
    EXPECT_EQ(info.width, 0) << path;
  }
}

}  // namespace
}  // namespace pictavo
