/*
 * Checks PickTemplate against three template files written to a temporary folder. Locked.html
 * locks the sort controls and shows its information at once, Quiet.html locks exclusion and keeps
 * its information for later, and Plain.html has no options block. The fixture wires state, grid,
 * collection and options window into one TAlbumOptionsContext. Each test then reads a pick's
 * effects from state.DisabledControls, state.TemplateInfo, the background color and the scripted
 * UI's messages.
 */
#include "app/template_pick.h"

#include <gtest/gtest.h>

#include "pictures/descriptions.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "settings/window_state.h"
#include "support/test_support.h"
#include "template/picture_list_options_window.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

// Members are built in declaration order, and the braces rely on it: the grid needs state and
// descriptions, the collection needs the grid, the options window needs the collection, and the
// context needs the options window.
struct TemplatePickFixture : ::testing::Test {
  TTempDir dir;
  TWindowState state;
  TFileDescriptions descriptions;
  TPictureGrid grid{state, descriptions};
  test::TScriptedUserInterface ui;
  TPictureCollection collection{grid, state, ui};
  TPictureListOptionsWindow host{state, collection, grid, dir.file("backgrounds"), ui};
  TAlbumOptionsContext context{state, host, {}, {}, false};
  std::string templates = dir.file("templates");

  void SetUp() override {
    WriteFile(templates + "/Locked.html",
              "<!--album-options\r\nignorefields=sort\r\ninfo=Sorted by the template^PNothing "
              "to choose\r\nautoshowinfo=yes\r\nbackcolor=0000FF\r\n-->\r\n<html></html>");
    WriteFile(templates + "/Quiet.html",
              "<!--album-options\r\nignorefields=exclude\r\ninfo=Shown on request\r\n"
              "autoshowinfo=no\r\n-->\r\n<html></html>");
    WriteFile(templates + "/Plain.html", "<html></html>");
  }
  bool Disabled(const char* control) const { return state.DisabledControls.contains(control); }
};

TEST_F(TemplatePickFixture, PickLocksIgnoredControlsAndShowsInformation) {
  // ignorefields=sort locks the sort combo and both move buttons, and autoshowinfo=yes sends the
  // information straight to the UI, with ^P turned into a CRLF line break.
  EXPECT_TRUE(PickTemplate("Locked.html", templates, context, false));
  EXPECT_TRUE(Disabled("cmbSorting"));
  EXPECT_TRUE(Disabled("btnUp"));
  EXPECT_TRUE(Disabled("btnDown"));
  EXPECT_FALSE(Disabled("btnExclude"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Sorted by the template\r\nNothing to choose"});
  EXPECT_EQ(state.btnBackgroundColor, 0x0000FFu);  // the page look comes with a pick

  // Another template gives the sort controls back and locks its own; its
  // information waits for the information command.
  EXPECT_TRUE(PickTemplate("Quiet.html", templates, context, false));
  EXPECT_FALSE(Disabled("cmbSorting"));
  EXPECT_TRUE(Disabled("btnExclude"));
  // Still one message, because autoshowinfo=no stores the text in TemplateInfo instead of showing
  // it.
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(state.TemplateInfo, "Shown on request");

  // A template without options, or a name without a file, leaves nothing locked.
  for (const char* name : {"Plain.html", "Missing.html"}) {
    SCOPED_TRACE(name);
    // Quiet is picked first each round so that the next pick has a lock and an information text to
    // clear.
    PickTemplate("Quiet.html", templates, context, false);
    // Plain exists and returns true, while Missing has no file and returns false; both still clear
    // the locks.
    EXPECT_EQ(PickTemplate(name, templates, context, false), std::string(name) == "Plain.html");
    EXPECT_TRUE(state.DisabledControls.empty());
    EXPECT_EQ(state.TemplateInfo, "");
  }
}

TEST_F(TemplatePickFixture, LoadedSettingsKeepTheirPageLook) {
  state.btnBackgroundColor = 0x00FF00;
  // While settings load, the template's backcolor is skipped but its locks still apply.
  context.SettingsLoading = true;
  PickTemplate("Locked.html", templates, context, false);
  EXPECT_EQ(state.btnBackgroundColor, 0x00FF00u);
  EXPECT_TRUE(Disabled("cmbSorting"));
}

// The build or upload that runs works on the options it started with.
TEST_F(TemplatePickFixture, RunningWorkKeepsItsOptions) {
  PickTemplate("Quiet.html", templates, context, false);
  // The final true marks work as running: the pick reports success but leaves Quiet's locks and
  // information in place and shows nothing.
  EXPECT_TRUE(PickTemplate("Locked.html", templates, context, true));
  EXPECT_TRUE(Disabled("btnExclude"));
  EXPECT_FALSE(Disabled("cmbSorting"));
  EXPECT_EQ(state.TemplateInfo, "Shown on request");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TemplatePickFixture, TemplateNameLeavingTheTemplatesFolderIsRefused) {
  WriteFile(dir.file("outside.html"),
            "<!--album-options\r\nignorefields=sort\r\ninfo=Not a template\r\n-->");
  for (const std::string& name :
       {std::string("../outside.html"), dir.file("outside.html"), std::string("")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TemplateFile(name, templates), std::nullopt);
    EXPECT_FALSE(PickTemplate(name, templates, context, false));
    EXPECT_TRUE(state.DisabledControls.empty());
    EXPECT_TRUE(ui.messages.empty());
  }
  EXPECT_EQ(TemplateFile("Plain.html", templates), templates + "/Plain.html");
  EXPECT_EQ(TemplateButtonHint(true), "Edit|Edit the current template");
  EXPECT_EQ(TemplateButtonHint(false), "New...|Create a new template");
}

}  // namespace
}  // namespace pictavo
