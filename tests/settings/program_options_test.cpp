/*
 * Tests LoadProgramOptions and SaveProgramOptions, which move a TWindowState to and from a
 * TRegOrIni store, using the samples and settings folders of a TProgramFolders. OptionsFixture
 * points HOME and XDG_CONFIG_HOME into a temporary folder, so each test starts with no p.ini and a
 * first run. Store builds a fresh TRegOrIni on that same file; dropping one store and opening
 * another is how a test checks what actually reached disk.
 */
#include "settings/program_options.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/wildcard.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

struct OptionsFixture : ::testing::Test {
  TTempDir dir;
  TProgramFolders folders;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    folders.SamplesFolder = dir.file("program/Samples");
    folders.SettingsFolder = dir.file("settings");
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  // Each call opens p.ini anew; the round-trip test resets the old store first so that its writes
  // are on disk before the file is read.
  std::unique_ptr<TRegOrIni> Store() {
    return std::make_unique<TRegOrIni>(dir.file("p.ini"), dir.file("program"), dir.file("config"));
  }
};

TEST_F(OptionsFixture, FirstRunDefaultsAndRoundTrip) {
  TWindowState s;
  auto store = Store();
  ASSERT_TRUE(store->FirstRun);
  // On a first run the shell tree starts at the samples folder and every list gets its built-in
  // defaults.
  LoadProgramOptions(*store, folders, s);
  EXPECT_EQ(s.vclShellTree, folders.SamplesFolder);
  EXPECT_EQ(s.cmbDateFormatItems, DefaultDateFormats());
  // The default filter list has eight entries, and the first one is selected.
  EXPECT_EQ(s.cmbFileFiltersItems.size(), 8u);
  EXPECT_EQ(s.cmbFileFilters, DefaultPictureFilters()[0]);
  // The first choice takes every kind of picture the album reads, pages not.
  const auto all_pictures = [&](const std::string& name) {
    for (const std::string& mask : SplitMasks(s.cmbFileFilters))
      if (MatchMask(mask, name)) return true;
    return false;
  };
  for (const char* name :
       {"a.jpg", "b.JPEG", "c.gif", "d.png", "e.jp2", "f.tif", "g.heic", "h.HEIF", "i.tiff"})
    EXPECT_TRUE(all_pictures(name)) << name;
  EXPECT_FALSE(all_pictures("page.html"));
  // These two fixed entries make up the folder history on a first run.
  EXPECT_EQ(s.cmbPreviousFoldersItems,
            (std::vector<std::string>{"[MS Explorer Cache]", "[Netscape Cache]"}));
  EXPECT_TRUE(s.cbxLowercaseURLs);
  EXPECT_EQ(s.edtImageFolder, "images");

  s.cmbName = "Ann";
  s.cbxLowercaseURLs = false;
  s.cmbDefaultExt = "htm";
  s.edtImageMaxWidth = "800";
  // Index 3 selects the fourth filter, which the reload below shows is *.png.
  s.cmbFileFiltersIndex = 3;
  s.grdPictureListLook.grid_lines = 1;
  s.grdPictureListLook.column_widths["RvDefault_1"] = 222;
  s.MainWindowPlacement = {10, 20, 900, 700, 0, 1};
  SaveProgramOptions(*store, folders, s);
  store.reset();
  // This read comes after reset because the INI back end writes only when the store closes.
  std::string text = test::ReadFile(dir.file("p.ini"));
  // The samples folder of the first run is not remembered.
  EXPECT_EQ(text.find("DefaultFolder"), std::string::npos);

  TWindowState back;
  store = Store();
  EXPECT_FALSE(store->FirstRun);
  LoadProgramOptions(*store, folders, back);
  EXPECT_EQ(back.cmbName, "Ann");
  EXPECT_FALSE(back.cbxLowercaseURLs);
  EXPECT_EQ(back.cmbDefaultExt, "htm");
  EXPECT_EQ(back.edtImageMaxWidth, "800");
  EXPECT_EQ(back.cmbFileFilters, "*.png");
  EXPECT_EQ(back.grdPictureListLook.grid_lines, 1);
  EXPECT_EQ(back.grdPictureListLook.column_widths["RvDefault_1"], 222);
  EXPECT_EQ(back.MainWindowPlacement.Width, 900);
  // The first-run samples folder was not saved, so the next load starts in the Pictures folder
  // under HOME.
  EXPECT_EQ(back.vclShellTree, dir.file("Pictures"));
  // The folder shown at close joined the folder history.
  EXPECT_EQ(back.cmbPreviousFoldersItems.back(), folders.SamplesFolder);
}

TEST_F(OptionsFixture, HistoriesKeepTheirFirstFifteen) {
  TWindowState s;
  auto store = Store();
  // Twenty names are saved, five more than the history keeps.
  for (int i = 0; i < 20; ++i) s.cmbNameItems.push_back("name " + std::to_string(i));
  SaveProgramOptions(*store, folders, s);
  TWindowState back;
  LoadProgramOptions(*store, folders, back);
  ASSERT_EQ(back.cmbNameItems.size(), 15u);
  // The first fifteen survive, so the last one kept is "name 14", not "name 19".
  EXPECT_EQ(back.cmbNameItems.back(), "name 14");
}

TEST_F(OptionsFixture, LayoutOffForgetsThePictureGridOnly) {
  TWindowState s;
  auto store = Store();
  s.grdPictureListLook.grid_lines = 0;
  s.grdAlbumListLook.grid_lines = 2;
  SaveProgramOptions(*store, folders, s);
  // With restore layout off, the second save drops only the picture grid's look. On load it
  // returns to its default of 3 grid lines, while the album grid keeps its 2.
  s.cbxRestoreLayout = false;
  SaveProgramOptions(*store, folders, s);
  TWindowState back;
  LoadProgramOptions(*store, folders, back);
  EXPECT_EQ(back.grdPictureListLook.grid_lines, 3);
  EXPECT_EQ(back.grdAlbumListLook.grid_lines, 2);
}

TEST_F(OptionsFixture, RefusedValuesAreIgnored) {
  // Each value after the version is out of range or empty, so each one tests a separate refusal.
  test::WriteFile(dir.file("p.ini"),
                  "[Application]\nVersion=3500\n[FileFilters]\nFilterCount=1\nFilter_1=\"*.x\"\n"
                  "Index=7\n[ImageGrid]\nGridLines=9\n[AuthorDateFormats]\nDateFormatCount=0\n");
  TWindowState s;
  auto store = Store();
  LoadProgramOptions(*store, folders, s);
  // The single stored filter is read, but Index 7 lies past the one-entry list and becomes 0.
  // GridLines 9 is refused in favour of 3, and a DateFormatCount of 0 keeps the defaults.
  EXPECT_EQ(s.cmbFileFilters, "*.x");
  EXPECT_EQ(s.cmbFileFiltersIndex, 0);
  EXPECT_EQ(s.grdPictureListLook.grid_lines, 3);
  EXPECT_EQ(s.cmbDateFormatItems, DefaultDateFormats());
}

}  // namespace
}  // namespace pictavo
