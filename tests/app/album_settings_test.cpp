/*
 * Tests loading, saving and the save prompt of album settings against real files in a temporary
 * folder. The fixture wires one window state, grid and picture collection into a
 * TAlbumSettingsContext whose template callback records each template a load selects. SetUp points
 * the program folders into the temporary folder, so the .alb and .fls files land there. The tests
 * cover new albums, folder-mode loads, manual picture lists, prompt answers and failed writes that
 * must leave the current file and picture list as they were.
 */
#include "app/album_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pictures/descriptions.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

// A window's worth of album state over real folders.
struct AlbumSettingsFixture : ::testing::Test {
  TTempDir dir;
  TWindowState state;
  TFileDescriptions descriptions;
  // Members initialise in declaration order, so grid, collection and ctx must each stay below the
  // members they are built from.
  TPictureGrid grid{state, descriptions};
  test::TScriptedUserInterface ui;
  TPictureCollection collection{grid, state, ui};
  TProgramFolders folders;
  TAlbumSettingsState session;
  std::vector<std::string> templates_selected;
  // The callback records each template name a load selects, which NewWithAndWithoutDefault reads
  // back; the last argument is left null.
  TAlbumSettingsContext ctx{state,
                            grid,
                            collection,
                            folders,
                            ui,
                            session,
                            [this](const std::string& t) { templates_selected.push_back(t); },
                            nullptr};
  void SetUp() override {
    descriptions.save_with_images = false;
    folders.SettingsFolder = dir.file("settings");
    // Relative picture folders in a settings file resolve against this folder: Photos/2004 becomes
    // base/Photos/2004.
    folders.BaseFolder = dir.file("base/");
    folders.SamplesFolder = dir.file("samples");
    // Only the settings folder is created, so saves by bare name succeed while a path under a
    // missing folder fails.
    ForceFolders(folders.SettingsFolder);
  }
};

TEST_F(AlbumSettingsFixture, NewWithAndWithoutDefault) {
  // With no Default.alb and no name given, the load starts an untitled album with no current
  // settings file.
  LoadAlbumSettings(ctx);
  EXPECT_EQ(session.Caption, "Untitled - Pictavo");
  EXPECT_EQ(session.CurrentSettingsFile, "");
  EXPECT_EQ(state.cmbCharSet, "[Omit]");
  // Once Default.alb exists the same nameless load reads it, names the caption after it and passes
  // its Template key to the callback.
  WriteFile(folders.SettingsFolder + "/Default.alb",
            "[Settings]\nPageTitle=From default\nTemplate=Gallery.html\nMaxImages=9\n");
  LoadAlbumSettings(ctx);
  EXPECT_EQ(session.Caption, "Default - Pictavo");
  EXPECT_EQ(state.edtPageTitle, "From default");
  EXPECT_EQ(state.edtMaxImages, "9");
  EXPECT_EQ(templates_selected.back(), "Gallery.html");
  MarkSettingsChanged(ctx, true);
  EXPECT_EQ(session.Caption, "*Default* - Pictavo");
}

TEST_F(AlbumSettingsFixture, FolderModeLoadResolvesFolderAndSort) {
  WriteFile(folders.SettingsFolder + "/Trip.alb",
            "[Settings]\nPictureFolder=Photos/2004\nSortColumn=date - DESCENDING\n"
            "ExclusionFilters=*.tmp\n[IgnoreImages]\nIgnoreCount=1\nIgnore_1=x.jpg\n");
  LoadAlbumSettings(ctx, "Trip");
  EXPECT_EQ(state.vclShellTree, dir.file("base/Photos/2004"));
  EXPECT_EQ(grid.SortingChoiceText(), "Date - descending");
  EXPECT_EQ(state.edtExclusionFilters, "*.tmp");
  // The name was saved as x.jpg, so the ignore list matches without regard to case.
  EXPECT_TRUE(grid.IgnoredNames().Contains("X.JPG"));
  // A folder-mode load marks the picture list out of date instead of filling it.
  EXPECT_TRUE(collection.PictureListOutOfDate());
  EXPECT_EQ(session.CurrentSettingsFile, folders.SettingsFolder + "/Trip.alb");
  EXPECT_FALSE(session.SettingsChanged);
}

TEST_F(AlbumSettingsFixture, ManualModeKeepsPicturesInListFile) {
  std::string a = dir.file("p/a.png"), b = dir.file("p/b c.png");
  // Two small PNGs of different sizes, one with a blank in its name, made with ImageMagick's
  // convert.
  ASSERT_EQ(test::RunCommand("mkdir -p '" + dir.file("p") + "' && convert -size 4x3 xc:red '" + a +
                             "' && convert -size 5x2 xc:blue '" + b + "'"),
            0);
  collection.PickManuallyClicked(true);
  // Added in reverse order, yet saved with a before b.
  collection.AddPictures({b, a});
  state.edtPageTitle = "Manual";
  SaveAlbumSettings(ctx, "Hand");
  std::string fls = folders.SettingsFolder + "/Hand.fls";
  // The list is kept in display order (sorted by file name here).
  EXPECT_EQ(test::ReadFile(fls), a + "\r\n" + b + "\r\n");
  EXPECT_EQ(ui.statuses.back(), "Settings \"Hand\" saved");

  // Clearing the grid first shows that the two rows, with sizes read from the pictures, come from
  // Hand.fls.
  collection.FillPictureList({}, true);
  LoadAlbumSettings(ctx, "Hand");
  ASSERT_EQ(grid.List().RowCount(), 2);
  EXPECT_EQ(grid.List().Row(0).fldFullName, a);
  EXPECT_EQ(grid.List().Row(1).fldImageWidth, 5);

  // Back in folder mode without a custom order, the list file goes.
  collection.PickManuallyClicked(false);
  SaveAlbumSettings(ctx, "Hand");
  EXPECT_FALSE(FileExists(fls));
}

TEST_F(AlbumSettingsFixture, SavePromptAnswers) {
  session.SettingsChanged = true;
  // One answer per prompt that asks: Cancel gives false, No gives true without saving, and Yes
  // opens the save dialog, which the empty file list cancels.
  ui.answers = {TAnswer::Cancel, TAnswer::No, TAnswer::Yes, TAnswer::Yes};
  EXPECT_FALSE(PromptSaveAlbumSettings(ctx));
  EXPECT_TRUE(PromptSaveAlbumSettings(ctx));
  EXPECT_FALSE(PromptSaveAlbumSettings(ctx));  // Yes, then the save dialog is cancelled
  EXPECT_EQ(ui.dialogs.back().title, "Save Album Settings");
  EXPECT_EQ(ui.dialogs.back().filter, "Album settings (*.alb)|*.alb|All files (*.*)|*.*");
  // A bare name from the dialog is saved into the settings folder with .alb added.
  ui.files.push_back("Chosen");
  EXPECT_TRUE(PromptSaveAlbumSettings(ctx));
  EXPECT_TRUE(FileExists(folders.SettingsFolder + "/Chosen.alb"));
  EXPECT_FALSE(session.SettingsChanged);
  state.cbxPromptSaveAlbum = false;
  session.SettingsChanged = true;
  EXPECT_TRUE(PromptSaveAlbumSettings(ctx));
}

TEST_F(AlbumSettingsFixture, UnwritableSettingsKeepTheCurrentFile) {
  session.CurrentSettingsFile = "/old.alb";
  session.SettingsChanged = true;
  // The folder does not exist, so the save throws and the session keeps its old file and changed
  // flag.
  EXPECT_THROW(SaveAlbumSettings(ctx, dir.file("missing/folder/x")), EPictavo);
  EXPECT_EQ(session.CurrentSettingsFile, "/old.alb");
  EXPECT_TRUE(session.SettingsChanged);
}

// A hand-picked album whose settings file has become read-only: the failed save must not
// rewrite or delete its picture list, or reopening it would lose the pictures.
TEST_F(AlbumSettingsFixture, FailedSettingsWriteLeavesPictureListAlone) {
  std::string alb = folders.SettingsFolder + "/Hand.alb";
  std::string fls = folders.SettingsFolder + "/Hand.fls";
  WriteFile(alb, "[Settings]\nPickManual=1\n");
  WriteFile(fls, "/pictures/a.jpg\r\n/pictures/b.jpg\r\n");
  ASSERT_EQ(chmod(alb.c_str(), 0444), 0);
  for (bool manual : {false, true}) {  // folder mode would delete it, manual mode rewrite it
    SCOPED_TRACE(manual);
    collection.PickManuallyClicked(manual);
    EXPECT_THROW(SaveAlbumSettings(ctx, "Hand"), EPictavo);
    ASSERT_TRUE(FileExists(fls));
    EXPECT_EQ(test::ReadFile(fls), "/pictures/a.jpg\r\n/pictures/b.jpg\r\n");
  }
}

}  // namespace
}  // namespace pictavo
