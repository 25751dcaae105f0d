/*
 * Tests the window rules that need no widgets: tab captions and help texts, the window caption,
 * which commands and controls are enabled, history lists, dropped files and a few hint texts. Each
 * rule function takes a plain state struct (TTabView, TCommandState, TDropState) built with
 * designated initialisers, so each case sets only the fields it tests and the rest keep their
 * defaults. Table-driven cases pair each state with the result expected.
 */
#include "app/main_window_model.h"

#include <gtest/gtest.h>

#include "app/album_settings.h"
#include "app/dialog_filter.h"
#include "pictures/picture_collection.h"
#include "template/date_format.h"

namespace pictavo {
namespace {

TEST(MainWindowModel, TabCaptionsFollowUploadModeAndOptionsPage) {
  TTabView plain;
  TTabView upload{.folder_mode = true, .upload_mode = true};
  TTabView page_two{.folder_mode = true, .upload_mode = false, .options_page_two = true};
  struct Case {
    TTabTag tag;
    const TTabView& view;
    const char* caption;
  } cases[] = {
      {TTabTag::MainSettings, plain, "&1. Main Settings"},
      {TTabTag::ListOfPictures, plain, "&2. List of Pictures"},
      {TTabTag::PageDetails, plain, "&3. Page Details"},
      {TTabTag::MakeAlbum, plain, "&4. Make Album"},
      {TTabTag::MakeAlbum, upload, "&4. Upload"},
      {TTabTag::AlbumsList, plain, "&5. Albums List"},
      {TTabTag::Options, plain, "&Options-1"},
      {TTabTag::Options, page_two, "&Options-2"},
      {TTabTag::TemplateEditor, plain, "&Template Editor"},
      {TTabTag::News, plain, "News"},
  };
  for (const Case& c : cases) EXPECT_EQ(TabCaption(c.tag, c.view), c.caption);
}

TEST(MainWindowModel, HelpTextsDependOnModeAndPage) {
  // folder keeps every default, which the tab 2 text shows to be folder mode.
  TTabView folder, manual{.folder_mode = false}, upload{.upload_mode = true},
      page_two{.options_page_two = true};
  // The folder-mode text of tab 2 keeps its trailing blank.
  EXPECT_EQ(TabHelpText(TTabTag::ListOfPictures, folder, "Pictavo").back(), ' ');
  // rfind with position 0 finds only a match at the start, so these check how each help text
  // begins.
  EXPECT_EQ(TabHelpText(TTabTag::ListOfPictures, manual, "Pictavo")
                .rfind("2. Click on the Add button", 0),
            0u);
  EXPECT_EQ(TabHelpText(TTabTag::MakeAlbum, upload, "Pictavo").rfind("4. Choose an upload", 0), 0u);
  EXPECT_EQ(TabHelpText(TTabTag::MakeAlbum, folder, "Pictavo").rfind("4. Optionally", 0), 0u);
  EXPECT_EQ(TabHelpText(TTabTag::Options, page_two, "Pictavo"),
            "Options: advanced settings to control the behavior of Pictavo. Click on the Back "
            "button to display the main options.");
  EXPECT_EQ(TabHelpText(TTabTag::PageDetails, folder, "Pictavo"),
            "3. Choose a name for your album files and optionally set the maximum number of "
            "pictures per page. The other fields can be used by your chosen template to build "
            "the album. Note that all fields are optional. Disabled fields indicate they are "
            "ignored by the current template.");
  // Tags run from 1 to kTabCount, and each must have a help text.
  for (int tag = 1; tag <= kTabCount; ++tag)
    EXPECT_FALSE(TabHelpText(static_cast<TTabTag>(tag), folder, "Pictavo").empty()) << tag;
}

TEST(MainWindowModel, CaptionIsLoadingUntilTheWindowIsReady) {
  TAlbumSettingsState session;
  session.CurrentSettingsFile = "/s/Trip.alb";
  session.SettingsChanged = true;
  // The caption is stored in the session; WindowCaption shows "Loading..." until the window is
  // ready, then that caption, or "Untitled" for a fresh session.
  session.Caption = SettingsCaption(session.CurrentSettingsFile, true, "Pictavo");
  EXPECT_EQ(WindowCaption(false, session), "Loading...");
  EXPECT_EQ(WindowCaption(true, session), "*Trip* - Pictavo");
  EXPECT_EQ(WindowCaption(true, TAlbumSettingsState{}), "Untitled - Pictavo");
}

TEST(MainWindowModel, SaveFollowsTheActiveTabAndUploadMode) {
  // On settings tabs Save follows settings_changed but is off in upload mode while the tabs'
  // button stays on; on the editor tab both follow template_modified and the button reads "&Save
  // Template"; Close Page works only there.
  struct Case {
    TCommandState state;
    bool save, tabs_save;
    const char* tabs_caption;
  } cases[] = {
      {{.settings_changed = false}, false, false, "&Save Settings"},
      {{.settings_changed = true}, true, true, "&Save Settings"},
      {{.upload_mode = true, .settings_changed = true}, false, true, "&Save Settings"},
      // On the editor tab the template's state counts, not the settings'.
      {{.editor_tab_active = true, .settings_changed = true}, false, false, "&Save Template"},
      {{.editor_tab_active = true, .template_modified = true}, true, true, "&Save Template"},
  };
  for (const Case& c : cases) {
    TCommandEnabling e = EnabledCommands(c.state);
    EXPECT_EQ(e.file_save, c.save);
    EXPECT_EQ(e.tabs_save, c.tabs_save);
    EXPECT_EQ(e.tabs_save_caption, c.tabs_caption);
    EXPECT_EQ(e.close_page, c.state.editor_tab_active);
  }
}

TEST(MainWindowModel, QuickBuildThumbnailsAndOptionsRules) {
  // Quick build needs folder mode or, in manual mode, a grid row, and upload mode turns it off
  // along with the options; thumbnails need a row.
  EXPECT_TRUE(EnabledCommands({.folder_mode = true}).quick_build);
  EXPECT_FALSE(EnabledCommands({.grid_has_rows = false, .folder_mode = false}).quick_build);
  EXPECT_TRUE(EnabledCommands({.grid_has_rows = true, .folder_mode = false}).quick_build);
  EXPECT_FALSE(EnabledCommands({.upload_mode = true}).quick_build);
  EXPECT_FALSE(EnabledCommands({.upload_mode = true}).options);
  EXPECT_FALSE(EnabledCommands({.grid_has_rows = false}).thumbnails);
  EXPECT_TRUE(EnabledCommands({.grid_has_rows = true}).thumbnails);
}

TEST(MainWindowModel, SecondBuildOrOtherSettingsRefusedWhileWorkRuns) {
  // busy and transfer_running refuse the same commands, those that load other settings or start a
  // build or upload, while Save As stays on.
  for (TCommandState s : {TCommandState{.grid_has_rows = true, .busy = true},
                          TCommandState{.grid_has_rows = true, .transfer_running = true}}) {
    TCommandEnabling e = EnabledCommands(s);
    EXPECT_FALSE(e.file_new);
    EXPECT_FALSE(e.file_open);
    EXPECT_FALSE(e.quick_build);
    EXPECT_FALSE(e.thumbnails);
    EXPECT_FALSE(e.resume_upload);
    EXPECT_TRUE(e.file_save_as);
  }
}

TEST(MainWindowModel, RunningWorkHoldsTheControlsThatChangeTheAlbum) {
  const std::set<std::string> none;
  // Controls the template has switched off.
  const std::set<std::string> sort_ignored = {"cmbSorting", "btnUp", "btnDown"};
  struct Case {
    const char* control;
    const std::set<std::string>& disabled;
    bool running;
    bool enabled;
  } cases[] = {
      // A click during a build would start a second one or swap its template or pictures.
      {"btnBuildPages", none, true, false},
      {"btnUpload", none, true, false},
      {"btnDeletePages", none, true, false},
      {"cmbTemplate", none, true, false},
      {"btnExclude", none, true, false},
      {"vclShellTree", none, true, false},
      {"btnBuildPages", none, false, true},
      {"cmbTemplate", none, false, true},
      // Boxes that do not feed the running work stay usable.
      {"edtPageTitle", none, true, true},
      {"cmbPreviewBrowser", none, true, true},
      // What the template switched off stays off, whether work runs or not.
      {"btnUp", sort_ignored, false, false},
      {"cmbSorting", sort_ignored, true, false},
      {"btnExclude", sort_ignored, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(WindowControlEnabled(c.control, c.disabled, c.running), c.enabled);
  }
  // Each control in the held list must also answer true to HeldWhileWorkRuns, keeping the two in
  // step.
  for (std::string_view held : ControlsHeldWhileWorkRuns()) EXPECT_TRUE(HeldWhileWorkRuns(held));
}

TEST(MainWindowModel, HistoryAndExclusionTexts) {
  std::vector<std::string> items = {"*.jpg", "*.png", "*.JPG"};
  // An existing item moves to the front without a second copy, a new one is put in front, and an
  // empty text is not added.
  PutFirstInHistory(items, "*.png");
  EXPECT_EQ(items, (std::vector<std::string>{"*.png", "*.jpg", "*.JPG"}));
  // Names compare exactly: "*.Jpg" is a filter of its own.
  PutFirstInHistory(items, "*.Jpg");
  EXPECT_EQ(items, (std::vector<std::string>{"*.Jpg", "*.png", "*.jpg", "*.JPG"}));
  PutFirstInHistory(items, "");
  EXPECT_EQ(items.size(), 4u);

  // None dropped gives no text, one the singular sentence, more the count.
  EXPECT_EQ(HandExclusionsDroppedText(0), "");
  EXPECT_EQ(HandExclusionsDroppedText(1), "The picture excluded by hand is included again");
  EXPECT_EQ(HandExclusionsDroppedText(3), "3 pictures excluded by hand are included again");

  // The dialog offers every choice, each with its masks.
  EXPECT_EQ(DialogNameFilters(AddImagesDialogFilter()).size(), AddImagesFilters().size());
  // "Png images (*.png)|*.png" is 24 characters, so this finds it as the last entry.
  EXPECT_EQ(AddImagesDialogFilter().rfind("Png images (*.png)|*.png"),
            AddImagesDialogFilter().size() - 24);
}

TEST(MainWindowModel, DateFormatHintShowsToday) {
  // An empty format falls back to "mmmm dd, yyyy", and "|" parts today's date from the hint.
  EXPECT_EQ(DateFormatHint(""),
            DateToday("mmmm dd, yyyy") + "|Controls format of date used in album pages");
  // "yyyy" gives four characters before the "|".
  EXPECT_EQ(DateFormatHint("yyyy").substr(4), "|Controls format of date used in album pages");
}

TEST(MainWindowModel, HistoryMenuRules) {
  // Remove works for a selected item, but in the picture filter only with two or more and never in
  // the reuse-folder case here; Clear List is hidden for the picture filter and elsewhere enabled
  // once the list has an item.
  struct Case {
    THistoryBox box;
    int count;
    bool selected;
    bool remove, clear_visible, clear;
  } cases[] = {
      {THistoryBox::PictureFilter, 1, true, false, false, false},  // the last filter stays
      {THistoryBox::PictureFilter, 2, true, true, false, false},
      {THistoryBox::PictureFilter, 2, false, false, false, false},
      {THistoryBox::ReuseFolder, 3, true, false, true, true},
      {THistoryBox::Other, 0, false, false, true, false},
      {THistoryBox::Other, 1, false, false, true, true},
      {THistoryBox::Other, 1, true, true, true, true},
  };
  for (const Case& c : cases) {
    THistoryMenu m = HistoryMenuRules(c.box, c.count, c.selected);
    EXPECT_EQ(m.remove_item, c.remove);
    EXPECT_EQ(m.clear_list_visible, c.clear_visible);
    EXPECT_EQ(m.clear_list, c.clear);
  }
}

TEST(MainWindowModel, DroppedFiles) {
  TDropState tab2_manual{.active_tab = TTabTag::ListOfPictures, .pick_manually = true};
  TDropState tab2_folder{.active_tab = TTabTag::ListOfPictures};
  TDropState tab5{.active_tab = TTabTag::AlbumsList};
  TDropState busy{.busy = true, .active_tab = TTabTag::AlbumsList};
  TDropState uploading{.transfer_running = true, .active_tab = TTabTag::AlbumsList};
  TDropState uploading_tab2 = tab2_manual;
  uploading_tab2.transfer_running = true;
  TDropState manual_disabled = tab2_manual;
  manual_disabled.pick_manually_enabled = false;
  TDropState not_ready = tab2_manual;
  not_ready.window_ready = false;
  struct Case {
    const char* path;
    const TDropState& state;
    TDropAction action;
  } cases[] = {
      {"/a/Trip.ALB", tab2_folder, TDropAction::LoadSettings},
      {"/a/job.ftp", tab2_folder, TDropAction::ResumeUpload},
      {"/a/index.html", tab5, TDropAction::AddAlbum},
      {"/a/p.jpg", tab2_manual, TDropAction::AddPicture},
      {"/a/p.jpg", tab2_folder, TDropAction::None},
      {"/a/p.jpg", manual_disabled, TDropAction::None},
      {"/a/p.jpg", not_ready, TDropAction::None},
      {"/a/Trip.alb", busy, TDropAction::None},
      // A second upload started from a drop would share the running one's connection.
      {"/a/job.ftp", uploading, TDropAction::None},
      {"/a/Trip.alb", uploading, TDropAction::None},
      {"/a/index.html", uploading, TDropAction::None},
      {"/a/p.jpg", uploading_tab2, TDropAction::None},
  };
  // From tab 2, .ALB (case ignored) loads settings and .ftp resumes an upload; a page is added on
  // tab 5; a picture needs tab 2 in manual mode with manual picking on and the window ready; busy
  // or a running transfer refuses each drop.
  for (const Case& c : cases) EXPECT_EQ(DroppedFileAction(c.path, c.state), c.action) << c.path;
  // Folders: on the first tab in folder mode they become the picture folder.
  TDropState tab1{.active_tab = TTabTag::MainSettings};
  TDropState tab1_manual{.active_tab = TTabTag::MainSettings, .pick_manually = true};
  // The third argument marks a folder, so "Summer.alb" is taken as a folder and not as settings.
  EXPECT_EQ(DroppedFileAction("/a/Summer.alb", tab1, true), TDropAction::PictureFolder);
  // In manual mode or on other tabs a dropped folder does nothing.
  EXPECT_EQ(DroppedFileAction("/a/photos", tab1_manual, true), TDropAction::None);
  EXPECT_EQ(DroppedFileAction("/a/photos", tab2_folder, true), TDropAction::None);
  EXPECT_EQ(DroppedFileAction("/a/photos", tab5, true), TDropAction::None);
}

}  // namespace
}  // namespace pictavo
