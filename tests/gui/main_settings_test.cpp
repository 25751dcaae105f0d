#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "gui_fixture.h"
#include "platform/file_system.h"

namespace pictavo::test {
namespace {

QAction* FileMenuAction(TfrmAlbum& w, const QString& text) {
  for (QAction* menu : w.menuBar()->actions()) {
    if (menu->text() != QStringLiteral("&File")) continue;
    for (QAction* a : menu->menu()->actions())
      if (a->text() == text) return a;
  }
  return nullptr;
}

// Picking a template from the list brings its album options: the controls it
// ignores are greyed until a template that uses them is picked.
TEST_F(GuiFixture, TemplatePickLocksTheControlsItIgnores) {
  ui.answers = {TAnswer::No, TAnswer::No};
  Start();
  const std::string templates = home.path() + "/.local/share/pictavo/Templates";
  ASSERT_TRUE(FolderExists(templates));
  Finish();
  WriteFile(templates + "/Sorted.html",
            "<!--album-options\r\nignorefields=sort\r\n-->\r\n<html></html>");
  TfrmAlbum& w = Start();
  auto* list = Find<QComboBox>("cmbTemplate");
  const int sorted = list->findText(QStringLiteral("Sorted.html"));
  ASSERT_GE(sorted, 0);
  auto* edit = Find<QPushButton>("btnEditTemplate");

  list->setCurrentIndex(sorted);
  for (const char* name : {"cmbSorting", "btnUp", "btnDown"})
    EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QWidget>("cmbFileFilters")->isEnabled());
  EXPECT_EQ(edit->text(), "&Edit...");
  EXPECT_EQ(Caption(), "*Untitled* - Pictavo");

  list->setCurrentIndex(list->findText(QStringLiteral("Default.html")));
  EXPECT_TRUE(Find<QWidget>("cmbSorting")->isEnabled());
  EXPECT_TRUE(w.State().DisabledControls.empty());

  // A name typed for a template that does not exist yet: the button creates one.
  w.State().cmbTemplate = "Brand new.html";
  list->setEditable(true);
  list->setCurrentText(QStringLiteral("Brand new.html"));
  EXPECT_EQ(edit->text(), "&New...");
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// A build or upload runs with the event loop turning: the controls that would
// start another one or change its album are greyed, and closing waits for it.
TEST_F(GuiFixture, RunningWorkHoldsCommandsAndDefersClosing) {
  for (bool building : {true, false}) {
    SCOPED_TRACE(building);
    ui = TScriptedUserInterface();
    ui.default_answer = TAnswer::No;
    TfrmAlbum& w = Start();
    WriteFile(home.file("Other.alb"), "[Settings]\nPageTitle=Other\n");
    QTest::keyClicks(Find<QLineEdit>("edtPageTitle"), "Changed");
    w.SetWorkRunning(building, !building);
    for (const char* held : {"btnBuildPages", "btnUpload", "btnDeletePages", "cmbTemplate",
                             "btnExclude", "vclShellTree", "btnQuickBuild"})
      EXPECT_FALSE(Find<QWidget>(held)->isEnabled()) << held;
    EXPECT_TRUE(Find<QWidget>("edtPageTitle")->isEnabled());
    EXPECT_FALSE(FileMenuAction(w, QStringLiteral("&New"))->isEnabled());
    EXPECT_FALSE(FileMenuAction(w, QStringLiteral("&Open..."))->isEnabled());
    EXPECT_FALSE(FileMenuAction(w, QStringLiteral("&Resume Upload..."))->isEnabled());
    EXPECT_FALSE(w.OpenDroppedFile(home.file("Other.alb")));
    EXPECT_EQ(w.State().edtPageTitle.rfind("Changed"), w.State().edtPageTitle.size() - 7);

    // Closing is refused silently and remembered, so the work can stop.
    ui.questions.clear();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.IsClosing());
    EXPECT_TRUE(ui.questions.empty());

    // When the work has ended the window closes (after the save prompt).
    w.SetWorkRunning(false, false);
    EXPECT_TRUE(Find<QWidget>("btnBuildPages")->isEnabled());
    EXPECT_TRUE(FileMenuAction(w, QStringLiteral("&New"))->isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.questions.size(), 1u);
    window.reset();
    store.reset();
  }
}

TEST_F(GuiFixture, OptionBrowseButtonsFillTheProgramBoxes) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::Options);
  w.SetOptionsPage(2);
  const std::string editor = home.file("tools/html editor");
  WriteFile(editor, "#!/bin/sh\n");

  ui.files = {editor};
  Find<QPushButton>("btnBrowseEditor")->click();
  EXPECT_EQ(ui.dialogs.back().title, "Choose Default Editor");
  EXPECT_EQ(w.State().edtDefaultEditor, "\"" + editor + "\"");
  EXPECT_EQ(Find<QLineEdit>("edtDefaultEditor")->text().toStdString(), "\"" + editor + "\"");
  // Cancel keeps the box; the next dialog starts at the chosen program.
  Find<QPushButton>("btnBrowseEditor")->click();
  EXPECT_EQ(ui.dialogs.back().folder, home.file("tools/"));
  EXPECT_EQ(w.State().edtDefaultEditor, "\"" + editor + "\"");

  w.State().cmbPreviewBrowser = "+chromium --incognito";
  w.RefreshWidgets();
  ui.files = {std::string("/usr/bin/firefox")};
  Find<QPushButton>("btnBrowseBrowser")->click();
  EXPECT_EQ(ui.dialogs.back().title, "Choose Browser");
  EXPECT_EQ(w.State().cmbPreviewBrowser, "+/usr/bin/firefox");
  EXPECT_EQ(Find<QComboBox>("cmbPreviewBrowser")->currentText(), "+/usr/bin/firefox");
}

// The folder tree's menu: a new subfolder, the trash (after a question) and
// the file manager.
TEST_F(GuiFixture, FolderTreeMenuMakesAndTrashesFolders) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  const std::string pictures = home.path() + "/Pictures";
  std::filesystem::create_directories(pictures + "/Trip");
  w.OpenDroppedFile(pictures + "/Trip");  // a folder dropped on tab 1 is the picture folder
  ASSERT_EQ(w.State().vclShellTree, pictures + "/Trip");
  auto* tree = Find<QTreeView>("vclShellTree");
  auto* menu = Find<QMenu>("pmnShellTree");
  ASSERT_NE(menu, nullptr);
  auto item = [menu](const char* name) {
    return menu->findChild<QAction*>(QString::fromLatin1(name));
  };
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  tree->setCurrentIndex(model->index(QString::fromStdString(pictures + "/Trip")));

  item("smnNewFolder")->trigger();
  EXPECT_TRUE(FolderExists(pictures + "/Trip/New Folder"));

  tree->setCurrentIndex(model->index(QString::fromStdString(pictures + "/Trip")));
  item("smnFindInFolder")->trigger();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].address, "file://" + pictures + "/Trip");

  // No keeps the folder; Yes moves it to the trash and shows its parent.
  ui.answers = {TAnswer::No, TAnswer::Yes};
  item("smnDeleteFolder")->trigger();
  EXPECT_TRUE(FolderExists(pictures + "/Trip"));
  item("smnDeleteFolder")->trigger();
  EXPECT_FALSE(FolderExists(pictures + "/Trip"));
  EXPECT_TRUE(FolderExists(home.path() + "/.local/share/Trash/files/Trip/New Folder"));
  EXPECT_EQ(w.State().vclShellTree, pictures);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// An external default editor that exists closes the built-in editor's page
// and shows "E&dit HTML" on the albums tab.
TEST_F(GuiFixture, ExternalEditorClosesTheBuiltInEditorPage) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  auto* tabs = Find<QTabWidget>("vclPageControl");
  const int editor_tab = static_cast<int>(TTabTag::TemplateEditor) - 1;
  QTest::mouseClick(Find<QPushButton>("btnEditTemplate"), Qt::LeftButton);
  ASSERT_TRUE(tabs->isTabVisible(editor_tab));
  auto* option = Find<QLineEdit>("edtDefaultEditor");
  option->setText(QStringLiteral("/no/such/editor"));
  EXPECT_TRUE(tabs->isTabVisible(editor_tab));
  option->setText(QStringLiteral("/bin/sh"));
  EXPECT_FALSE(tabs->isTabVisible(editor_tab));
  EXPECT_TRUE(Find<QWidget>("btnEditAlbum")->isVisibleTo(Find<QWidget>("tabAlbumsList")));
  (void)w;
}

}  // namespace
}  // namespace pictavo::test
