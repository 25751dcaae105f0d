/*
 * Tests decisions made at startup. LoadFirstAlbumSettings picks which album settings file to load
 * on a first or later run, and AskAboutNews decides when to ask about checking for news and what
 * it returns. RunUninstall moves the settings out of the registry store back to the INI file, and
 * PrepareIniFile decides where that INI file lives. The album tests share one window state, grid,
 * collection and scripted user interface through a TAlbumSettingsContext, whose session records
 * the caption and the settings file loaded.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/album_settings.h"
#include "pictures/descriptions.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/file_system.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

// Members are initialised in declaration order, and grid takes state and descriptions, collection
// takes grid, and ctx takes all of them. Moving one above what it references would hand it an
// unbuilt object.
struct StartupFixture : ::testing::Test {
  TTempDir dir;
  TWindowState state;
  TFileDescriptions descriptions;
  TPictureGrid grid{state, descriptions};
  test::TScriptedUserInterface ui;
  TPictureCollection collection{grid, state, ui};
  TProgramFolders folders;
  TAlbumSettingsState session;
  TAlbumSettingsContext ctx{state, grid, collection, folders, ui, session, nullptr, nullptr};
  void SetUp() override {
    descriptions.save_with_images = false;
    folders.SettingsFolder = dir.file("settings");
    folders.BaseFolder = dir.file("base/");
    folders.SamplesFolder = dir.file("samples");
    ForceFolders(folders.SettingsFolder);
  }
  // An album settings file is named after its settings with ".alb" and holds the page title under
  // [Settings]. The tests read that title back through state.edtPageTitle to see which file was
  // loaded.
  void WriteSettings(const std::string& name, const std::string& title) {
    WriteFile(folders.SettingsFolder + "/" + name + ".alb",
              "[Settings]\nPageTitle=" + title + "\n");
  }
};

TEST_F(StartupFixture, FirstRunOffersTheSampleAlbum) {
  WriteSettings("Demo Default", "Sample");
  WriteSettings("Default", "Plain");
  // On a first run with both files present, the single Yes answer takes the sample. The caption is
  // the settings name followed by " - Pictavo".
  ui.answers = {TAnswer::Yes};
  EXPECT_EQ(LoadFirstAlbumSettings(ctx, true), TFirstSettings::Sample);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0],
            "Welcome to Pictavo!\r\n\r\nWould you like to open a sample photo album?");
  EXPECT_EQ(session.Caption, "Demo Default - Pictavo");
  EXPECT_EQ(state.edtPageTitle, "Sample");
  EXPECT_EQ(ui.messages, (std::vector<std::string>{
                             "Click on the Quick Build button to view it in your Web browser..."}));
}

TEST_F(StartupFixture, DeclinedSampleOrLaterRunLoadsDefault) {
  WriteSettings("Demo Default", "Sample");
  WriteSettings("Default", "Plain");
  ui.answers = {TAnswer::No};
  EXPECT_EQ(LoadFirstAlbumSettings(ctx, true), TFirstSettings::Default);
  EXPECT_EQ(session.Caption, "Default - Pictavo");
  EXPECT_EQ(state.edtPageTitle, "Plain");

  // A fresh scripted interface shows that a later run asks nothing and goes straight to "Default".
  test::TScriptedUserInterface later_ui;
  TAlbumSettingsContext later{state,    grid,    collection, folders,
                              later_ui, session, nullptr,    nullptr};
  EXPECT_EQ(LoadFirstAlbumSettings(later, false), TFirstSettings::Default);
  EXPECT_TRUE(later_ui.questions.empty());
}

TEST_F(StartupFixture, NothingToLoadWithoutSettingsFiles) {
  // With no ".alb" file at all, even a first run returns None and leaves the current settings file
  // empty.
  EXPECT_EQ(LoadFirstAlbumSettings(ctx, true), TFirstSettings::None);
  EXPECT_TRUE(ui.questions.empty());  // no sample, no question
  EXPECT_EQ(session.CurrentSettingsFile, "");
}

TEST(Startup, NewsQuestionOnFirstRunAndOldSettings) {
  // Each row gives: first run, stored settings version, scripted answer, the box before, the box
  // expected after, and whether a question is expected. The question comes on a first run or with
  // version 3100, not with 3200, where the box is returned as it was. Yes ticks the box; No clears
  // it on a first run but keeps it with old settings.
  struct Case {
    bool first_run;
    int version;
    TAnswer answer;
    bool before, after, asked;
  } cases[] = {
      {true, kSettingsVersion, TAnswer::Yes, false, true, true},
      {true, kSettingsVersion, TAnswer::No, false, false, true},
      {false, 3100, TAnswer::Yes, false, true, true},
      {false, 3100, TAnswer::No, true, true, true},  // No keeps a ticked box
      {false, 3200, TAnswer::Yes, false, false, false},
  };
  for (const Case& c : cases) {
    test::TScriptedUserInterface ui;
    ui.answers = {c.answer};
    EXPECT_EQ(AskAboutNews(ui, c.first_run, c.version, c.before, "Pictavo"), c.after);
    ASSERT_EQ(ui.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(ui.questions[0].rfind("Pictavo can regularly check the Internet", 0), 0u);
    }
  }
}

TEST(Startup, UninstallDeletesTheRegistrySettings) {
  TTempDir dir;
  const std::string ini = dir.file("prog/pictavo.ini");
  ForceFolders(dir.file("prog"));
  std::string registry;
  {
    TRegOrIni store(ini, dir.file("prog"), dir.file("config"));
    // SetUseIni(false) moves the store to its registry file, whose name is taken before the store
    // goes out of scope.
    store.SetUseIni(false);
    store.WriteString("Author", "Name", "Ann");
    registry = store.RegistryFileName();
  }
  ASSERT_TRUE(FileExists(registry));
  {
    TRegOrIni store(ini, dir.file("prog"), dir.file("config"));
    ASSERT_FALSE(store.UseIni);
    // After uninstall the registry file is gone and the INI file records UseRegistry=0, so the
    // next store opens in INI mode.
    RunUninstall(store);
  }
  EXPECT_FALSE(FileExists(registry));
  EXPECT_NE(test::ReadFile(ini).find("UseRegistry=0"), std::string::npos);
  TRegOrIni after(ini, dir.file("prog"), dir.file("config"));
  EXPECT_TRUE(after.UseIni);
}

TEST(Startup, IniFileOfAFreshAccountGetsItsFolder) {
  TTempDir dir;
  // XDG_CONFIG_HOME points at the temporary folder only around the call and is then restored or
  // unset, so later tests see the environment as before.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  // With no named file, the INI file goes into a "pictavo" folder under XDG_CONFIG_HOME, and the
  // call creates that folder.
  const std::string path = PrepareIniFile(std::nullopt, dir.file("prog"));
  if (old) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(path, dir.file("config/pictavo/pictavo.ini"));
  EXPECT_TRUE(FolderExists(dir.file("config/pictavo")));
  // A named file that exists where the program was started is that file.
  WriteFile(dir.file("mine.ini"), "");
  EXPECT_EQ(PrepareIniFile(dir.file("mine.ini"), dir.file("prog")), dir.file("mine.ini"));
}

}  // namespace
}  // namespace pictavo
