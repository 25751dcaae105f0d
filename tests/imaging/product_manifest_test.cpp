// The product manifest: its content hash, its text (written and read back,
// and hostile or broken lines refused), and the decisions a build takes from
// it on real files in a temporary folder.
#include "imaging/product_manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

// Sets a file's last-write time to a given second (so that tests never
// depend on the clock's resolution).
void SetTime(const std::string& path, time_t seconds, long nsec = 0) {
  // Access and modification times get the same value; flag 0 follows a symbolic link.
  struct timespec times[2] = {{seconds, nsec}, {seconds, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Deterministic file bytes: i = 1 gives 131 and i = 7 gives (917 + 1) & 0xff = 150, so lengths and
// single-byte edits give distinct contents.
std::string Pattern(size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

// Each value is checked in one call, in pieces of 1, 5, 31, 33 and 100 bytes (31 and 33 fall
// either side of the 32-byte stripe), and read from a file; all is 3 * 256 + 3 = 771 bytes.
TEST(ContentHashTest, MatchesTheKnownValuesWhateverTheFeedingPieces) {
  std::string all;
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "xyz";
  const struct {
    std::string bytes;
    uint64_t hash;
  } cases[] = {
      {"", 0xef46db3751d8e999ULL},
      {"a", 0xd24ec4f1a98c6e5bULL},
      {"abc", 0x44bc2cf5ad770999ULL},
      {"0123456789abcdef0123456789abcde", 0x1fdfc63febacfde7ULL},   // one short of a stripe
      {"0123456789abcdef0123456789abcdef", 0x642a94958e71e6c5ULL},  // one stripe
      {all, 0xe921a1b45bd779f8ULL},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(HashBytes(c.bytes), c.hash) << c.bytes.size();
    for (size_t piece : {1u, 5u, 31u, 33u, 100u}) {
      TContentHash hash;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        // std::min trims the last piece: 771 bytes in pieces of 100 end with one of 71.
        hash.Update(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      }
      EXPECT_EQ(hash.Final(), c.hash) << c.bytes.size() << " in pieces of " << piece;
    }
    test::WriteFile(dir.file("f"), c.bytes);
    EXPECT_EQ(HashFile(dir.file("f")), c.hash);
  }
  // A file larger than the reading buffer.
  const std::string big = Pattern(600 * 1024 + 3);
  test::WriteFile(dir.file("big"), big);
  EXPECT_EQ(HashFile(dir.file("big")), HashBytes(big));
  // A missing file gives an empty optional, not a hash.
  EXPECT_FALSE(HashFile(dir.file("missing")).has_value());
}

// The names hold tab, newline, '%', DEL and control bytes, which would break fields or lines
// unless escaped; "%41" must also come back unchanged, so '%' itself has to be escaped.
TEST(ProductManifestTextTest, AwkwardNamesSurviveWritingAndReading) {
  std::vector<TProductRecord> records = {
      {"tn_beach.jpg", 5120, 1700000000, 123456789, "/pics/beach.jpg", 2'000'000, 1600000000, 5,
       0x0123456789abcdefULL, "convert 1 width=650"},
      {"a\tb%41\n c\x7f.jpg", 1, 0, 0, "/p/\x01tab\tnew\nline\r%.png", 0, 0, 999999999,
       0xffffffffffffffffULL, "copy"},
      {"Strand \xc3\xa9t\xc3\xa9.jpg", 7, 8, 9, "/Bilder/Strand \xc3\xa9t\xc3\xa9.jpg", 10, 11, 12,
       0, ""},
  };
  const std::string text = FormatProductManifest(records);
  // One line per record after the header: nothing a name holds breaks a line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  std::vector<TProductRecord> back = ParseProductManifest(text);
  // The parsed records come back ordered by product name, so the input is sorted before the
  // comparison.
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.product < b.product; });
  EXPECT_EQ(back, records);
  // Formatting the parsed records reproduces the text byte for byte.
  EXPECT_EQ(FormatProductManifest(back), text);
  // Windows line ends are read too.
  std::string crlf;
  // Inserts '\r' before every '\n'.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(ParseProductManifest(crlf), records);
}

TEST(ProductManifestTextTest, BrokenAndHostileLinesAreLeftOut) {
  // Ten tab-separated fields: product, three numbers, absolute source, three more numbers, a
  // 16-digit hex hash and the settings.
  const std::string good = "x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy";
  const std::string header = std::string(kProductManifestHeader) + "\n";
  ASSERT_EQ(ParseProductManifest(header + good).size(), 1u);
  const struct {
    const char* what;
    std::string line;
  } bad[] = {
      {"too few fields", "x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff"},
      {"too many fields", good + "\textra"},
      {"negative size", "x.jpg\t-1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"number with junk", "x.jpg\t1x\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"number too long",
       "x.jpg\t99999999999999999999\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"nanoseconds past a second",
       "x.jpg\t1\t2\t1000000000\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"short hash", "x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\tff\tcopy"},
      {"hash not hex", "x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000fg\tcopy"},
      {"product that climbs out of the folder",
       "..\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"product in another folder",
       "../../etc/x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"escaped slash in the product",
       "a%2Fb.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"the manifest as its own product",
       std::string(kProductManifestName) + "\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"relative source", "x.jpg\t1\t2\t3\ts/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"cut escape", "x.jpg\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy%4"},
      {"raw control character", "x.jpg\t1\t2\t3\t/s/x\x01.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
      {"empty product", "\t1\t2\t3\t/s/x.jpg\t4\t5\t6\t00000000000000ff\tcopy"},
  };
  for (const auto& c : bad) {
    // The broken line goes; the good lines around it stay.
    const auto records = ParseProductManifest(header + good + "\n" + c.line + "\n" + good);
    EXPECT_EQ(records.size(), 1u) << c.what;
  }
  // Without its header (or with another version) a text says nothing.
  for (const std::string& text : {good, "pictavo-products\t2\n" + good, "\n" + header + good,
                                  std::string("\x00\xff garbage", 10)}) {
    // A missing header, another version, a blank first line or binary bytes all give no records;
    // the length argument keeps the embedded zero byte in the string.
    EXPECT_TRUE(ParseProductManifest(text).empty()) << text;
  }
}

class ProductManifestsTest : public ::testing::Test {
 protected:
  // Source and product get fixed times 100 seconds apart, so no check depends on the clock.
  void SetUp() override {
    test::WriteFile(source_, Pattern(5000));
    SetTime(source_, 1600000000);
    test::WriteFile(product_, "made from the source");
    SetTime(product_, 1600000100);
  }
  // Records the product as made from the source now, and saves it.
  void RecordAndSave(const std::string& settings = "convert 1") {
    // The stat passed is the source as it is now, as a caller would take it before making the
    // product; Save writes kProductManifestName into the product's folder.
    TProductManifests products;
    products.Record(product_, source_, StatPath(source_), settings);
    products.Save();
  }
  bool UpToDate(const std::string& settings = "convert 1") {
    // A fresh object each call, so the answer comes from the saved manifest, not from memory.
    TProductManifests products;
    return products.IsUpToDate(product_, source_, settings);
  }

  TTempDir dir_;
  std::string source_ = dir_.file("beach.jpg");
  // The comma operator makes the folder before the path is formed, so SetUp can write the product
  // there.
  std::string product_ = (ForceFolders(dir_.file("images")), dir_.file("images/tn_beach.jpg"));
};

TEST_F(ProductManifestsTest, ARecordedProductIsKeptUntilSomethingItDependsOnChanges) {
  EXPECT_FALSE(UpToDate()) << "nothing recorded yet";
  RecordAndSave();
  EXPECT_TRUE(FileExists(dir_.file("images/") + kProductManifestName));
  EXPECT_TRUE(UpToDate());
  EXPECT_FALSE(UpToDate("convert 1 width=200")) << "other settings";
  {
    // The true argument makes every product count as stale.
    TProductManifests forced(true);
    EXPECT_FALSE(forced.IsUpToDate(product_, source_, "convert 1"));
  }
  {
    TProductManifests products;
    EXPECT_FALSE(products.IsUpToDate(product_, dir_.file("other.jpg"), "convert 1"))
        << "another source for the same product";
  }

  // Touched, same bytes: still the same source (and its record follows).
  SetTime(source_, 1700000000);
  {
    TProductManifests products;
    EXPECT_TRUE(products.IsUpToDate(product_, source_, "convert 1"));
    // Only the time changed and the bytes still match the recorded hash, so the product stays up
    // to date, and the record takes the new time, which Save writes.
    products.Save();
  }
  EXPECT_NE(test::ReadFile(dir_.file("images/") + kProductManifestName).find("\t1700000000\t"),
            std::string::npos);
  EXPECT_TRUE(UpToDate());

  // New bytes of the same size, and then another size.
  std::string changed = Pattern(5000);
  changed[2500] ^= 1;
  test::WriteFile(source_, changed);
  // One nanosecond off the recorded time forces a fresh comparison, which finds the flipped bit
  // although the size is unchanged.
  SetTime(source_, 1700000000, 1);
  EXPECT_FALSE(UpToDate());
  test::WriteFile(source_, Pattern(5000));
  SetTime(source_, 1700000000);
  // The recorded hash is of the original bytes, so writing them back counts as up to date.
  EXPECT_TRUE(UpToDate()) << "the source as it was";
  test::WriteFile(source_, Pattern(5001));
  SetTime(source_, 1700000000);
  EXPECT_FALSE(UpToDate());
}

TEST_F(ProductManifestsTest, AProductChangedOrRemovedByHandIsMadeAgain) {
  RecordAndSave();
  // One second later on the product alone makes it stale.
  SetTime(product_, 1600000101);
  EXPECT_FALSE(UpToDate()) << "product touched";
  RecordAndSave();
  test::WriteFile(product_, "edited by hand, and longer");
  // The recorded time is restored, so only the size differs.
  SetTime(product_, 1600000100);
  EXPECT_FALSE(UpToDate()) << "product of another size";
  RecordAndSave();
  DeleteFile(product_);
  EXPECT_FALSE(UpToDate()) << "product removed";
  // Saving drops the record of a product that is gone.
  {
    test::WriteFile(dir_.file("images/other.jpg"), "another product");
    TProductManifests products;
    products.Record(dir_.file("images/other.jpg"), source_, StatPath(source_), "x");
    products.Save();
  }
  const std::string text = test::ReadFile(dir_.file("images/") + kProductManifestName);
  EXPECT_EQ(text.find("tn_beach"), std::string::npos);
  EXPECT_NE(text.find("other.jpg"), std::string::npos);
}

// The source is rewritten after its stat was taken, as if during the conversion.
TEST_F(ProductManifestsTest, ASourceChangedWhileItsProductWasMadeIsNotRecorded) {
  const std::optional<TFileStat> before = StatPath(source_);
  test::WriteFile(source_, Pattern(6000));  // changed while the product was being made
  TProductManifests products;
  // Record compares the source with before and leaves the product unrecorded, so the next check
  // finds nothing to keep.
  products.Record(product_, source_, before, "convert 1");
  products.Save();
  EXPECT_FALSE(UpToDate());
}

TEST_F(ProductManifestsTest, HostileManifestFilesAreIgnored) {
  const std::string manifest = dir_.file("images/") + kProductManifestName;
  RecordAndSave();
  const std::string valid = test::ReadFile(manifest);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 16)},
      {"truncated in the header", valid.substr(0, 7)},
      {"record for a product outside the folder",
       std::string(kProductManifestHeader) + "\n../tn_beach.jpg" +
           valid.substr(valid.find('\t', valid.find('\n')))},
  };
  for (const auto& c : cases) {
    test::WriteFile(manifest, c.bytes);
    EXPECT_FALSE(UpToDate()) << c.what;
  }
  // A manifest that is a FIFO or a link to a device is not read (and does
  // not block the build); saving replaces it with a real file.
  DeleteFile(manifest);
  // A FIFO at the manifest's path would stall a plain read.
  ASSERT_EQ(mkfifo(manifest.c_str(), 0644), 0);
  EXPECT_FALSE(UpToDate()) << "fifo";
  // Save puts a regular file in place of the FIFO, and its record then reads back.
  RecordAndSave();
  EXPECT_TRUE(FileExists(manifest));
  EXPECT_TRUE(UpToDate());
  DeleteFile(manifest);
  // A link to /dev/zero would give endless bytes if read.
  ASSERT_EQ(symlink("/dev/zero", manifest.c_str()), 0);
  EXPECT_FALSE(UpToDate()) << "link to /dev/zero";
}

}  // namespace
}  // namespace pictavo
