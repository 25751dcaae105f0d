/*
 * Drives the main window through the fixture's scripted interface. Each test starts the window in
 * the temporary home and queues answers and file names for the questions and dialogs it expects.
 * It then acts through widgets found by object name or through the window's own methods, and
 * checks the caption, the window state, the recorded questions and launches, and the files
 * written. In a fresh home the first start asks the welcome question and then the update-check
 * question, which is why most tests queue two answers before Start. Tests that restart in a loop
 * reset the window before the store, as the fixture does.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app/main_window_model.h"
#include "app/ui/history_box_menu.h"
#include "app/ui/page_details_page.h"
#include "app/ui/picture_list_page.h"
#include "gui_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "template/url_path.h"

namespace pictavo::test {
namespace {

// The first-run question, CRLF line breaks included, since it is compared whole.
const char kWelcome[] = "Welcome to Pictavo!\r\n\r\nWould you like to open a sample photo album?";
// The one question asked when changed album settings would be lost, on closing or before a dropped
// album replaces them.
const char kSavePrompt[] =
    "Your album settings have changed (i.e. picture selections, type of template, page "
    "details).\r\n\r\nWould you like to save them for reuse later?";

// Matches the whole caption, mnemonic ampersand included, and gives nullptr when no action has it.
QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

TEST_F(GuiFixture, FreshHomeOffersTheSampleAlbum) {
  // Yes opens the sample album at the welcome question; No declines the update checks, which
  // leaves cbxPollForNews false.
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  ASSERT_GE(ui.questions.size(), 2u);
  EXPECT_EQ(ui.questions[0], kWelcome);
  // rfind from position 0 checks only that the question starts with this text.
  EXPECT_EQ(ui.questions[1].rfind("Pictavo can regularly check the Internet for updates", 0), 0u);
  EXPECT_EQ(ui.messages, std::vector<std::string>{
                             "Click on the Quick Build button to view it in your Web browser..."});
  EXPECT_EQ(Caption(), "Demo Default - Pictavo");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Find<QLineEdit>("edtPageTitle")->text(), "Landscapes of Pictavo");
  EXPECT_EQ(Find<QLineEdit>("edtMaxImages")->text(), "8");
  EXPECT_EQ(w.State().cmbTemplate, "Default.html");
  EXPECT_FALSE(w.State().cbxPollForNews);
  EXPECT_EQ(InfoText().toStdString(), TabHelpText(TTabTag::MainSettings, TTabView{}, "Pictavo"));
  EXPECT_EQ(ui.statuses.back(), "Ready (press F1 for Help)");
  // Finish closes the window and the store, writing the INI file that makes the next start a
  // normal one.
  Finish();
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();

  // The second start is no first run: no question, the INI file has the options.
  EXPECT_TRUE(FileExists(IniFile()));
  ui.questions.clear();
  Start();
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(Caption(), "Untitled - Pictavo");
}

TEST_F(GuiFixture, CaptionFollowsChangesAndSaving) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::PageDetails);
  QMenu* tabs = w.TabsMenu(2);
  EXPECT_FALSE(ActionNamed(tabs, "&Save Settings")->isEnabled());
  EXPECT_FALSE(ActionNamed(tabs, "&Close Page")->isEnabled());

  // keyClicks appends to the sample title, so the state holds "Landscapes of Pictavo 2" and
  // asterisks in the caption mark the unsaved change.
  QTest::keyClicks(Find<QLineEdit>("edtPageTitle"), " 2");
  EXPECT_EQ(w.State().edtPageTitle, "Landscapes of Pictavo 2");
  EXPECT_EQ(Caption(), "*Demo Default* - Pictavo");
  // The menu is fetched again to see the enabled states after the change.
  tabs = w.TabsMenu(2);
  EXPECT_TRUE(ActionNamed(tabs, "&Save Settings")->isEnabled());

  // The dialog's answer is a bare name; the file lands in the settings folder as Holiday.alb.
  ui.files = {std::string("Holiday")};
  w.FileSaveAs();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Save Album Settings");
  EXPECT_TRUE(ui.dialogs[0].save);
  EXPECT_TRUE(FileExists(SettingsFolder() + "/Holiday.alb"));
  EXPECT_NE(ReadFile(SettingsFolder() + "/Holiday.alb").find("PageTitle=Landscapes of Pictavo 2"),
            std::string::npos);
  EXPECT_EQ(Caption(), "Holiday - Pictavo");
  EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(), "Settings \"Holiday\" saved"),
            ui.statuses.end());
  // The second action of the same menu, checked by position, is disabled again once the settings
  // are saved.
  EXPECT_FALSE(w.TabsMenu(2)->actions()[1]->isEnabled());

  // A colour or a typed "Max. pics" change counts like any other; Save writes
  // to the current file without asking.
  QTest::keyClicks(Find<QLineEdit>("edtMaxImages"), "2");
  EXPECT_EQ(Caption(), "*Holiday* - Pictavo");
  // No dialog is shown, so the count stays at one; the "2" typed after the sample's "8" is stored
  // as MaxImages=82.
  w.FileSave();
  EXPECT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(Caption(), "Holiday - Pictavo");
  EXPECT_NE(ReadFile(SettingsFolder() + "/Holiday.alb").find("MaxImages=82"), std::string::npos);
}

TEST_F(GuiFixture, MaxPicsTakesDigitsOnly) {
  // No sample album is opened, so the box starts empty and the caption reads Untitled.
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  auto* max = Find<QLineEdit>("edtMaxImages");
  QTest::keyClicks(max, "x");
  EXPECT_EQ(max->text(), "");
  EXPECT_EQ(Caption(), "Untitled - Pictavo");  // a refused key changes nothing
  // Only the digits of "1a2" are kept, giving "12"; Backspace then leaves "1", an accepted edit
  // that marks the settings changed.
  QTest::keyClicks(max, "1a2");
  EXPECT_EQ(max->text(), "12");
  QTest::keyClick(max, Qt::Key_Backspace);
  EXPECT_EQ(max->text(), "1");
  EXPECT_EQ(w.State().edtMaxImages, "1");
  EXPECT_EQ(Caption(), "*Untitled* - Pictavo");
}

TEST_F(GuiFixture, TabsShowTheirCaptionsAndHelp) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  auto* pages = Find<QTabWidget>("vclPageControl");
  // Tags run from 1 to kTabCount and tab indices from 0, so tag t is page t - 1.
  for (int tag = 1; tag <= kTabCount; ++tag) {
    const auto t = static_cast<TTabTag>(tag);
    EXPECT_EQ(pages->tabText(tag - 1).toStdString(), TabCaption(t, TTabView{}));
    if (t == TTabTag::TemplateEditor) {
      EXPECT_FALSE(pages->isTabVisible(tag - 1));  // until a template is opened for editing
      continue;
    }
    w.SetActiveTab(t);
    EXPECT_EQ(w.ActiveTab(), t);
    EXPECT_EQ(InfoText().toStdString(), TabHelpText(t, TTabView{}, "Pictavo")) << tag;
  }
  // The options tab's second page changes its caption and its help.
  w.SetActiveTab(TTabTag::Options);
  QTest::mouseClick(Find<QPushButton>("btnMoreOptions"), Qt::LeftButton);
  // Index 5 is the options tab, whose caption carries the page number.
  EXPECT_EQ(pages->tabText(5), "&Options-2");
  EXPECT_EQ(InfoText(),
            "Options: advanced settings to control the behavior of Pictavo. Click on the Back "
            "button to display the main options.");
  QTest::mouseClick(Find<QPushButton>("btnBackOptions"), Qt::LeftButton);
  EXPECT_EQ(pages->tabText(5), "&Options-1");
  // Options are program settings, not album settings.
  EXPECT_EQ(Caption(), "Untitled - Pictavo");
}

TEST_F(GuiFixture, ClosePromptAnswers) {
  // Cancel keeps the window; No closes it without writing; Yes with a name saves Kept.alb and
  // closes; Yes with the dialog cancelled keeps the window.
  struct Case {
    // Answers to the save prompt, queued in order.
    std::vector<TAnswer> answers;
    std::optional<std::string> file;  // the Save As dialog's answer
    // Whether the window is expected to be hidden after close().
    bool closes;
    const char* saved;  // the settings file written, or nullptr
  } cases[] = {
      {{TAnswer::Cancel}, std::nullopt, false, nullptr},
      {{TAnswer::No}, std::nullopt, true, nullptr},
      {{TAnswer::Yes}, std::string("Kept"), true, "Kept.alb"},
      {{TAnswer::Yes}, std::nullopt, false, nullptr},  // Save As cancelled: the window stays
  };
  for (const Case& c : cases) {
    // Each case starts over with a new scripted interface defaulting to No, so answers and records
    // of the previous case play no part.
    ui = TScriptedUserInterface();
    ui.default_answer = TAnswer::No;
    TfrmAlbum& w = Start();
    QTest::keyClicks(Find<QLineEdit>("edtPageTitle"), "Changed");
    ui.questions.clear();
    ui.answers.assign(c.answers.begin(), c.answers.end());
    // A nullopt entry answers the Save As dialog as cancelled.
    ui.files = {c.file};
    w.close();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], kSavePrompt);
    EXPECT_EQ(w.isVisible(), !c.closes);
    if (c.saved) {
      EXPECT_TRUE(FileExists(SettingsFolder() + "/" + c.saved));
    }
    // The window goes before the store it was built on, and both before the next Start.
    window.reset();
    store.reset();
  }
}

TEST_F(GuiFixture, CommandLineAlbumReplacesTheFirstSettings) {
  // A Default.alb in the settings folder is what the command-line album has to replace.
  WriteFile(SettingsFolder() + "/Default.alb", "[Settings]\nPageTitle=Default page\n");
  // Template=Journal, given without extension, turns up as Journal.html in the state.
  WriteFile(home.file("albums/Trip.alb"), "[Settings]\nPageTitle=Trip page\nTemplate=Journal\n");
  // --dir is the folder the names that follow it are found in.
  TCommandLine command_line =
      ParseCommandLine({"Trip.alb", "--dir=" + home.file("albums/"), "--no-news"});
  // The working directory is put back after Start so that whatever the start-up does with it does
  // not reach later tests.
  const QString cwd = QDir::currentPath();
  TfrmAlbum& w = Start(command_line);
  QDir::setCurrent(cwd);
  EXPECT_EQ(Caption(), "Trip - Pictavo");
  EXPECT_EQ(w.State().edtPageTitle, "Trip page");
  // The template list was filled before the file was opened.
  EXPECT_EQ(w.State().cmbTemplate, "Journal.html");
  // With --no-news and an album given, not even the first-run questions are asked.
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(GuiFixture, DroppedFiles) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  WriteFile(home.file("Trip.alb"), "[Settings]\nPageTitle=Trip page\n");
  WriteFile(home.file("photo.jpg"), "not really");
  w.SetActiveTab(TTabTag::ListOfPictures);
  EXPECT_FALSE(w.OpenDroppedFile(home.file("photo.jpg")));  // folder mode: nothing happens

  // Unsaved settings are offered for saving before a dropped album replaces them.
  QTest::keyClicks(Find<QLineEdit>("edtPageTitle"), "Unsaved");
  ui.questions.clear();
  // Cancel at the save prompt still reports the drop as handled, but keeps the unsaved title.
  ui.answers = {TAnswer::Cancel};
  EXPECT_TRUE(w.OpenDroppedFile(home.file("Trip.alb")));
  EXPECT_EQ(ui.questions, std::vector<std::string>{kSavePrompt});
  EXPECT_EQ(w.State().edtPageTitle, "Unsaved");
  // No drops the change and opens the dropped album.
  ui.answers = {TAnswer::No};
  EXPECT_TRUE(w.OpenDroppedFile(home.file("Trip.alb")));
  EXPECT_EQ(Caption(), "Trip - Pictavo");
  EXPECT_EQ(Find<QLineEdit>("edtPageTitle")->text(), "Trip page");

  // A folder dragged from the file manager onto the first tab is the picture folder.
  ForceFolders(home.file("photos"));
  EXPECT_FALSE(w.OpenDroppedFile(home.file("photos")));  // not on tab 2
  w.SetActiveTab(TTabTag::MainSettings);
  EXPECT_TRUE(w.OpenDroppedFile(home.file("photos")));
  EXPECT_EQ(w.State().vclShellTree, home.file("photos"));
  // Setting the picture folder counts as an album change, hence the asterisks.
  EXPECT_EQ(Caption(), "*Trip* - Pictavo");

  // The album folder box refuses the characters a folder name cannot hold here.
  auto* folder = Find<QLineEdit>("edtOutputDir");
  // Only the letters stay: the quote, star, angle brackets, question mark and bar are refused.
  QTest::keyClicks(folder, "Sum\"*<>?|mer");
  EXPECT_EQ(folder->text(), "Summer");
}

TEST_F(GuiFixture, InformationPanelOptionIsSavedAndRestored) {
  ui.answers = {TAnswer::No, TAnswer::No};
  Start();
  auto* box = Find<QCheckBox>("cbxShowInfoPanel");
  ASSERT_TRUE(box->isChecked());
  // Unchecking hides the information panel at once.
  box->click();
  EXPECT_FALSE(Find<QWidget>("pnlInfo")->isVisible());
  Finish();
  const std::string ini = ReadFile(IniFile());
  // The INI file stores the choice as 0 and the next start reads it back.
  EXPECT_NE(ini.find("ShowInfoPanel=0"), std::string::npos);
  Start();
  EXPECT_FALSE(Find<QWidget>("pnlInfo")->isVisible());
  EXPECT_FALSE(Find<QCheckBox>("cbxShowInfoPanel")->isChecked());
}

TEST_F(GuiFixture, StoreSwitchKeepsProfiles) {
  ui.answers = {TAnswer::No, TAnswer::No};
  Start();
  Finish();
  // A profile and thumbnail settings that the options save does not write.
  std::string ini = ReadFile(IniFile());
  // Sections the options save does not write are appended, to see that switching stores carries
  // over what is already stored.
  ini += "[Ftp_Home]\r\nHost=ftp.example.org\r\n[Thumbnails]\r\nMaxWidth=120\r\n";
  WriteFile(IniFile(), ini);
  Start();
  auto* box = Find<QCheckBox>("cbxStoreInRegistry");
  ASSERT_FALSE(box->isChecked());
  // Checking the box moves the settings to registry.ini in the config folder, and the INI file
  // records UseRegistry=1.
  box->click();
  Finish();
  const std::string registry = ReadFile(home.path() + "/.config/JW Pictavo/registry.ini");
  EXPECT_NE(registry.find("Host=ftp.example.org"), std::string::npos);
  EXPECT_NE(registry.find("MaxWidth=120"), std::string::npos);
  EXPECT_NE(registry.find("ShowInfoPanel=1"), std::string::npos);
  EXPECT_NE(ReadFile(IniFile()).find("UseRegistry=1"), std::string::npos);
  Start();
  EXPECT_TRUE(Find<QCheckBox>("cbxStoreInRegistry")->isChecked());
  // After the restart the store reads from the new place, profile included.
  EXPECT_EQ(store->ReadString("Ftp_Home", "Host", ""), "ftp.example.org");
}

TEST_F(GuiFixture, HistoryBoxMenu) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  w.State().cmbNameItems = {"Ann", "Bob"};
  w.State().cmbName = "Bob";
  // RefreshWidgets pushes the state into the widgets; the history menu is found as the box's child
  // of type THistoryBoxMenu.
  w.RefreshWidgets();
  auto* name = Find<QComboBox>("cmbName");
  auto* menu = name->findChild<THistoryBoxMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(ActionNamed(menu->Menu(), "&Remove Item")->isEnabled());
  // With "Bob" no longer listed, Remove Item is disabled afterwards.
  menu->RemoveItem();
  EXPECT_EQ(w.State().cmbNameItems, std::vector<std::string>{"Ann"});
  EXPECT_EQ(name->currentText(), "Bob");  // the text stays, the entry goes
  EXPECT_FALSE(ActionNamed(menu->Menu(), "&Remove Item")->isEnabled());

  ui.questions.clear();
  // No at the confirmation leaves the list alone; Yes empties both the state and the box.
  ui.answers = {TAnswer::No};
  menu->ClearList();
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want to clear the list?"});
  EXPECT_EQ(w.State().cmbNameItems.size(), 1u);
  ui.answers = {TAnswer::Yes};
  menu->ClearList();
  EXPECT_TRUE(w.State().cmbNameItems.empty());
  EXPECT_EQ(name->count(), 0);
  EXPECT_EQ(Caption(), "Untitled - Pictavo");  // program options, not album settings

  // The picture-filter box keeps its last entry and cannot be cleared.
  auto* filters = Find<QComboBox>("cmbFileFilters");
  auto* filter_menu = filters->findChild<THistoryBoxMenu*>();
  w.State().cmbFileFiltersItems = {"*.jpg"};
  w.State().cmbFileFilters = "*.jpg";
  w.RefreshWidgets();
  QMenu* m = filter_menu->Menu();
  EXPECT_FALSE(ActionNamed(m, "&Remove Item")->isEnabled());
  EXPECT_FALSE(ActionNamed(m, "Clear &List...")->isVisible());
}

TEST_F(GuiFixture, BackgroundPreviewPage) {
  // Yes opens the sample album, whose background is Paper.png.
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  ASSERT_EQ(w.State().cmbBackgroundImage, "Paper.png");
  w.ShowBackground();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].kind, TLaunch::TKind::Opener);  // no browser named: the desktop's
  // The launch address is a URL; UrlToPath turns it back into the path of the written page.
  const std::string page = UrlToPath(launches[0].address);
  EXPECT_EQ(NamePart(page), "Paper.html");
  EXPECT_EQ(ReadFile(page), BackgroundPageText(JoinPath(w.Folders().BackgroundsFolder, "Paper.png"),
                                               w.State().btnBackgroundColor));
  // Nothing is written beside the user's backgrounds.
  EXPECT_FALSE(FileExists(JoinPath(w.Folders().BackgroundsFolder, "Paper.html")));

  // With a browser named, the launch runs that program, --new-window first.
  w.State().cmbPreviewBrowser = "firefox";
  w.ShowBackground();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].program, "firefox");
  EXPECT_EQ(launches[1].args.front(), "--new-window");
  window.reset();
  EXPECT_FALSE(FileExists(page));  // the preview page goes with the window
}

TEST_F(GuiFixture, AddingABackground) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  auto* page = Find<TPageDetailsPage>("tabPageDetails");
  auto* list = Find<QComboBox>("cmbBackgroundImage");
  const std::string folder = w.Folders().BackgroundsFolder;
  // Paper.png is already in the backgrounds folder; its bytes are kept to compare after the No
  // answer.
  const std::string original = ReadFile(JoinPath(folder, "Paper.png"));
  WriteFile(home.file("new/Paper.png"), "replacement");
  WriteFile(home.file("new/Stripes.png"), "stripes");
  // Counts entries named Paper.png, to see that replacing leaves exactly one.
  auto entries = [&] {
    int n = 0;
    for (int i = 0; i < list->count(); ++i) n += list->itemText(i) == "Paper.png";
    return n;
  };

  // A new name is copied in and selected; the change counts.
  page->AddBackground(home.file("new/Stripes.png"));
  EXPECT_EQ(ReadFile(JoinPath(folder, "Stripes.png")), "stripes");
  EXPECT_EQ(list->currentText(), "Stripes.png");
  EXPECT_EQ(w.State().cmbBackgroundImage, "Stripes.png");
  EXPECT_EQ(Caption(), "*Untitled* - Pictavo");

  // A listed name asks first; No keeps the old file.
  ui.questions.clear();
  ui.answers = {TAnswer::No};
  page->AddBackground(home.file("new/Paper.png"));
  EXPECT_EQ(ui.questions, std::vector<std::string>{
                              "\"Paper.png\" is already in the background list. Do you want to "
                              "replace it?"});
  EXPECT_EQ(ReadFile(JoinPath(folder, "Paper.png")), original);
  EXPECT_EQ(list->currentText(), "Stripes.png");
  // Yes replaces it and leaves one entry of that name, selected.
  ui.answers = {TAnswer::Yes};
  page->AddBackground(home.file("new/Paper.png"));
  EXPECT_EQ(ReadFile(JoinPath(folder, "Paper.png")), "replacement");
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(list->currentText(), "Paper.png");

  // Choosing the file already in the backgrounds folder keeps it whole.
  ui.questions.clear();
  page->AddBackground(JoinPath(folder, "Paper.png"));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(ReadFile(JoinPath(folder, "Paper.png")), "replacement");
}

TEST_F(GuiFixture, WindowSizeAndOptionBoxesAreKept) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  w.resize(910, 690);
  // "Process images" fills both maximum sizes when they are empty.
  w.SetActiveTab(TTabTag::Options);
  w.SetOptionsPage(2);
  auto* width = Find<QLineEdit>("edtImageMaxWidth");
  auto* height = Find<QLineEdit>("edtImageMaxHeight");
  auto* process = Find<QCheckBox>("cbxAutomaticResize");
  // Off, then the width is cleared; switching on again leaves it empty because the height box
  // still holds a size.
  process->click();  // off
  w.State().edtImageMaxWidth.clear();
  w.RefreshWidgets();
  process->click();  // on, but the height box still holds a size
  EXPECT_EQ(width->text(), "");
  EXPECT_EQ(height->text(), "450");
  // Off again, and with both boxes empty the next switch on fills in 640 by 480.
  process->click();
  w.State().edtImageMaxHeight.clear();
  w.RefreshWidgets();
  process->click();
  EXPECT_EQ(w.State().edtImageMaxWidth, "640");
  EXPECT_EQ(w.State().edtImageMaxHeight, "480");
  EXPECT_EQ(height->text(), "480");
  // Finish writes the window size and the boxes; the restart reads them back.
  Finish();

  Start();
  EXPECT_EQ(window->size(), QSize(910, 690));
  EXPECT_EQ(window->State().edtImageMaxWidth, "640");
}

TEST_F(GuiFixture, EditMenuFollowsTheFocusedBox) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  // The window must be active for the focus to land in the box.
  QApplication::setActiveWindow(&w);
  w.SetActiveTab(TTabTag::PageDetails);
  QMenu* edit = nullptr;
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == "&Edit") edit = a->menu();
  ASSERT_NE(edit, nullptr);
  // One letter per command, in the order Undo, Cut, Copy, Paste, Select All, 1 when enabled;
  // aboutToShow is emitted first, as the menu would on opening.
  auto state = [&] {
    emit edit->aboutToShow();
    std::string flags;
    for (const char* caption : {"&Undo", "Cu&t", "&Copy", "&Paste", "&Select All"})
      flags += ActionNamed(edit, caption)->isEnabled() ? '1' : '0';
    return flags;
  };
  auto* title = Find<QLineEdit>("edtPageTitle");
  title->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), title);
  EXPECT_EQ(state(), "00011");  // text but no selection, nothing to undo
  title->selectAll();
  EXPECT_EQ(state(), "01111");
  ActionNamed(edit, "Cu&t")->trigger();
  EXPECT_EQ(title->text(), "");
  EXPECT_EQ(w.State().edtPageTitle, "");
  // After Cut the box is empty: Undo and Paste are on, and Select All is off with nothing to
  // select.
  EXPECT_EQ(state(), "10010");
  ActionNamed(edit, "&Undo")->trigger();
  EXPECT_EQ(title->text(), "Landscapes of Pictavo");
  // A control without text to edit gets no edit command.
  Find<QPushButton>("btnAddBackground")->setFocus();
  EXPECT_EQ(state(), "00000");
}

TEST_F(GuiFixture, ProgramSwitchesWithoutWindow) {
  // The built program is run as a separate process.
  const std::string program = PICTAVO_GUI_PROGRAM;
  int status = -1;
  // rfind at 0 checks how the output starts; status receives the exit code.
  EXPECT_EQ(CommandOutput("'" + program + "' --version", &status).rfind("Pictavo 3.5 (commit ", 0),
            0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CommandOutput("'" + program + "' --help", &status).rfind("Usage: pictavo", 0), 0u);
  EXPECT_EQ(status, 0);
  // --uninstall as the only argument ends without a window.
  const std::string registry = home.path() + "/.config/JW Pictavo/registry.ini";
  // With UseRegistry=1 the settings live in registry.ini; --uninstall removes that file and sets
  // UseRegistry back to 0 in the INI file.
  WriteFile(IniFile(), "[Application]\r\nUseRegistry=1\r\nVersion=3500\r\n");
  WriteFile(registry, "[Author]\r\nName=Ann\r\n");
  // QT_QPA_PLATFORM=offscreen lets the program run without a display, and timeout ends it after 60
  // seconds should it wait.
  EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen timeout 60 '" + program + "' --uninstall"), 0);
  EXPECT_FALSE(FileExists(registry));
  EXPECT_NE(ReadFile(IniFile()).find("UseRegistry=0"), std::string::npos);
}

// Keys that the window and a focused control both use act on the control
// that has the focus, and only there.
TEST_F(GuiFixture, SharedKeysActOnTheFocusedControl) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.activateWindow();
  // Key clicks reach the shortcuts only in the active window, so the test waits until it is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.SetActiveTab(TTabTag::ListOfPictures);
  int colour_asked = 0;
  // The colour dialog is replaced by a counter that returns no colour.
  w.PictureList().ChooseColor = [&colour_asked](const QColor&) -> std::optional<QColor> {
    ++colour_asked;
    return std::nullopt;
  };
  QWidget* grid = Find<QWidget>("grdPictureList");
  grid->setFocus();
  // Ctrl+B on the focused picture grid asks for a colour, and the tab stays.
  QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(colour_asked, 1);
  EXPECT_EQ(w.ActiveTab(), TTabTag::ListOfPictures);

  // Elsewhere Ctrl+B is Quick Build.
  w.SetActiveTab(TTabTag::PageDetails);
  QWidget* title = Find<QWidget>("edtPageTitle");
  title->setFocus();
  QTest::keyClick(title, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(colour_asked, 1);
  // Quick Build switches to the Make Album tab.
  EXPECT_EQ(w.ActiveTab(), TTabTag::MakeAlbum);
}

TEST_F(GuiFixture, HelpOpensTheHelpPageInTheBrowser) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.ShowHelp();
  ASSERT_EQ(launches.size(), 1u);
  // The help page comes either as the launch address or as the last argument to a browser program,
  // depending on the kind of launch.
  const std::string address = launches[0].address.empty() && !launches[0].args.empty()
                                  ? launches[0].args.back()
                                  : launches[0].address;
  EXPECT_NE(address.find("/Help/index.html"), std::string::npos) << address;
  EXPECT_TRUE(ui.errors.empty());
}

}  // namespace
}  // namespace pictavo::test
