/*
 * Builds a scratch program layout for each album build test. SetUp fills the program folders under
 * a temporary folder, points the window's picture folder at pics and makes three 800 x 600
 * gradient JPEGs there. TWindow wires one window state into a grid, a picture list, a host and a
 * builder, and reads the picture list when it is made, so a test sets the window's boxes first.
 * Tests then write templates with WriteTemplate and check the results through Album, LogHas and
 * Size.
 */
#pragma once
// The build driver's test fixture: program folders, a picture folder with
// three real JPEG pictures (ImageMagick), templates in a temporary folder, and
// a window with its picture list and a builder on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "builder/grid_build_host.h"
#include "builder/progress_log.h"
#include "pictures/descriptions.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/file_system.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {

using test::TTempDir;

// Thumbnails at most 100 x 100; pictures at the window's 650 x 450.
inline constexpr char kGalleryTemplate[] =
    "<!--album-options\n"
    "thumbmaxsize=100x100\n"
    "-->\n"
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<a href=\"{FileUrl}\"><img src=\"{ThumbUrl}\" width=\"{ThumbWidth}\"></a>\n"
    "<!--body_end-->\n"
    "<p>Page {PageIndex} of {PageCount}</p>\n"
    "</body></html>\n";

class BuildAlbumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every picture is made with convert, so without it the test is skipped; a fixture deriving
    // from this one checks IsSkipped before going on.
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    folders_.MainDirectory = dir_.path();
    // BaseFolder and TemplatesFolder end in a slash because WriteTemplate appends the name
    // straight onto TemplatesFolder, while Album puts its own slash after AlbumsFolder.
    folders_.BaseFolder = dir_.path() + "/";
    folders_.AlbumsFolder = dir_.file("Albums");
    folders_.TemplatesFolder = dir_.file("Templates") + "/";
    folders_.SamplesFolder = dir_.file("Samples");
    folders_.SettingsFolder = dir_.file("Settings");
    folders_.BackgroundsFolder = dir_.file("Backgrounds");
    ForceFolders(folders_.AlbumsFolder);
    window_.vclShellTree = dir_.file("pics");
    window_.edtPageTitle = "Holiday";
    // Fitting 800 x 600 into the gallery's 650 x 450 scales by min(650/800, 450/600) = 0.75,
    // giving the 600 x 450 pictures and, at 100/800 = 0.125, the 100 x 75 thumbnails the tests
    // expect.
    for (const char* name : {"beach", "dunes", "sunset"}) MakePicture(name, "800x600");
  }

  void MakePicture(const std::string& name, const std::string& size) {
    ForceFolders(dir_.file("pics"));
    ASSERT_EQ(test::RunCommand("convert -size " + size + " gradient:red-blue '" +
                               dir_.file("pics/" + name + ".jpg") + "'"),
              0);
  }
  void WriteTemplate(const std::string& name, const std::string& text) {
    test::WriteFile(folders_.TemplatesFolder + name, text);
  }

  // One window with its picture list and a builder on it.
  struct TWindow {
    // The initializers use fields declared earlier (descriptions for grid, log for builder), so
    // the members below must keep their declared order.
    TWindow(TWindowState& window_state, const TProgramFolders& folders, TUserInterface& ui)
        : state(window_state),
          grid(state, descriptions),
          collection(grid, state, ui),
          host(state, grid, collection, folders.BackgroundsFolder, ui),
          builder(state, host, ui, log, folders) {
      // The picture list is read once, here; pictures made after a TWindow exists are not in its
      // list.
      collection.RefreshPictureList(state.vclShellTree, state.cmbFileFilters,
                                    state.edtExclusionFilters);
    }
    TWindowState& state;
    TFileDescriptions descriptions;
    TPictureGrid grid;
    TPictureCollection collection;
    TGridBuildHost host;
    TMemoryProgressLog log;
    TAlbumBuilder builder;
  };

  std::string Album(const std::string& rel) const { return folders_.AlbumsFolder + "/" + rel; }
  static bool LogHas(const TMemoryProgressLog& log, const std::string& text) {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::string Size(const std::string& file) {
    return test::CommandOutput("identify -format '%wx%h' '" + file + "'");
  }

  TTempDir dir_;
  TProgramFolders folders_;
  // TWindow holds this state by reference, so the boxes a build fills in, such as edtOutputDir,
  // stay in window_ for later windows.
  TWindowState window_;
  test::TScriptedUserInterface ui_;
};

}  // namespace pictavo
