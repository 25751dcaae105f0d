// Rebuilding an album through real builds of real pictures with the Default
// template and the default options: what is unchanged is kept (the very
// files, not copies of them), what changed is made again, and a forced build
// makes everything again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "builder/build_album_fixture.h"
#include "imaging/product_manifest.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Which file stands under a name: a file written again (through a new file
// renamed over it) has another inode or last-write time.
struct TFileId {
  ino_t inode = 0;
  int64_t mtime = 0;
  int64_t nsec = 0;
  bool operator==(const TFileId&) const = default;
};

class IncrementalBuildTest : public BuildAlbumTest {
 protected:
  void SetUp() override {
    BuildAlbumTest::SetUp();
    if (IsSkipped()) return;
    // Beside the three 800 x 600 JPEG pictures (resized): a PNG (always
    // converted) and a small JPEG (copied as it is).
    ASSERT_EQ(test::RunCommand("convert -size 500x400 plasma:fractal -seed 3 '" +
                               dir_.file("pics/meadow.png") + "'"),
              0);
    MakePicture("pebble", "400x300");
    window_.cmbFileFilters = "*.jpg;*.png";
    window_.edtOutputDir = "holiday";
    // The shipped templates, with the JPEG products alone (no extra widths
    // or WebP copies): the cases count every product file.
    for (const char* name : {"Default.html", "_Default Picture.html"}) {
      std::string text =
          test::ReadFile(std::string(PICTAVO_SOURCE_DIR) + "/data/Templates/" + name);
      const size_t responsive = text.find("responsiveimages=yes\n");
      if (responsive != std::string::npos) text.erase(responsive, 21);
      WriteTemplate(name, text);
    }
  }

  // One build as a new run of the program would make it.
  bool Build(bool force = false) {
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Default";
    w.builder.ForceRemake = force;
    const bool ok = w.builder.BuildAlbumCommand();
    EXPECT_TRUE(ok) << w.log.Text();
    pages_ = w.builder.WrittenPages;
    return ok;
  }

  std::string Images() const { return Album("holiday/images/"); }

  // Every product in the image folder.
  std::map<std::string, TFileId> Products() const {
    std::map<std::string, TFileId> out;
    for (const TFolderEntry& e : ReadFolder(Images())) {
      if (e.name == kProductManifestName) continue;
      struct stat st {};
      if (stat((Images() + e.name).c_str(), &st) != 0) continue;
      out[e.name] = {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return out;
  }

  std::map<std::string, std::string> PageTexts() const {
    std::map<std::string, std::string> out;
    for (const std::string& page : pages_) out[page] = test::ReadFile(page);
    return out;
  }

  // The names whose file is not the one that stood there before.
  static std::vector<std::string> Remade(const std::map<std::string, TFileId>& before,
                                         const std::map<std::string, TFileId>& after) {
    std::vector<std::string> out;
    for (const auto& [name, id] : after) {
      auto found = before.find(name);
      if (found == before.end() || !(found->second == id)) out.push_back(name);
    }
    return out;
  }

  const std::vector<std::string> all_ = {
      "beach.jpg",    "dunes.jpg",    "meadow.jpg",    "pebble.jpg",    "sunset.jpg",
      "tn_beach.jpg", "tn_dunes.jpg", "tn_meadow.jpg", "tn_pebble.jpg", "tn_sunset.jpg"};
  std::vector<std::string> pages_;
};

TEST_F(IncrementalBuildTest, AnUnchangedAlbumIsNotMadeAgainAndItsPagesStayTheSame) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  ASSERT_EQ(Remade({}, first), all_) << ::testing::PrintToString(pages_);
  EXPECT_EQ(Size(Images() + "tn_beach.jpg"), "360x270");  // the template's thumbnail size
  EXPECT_EQ(Size(Images() + "beach.jpg"), "800x600");     // the picture pages' settings
  EXPECT_EQ(Size(Images() + "pebble.jpg"), "400x300");
  const auto pages = PageTexts();
  ASSERT_FALSE(pages.empty());

  ASSERT_TRUE(Build());
  EXPECT_EQ(Remade(first, Products()), std::vector<std::string>{});
  EXPECT_EQ(PageTexts(), pages);

  // The same builder building twice (the desktop program) keeps them too.
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Default";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  EXPECT_EQ(Remade(first, Products()), std::vector<std::string>{});
  EXPECT_EQ(PageTexts(), pages);
}

TEST_F(IncrementalBuildTest, OnlyTheProductsOfAChangedPictureAreMadeAgain) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  // New content for one picture; another one only touched (same bytes, a
  // new time); a third one copied over with the same bytes.
  ASSERT_EQ(test::RunCommand("convert -size 800x600 gradient:green-yellow '" +
                             dir_.file("pics/beach.jpg") + "'"),
            0);
  struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("pics/dunes.jpg").c_str(), later, 0), 0);
  const std::string sunset = test::ReadFile(dir_.file("pics/sunset.jpg"));
  DeleteFile(dir_.file("pics/sunset.jpg"));
  test::WriteFile(dir_.file("pics/sunset.jpg"), sunset);

  ASSERT_TRUE(Build());
  const auto second = Products();
  EXPECT_EQ(Remade(first, second), (std::vector<std::string>{"beach.jpg", "tn_beach.jpg"}));
  // The thumbnail shows the new picture (the three were alike before).
  EXPECT_NE(test::ReadFile(Images() + "tn_beach.jpg"), test::ReadFile(Images() + "tn_sunset.jpg"));

  // The records followed the touched pictures: a further build keeps all.
  ASSERT_TRUE(Build());
  EXPECT_EQ(Remade(second, Products()), std::vector<std::string>{});
}

TEST_F(IncrementalBuildTest, ChangedSettingsRemakeWhatTheyShape) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  EXPECT_EQ(Size(Images() + "beach.jpg"), "800x600");
  // Another picture size in both templates (the index pages' viewer shows
  // the same pictures): every picture; the thumbnails keep theirs.
  for (const char* name : {"Default.html", "_Default Picture.html"}) {
    std::string text = test::ReadFile(folders_.TemplatesFolder + name);
    text.replace(text.find("imagemaxsize=1600x1200"), 22, "imagemaxsize=640x480");
    WriteTemplate(name, text);
  }
  ASSERT_TRUE(Build());
  const auto second = Products();
  EXPECT_EQ(Remade(first, second), (std::vector<std::string>{"beach.jpg", "dunes.jpg", "meadow.jpg",
                                                             "pebble.jpg", "sunset.jpg"}));
  EXPECT_EQ(Size(Images() + "beach.jpg"), "640x480");
  EXPECT_EQ(Size(Images() + "pebble.jpg"), "400x300");

  // A thumbnail option of the template: every thumbnail.
  std::string changed = test::ReadFile(folders_.TemplatesFolder + "Default.html");
  changed.replace(changed.find("thumbquality=82"), 15, "thumbquality=70");
  WriteTemplate("Default.html", changed);
  ASSERT_TRUE(Build());
  EXPECT_EQ(Remade(second, Products()),
            (std::vector<std::string>{"tn_beach.jpg", "tn_dunes.jpg", "tn_meadow.jpg",
                                      "tn_pebble.jpg", "tn_sunset.jpg"}));
}

TEST_F(IncrementalBuildTest, AProductChangedOrRemovedByHandIsMadeAgain) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  const std::string made = test::ReadFile(Images() + "tn_dunes.jpg");
  ASSERT_EQ(test::RunCommand("convert '" + Images() + "tn_dunes.jpg' -negate '" + Images() +
                             "tn_dunes.jpg'"),
            0);
  DeleteFile(Images() + "sunset.jpg");
  DeleteFile(Images() + "pebble.jpg");  // a copy

  ASSERT_TRUE(Build());
  EXPECT_EQ(Remade(first, Products()),
            (std::vector<std::string>{"pebble.jpg", "sunset.jpg", "tn_dunes.jpg"}));
  EXPECT_EQ(test::ReadFile(Images() + "tn_dunes.jpg"), made);
}

TEST_F(IncrementalBuildTest, AForcedBuildMakesEverythingAgainWhateverTheOverwriteOptions) {
  ASSERT_TRUE(Build());
  const auto first = Products();
  window_.cbxOverwriteImages = false;
  ASSERT_TRUE(Build(true));
  const auto second = Products();
  EXPECT_EQ(Remade(first, second), all_);
  // And the products it made count as made: the next build keeps them.
  window_.cbxOverwriteImages = true;
  ASSERT_TRUE(Build());
  EXPECT_EQ(Remade(second, Products()), std::vector<std::string>{});
}

TEST_F(IncrementalBuildTest, HostileOrBrokenManifestsAreIgnoredAndEverythingIsMadeAgain) {
  const std::string manifest = Images() + kProductManifestName;
  // The manifest as the last build left it, for the cases that edit it.
  std::string current;
  const std::string dunes = dir_.file("pics/dunes.jpg");
  const struct {
    const char* attack;
    std::function<void()> plant;
    std::vector<std::string> remade;  // empty: some, but not all
  } cases[] = {
      {"garbage", [&] { test::WriteFile(manifest, std::string("\0\xff\xfe garbage\n\n\t", 14)); },
       all_},
      {"truncated", [&] { test::WriteFile(manifest, current.substr(0, current.size() / 2)); }, {}},
      {"records that name another picture as the source",
       [&] {
         std::string forged = current;
         for (size_t at = forged.find(dunes); at != std::string::npos;
              at = forged.find(dunes, at + 1)) {
           forged.replace(at, dunes.size(), dir_.file("pics/beach.jpg"));
         }
         test::WriteFile(manifest, forged);
       },
       {"dunes.jpg", "tn_dunes.jpg"}},
      {"fifo that would block the build", [&] { ASSERT_EQ(mkfifo(manifest.c_str(), 0644), 0); },
       all_},
      {"link to an endless device", [&] { ASSERT_EQ(symlink("/dev/zero", manifest.c_str()), 0); },
       all_},
      {"folder in its place", [&] { ASSERT_TRUE(ForceFolders(manifest)); }, all_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    // Every product made anew, so that a manifest of them stands.
    ASSERT_TRUE(Build(true));
    const auto before = Products();
    current = test::ReadFile(manifest);
    std::error_code ec;
    std::filesystem::remove_all(manifest, ec);
    c.plant();
    ASSERT_TRUE(Build());
    const auto after = Products();
    const std::vector<std::string> remade = Remade(before, after);
    if (c.remade.empty()) {
      // The records before the cut keep their products.
      EXPECT_FALSE(remade.empty());
      EXPECT_LT(remade.size(), all_.size());
    } else {
      EXPECT_EQ(remade, c.remade);
    }
    // The build leaves a manifest it reads again (a folder in the way
    // stays, and then nothing can be kept).
    if (std::string(c.attack) != "folder in its place") {
      ASSERT_TRUE(Build());
      EXPECT_EQ(Remade(after, Products()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace pictavo
