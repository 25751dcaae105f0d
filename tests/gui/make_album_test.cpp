// The "&4. Make Album" tab: building in the window, the progress box, the
// local album commands and the upload panel, against real files and a real
// FTP server on loopback.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/ui/make_album_page.h"
#include "app/ui/progress_box.h"
#include "builder/build_album.h"
#include "gui_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "publish/ftp_server_helper.h"
#include "publish/upload_job.h"

namespace pictavo::test {
namespace {

namespace fs = std::filesystem;

class MakeAlbumTest : public GuiFixture {
 protected:
  // The sample album, as a fresh home opens it.
  TfrmAlbum& StartWithSample() {
    ui.answers = {TAnswer::Yes, TAnswer::No};
    TfrmAlbum& w = Start();
    ui.messages.clear();
    ui.questions.clear();
    return w;
  }
  // The albums folder lies under the fixture's temporary home, so a home at /tmp/h gives
  // /tmp/h/Documents/Pictavo/Albums, and the tests build and delete there without touching a real
  // user folder.
  std::string AlbumsFolder() const { return home.path() + "/Documents/Pictavo/Albums"; }
  // Reads the Make Album page's progress box as it stands now, one entry per line, so each call
  // reflects whatever was logged since the last one.
  std::vector<std::string> Lines() { return window->MakeAlbum().Progress().Lines(); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  // Every file below a folder with its bytes, by path relative to it.
  static std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
    return files;
  }
  // A prefix test: rfind from position 0 can only match at the very start, so "Adding \"a.jpg\""
  // matches "Adding \"" but "x Adding" does not; an empty log gives false.
  bool Contains(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
};

TEST_F(MakeAlbumTest, BuildWritesTheSamePagesAsTheCommandLine) {
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  // Before any build there are no pages, so the commands that work on built pages start disabled.
  EXPECT_FALSE(Button("btnPreviewLocal")->isEnabled());
  EXPECT_FALSE(Button("btnUpload")->isEnabled());
  QTest::mouseClick(Button("btnBuildPages"), Qt::LeftButton);
  // The streamed message is evaluated only when the assertion fails, so front() is only reached on
  // a non-empty error list.
  ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();

  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kFinishedBuilding);
  EXPECT_TRUE(Contains(lines, "Loading template \""));
  EXPECT_TRUE(Contains(lines, "Adding \""));
  EXPECT_TRUE(Contains(lines, "Saving page \""));
  // A fresh build log starts with its first line, not with a separator.
  EXPECT_FALSE(lines.front().empty());
  for (const char* name : {"btnPreviewLocal", "btnCalculateSize", "btnUpload", "btnDeletePages"})
    EXPECT_TRUE(Button(name)->isEnabled()) << name;
  // Focus is only checked when the window is active, since an inactive window holds no focused
  // widget.
  EXPECT_TRUE(Button("btnPreviewLocal")->hasFocus() || !w.isActiveWindow());
  // The settings are no more changed than before, and the caption stays.
  EXPECT_EQ(Caption(), "Demo Default - Pictavo");

  // ContentsPage is the built main page; FolderPart drops its file name, leaving the album's own
  // folder, .../Albums/0001.
  const std::string contents = w.MakeAlbum().Builder()->ContentsPage;
  EXPECT_EQ(contents, AlbumsFolder() + "/0001/index1.html");
  const std::string album_folder = FolderPart(contents);
  auto from_window = FilesBelow(album_folder);
  ASSERT_TRUE(from_window.count("index1.html"));

  // The command line builds the same album into the same folder: byte for byte the same.
  fs::remove_all(album_folder);
  int status = -1;
  // HOME and the XDG variables point the command line at the same temporary home, so it reads the
  // same settings and writes into the same albums folder; 2>&1 folds its errors into the output
  // shown on failure.
  const std::string out = CommandOutput(
      "HOME='" + home.path() + "' XDG_CONFIG_HOME='" + home.path() + "/.config' XDG_DATA_HOME='" +
          home.path() + "/.local/share' '" PICTAVO_CLI "' build --album 'Demo Default' 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  auto from_cli = FilesBelow(album_folder);
  // Sizes are compared before the manifests are dropped, so both builds must have written one;
  // with equal sizes, every window file found in the command-line set means the two sets match
  // exactly.
  ASSERT_EQ(from_window.size(), from_cli.size());
  // The product manifest records when the pictures were made; everything else is the same.
  from_window.erase("images/.pictavo-products");
  from_cli.erase("images/.pictavo-products");
  for (const auto& [name, bytes] : from_window) {
    ASSERT_TRUE(from_cli.count(name)) << name;
    EXPECT_TRUE(from_cli.at(name) == bytes) << name << " differs";
  }
}

TEST_F(MakeAlbumTest, QuickBuildPreviewsOnlyWithTheAutomaticPreview) {
  TfrmAlbum& w = StartWithSample();
  // The browser setting carries an argument after the program; the launch below must split them,
  // with the page URL added last.
  w.State().cmbPreviewBrowser = "/usr/local/bin/my-browser --fresh";
  w.State().cbxAutomaticPreview = true;
  QAction* quick_build = nullptr;
  // Every menu of the menu bar is scanned by caption; the last action with that text wins.
  for (QAction* menu : w.menuBar()->actions())
    for (QAction* a : menu->menu()->actions())
      if (a->text() == "&Quick Build") quick_build = a;
  ASSERT_NE(quick_build, nullptr);
  EXPECT_EQ(quick_build->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
  // Triggering the action switches to the Make Album tab and builds; with the automatic preview
  // on, exactly one browser launch follows.
  quick_build->trigger();
  EXPECT_EQ(w.ActiveTab(), TTabTag::MakeAlbum);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "/usr/local/bin/my-browser");
  ASSERT_FALSE(launches[0].args.empty());
  EXPECT_EQ(launches[0].args.back(), "file://" + AlbumsFolder() + "/0001/index1.html");

  // Without it the build opens nothing and the preview button waits.
  w.State().cbxAutomaticPreview = false;
  // A second build with the preview off must add no launch, leaving the count at one.
  w.QuickBuild();
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_TRUE(Button("btnPreviewLocal")->isEnabled());
  QTest::mouseClick(Button("btnPreviewLocal"), Qt::LeftButton);
  EXPECT_EQ(launches.size(), 2u);
}

TEST_F(MakeAlbumTest, CtrlAltStopsTheBuildAndItsPagesGo) {
  TfrmAlbum& w = StartWithSample();
  // Ctrl+Alt held after a few pictures; Yes to the stop question.
  ui.ctrl_alt_after = 3;
  // This one Yes answers the stop question asked once Ctrl+Alt is seen during the build.
  ui.answers = {TAnswer::Yes};
  w.SetActiveTab(TTabTag::MakeAlbum);
  w.MakeAlbum().BuildAlbum(false);
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_EQ(ui.questions.front(), "Do you want to stop building the album?");
  EXPECT_EQ(Lines().back(), kBuildInterrupted);
  // An interrupted build removes what it wrote, so no main page remains and there is nothing to
  // preview.
  EXPECT_FALSE(FileExists(AlbumsFolder() + "/0001/index1.html"));
  EXPECT_FALSE(Button("btnPreviewLocal")->isEnabled());
  // Everything the build held is free again.
  EXPECT_TRUE(Button("btnBuildPages")->isEnabled());
  EXPECT_TRUE(w.Enabling().file_open);
  EXPECT_TRUE(Find<QWidget>("cmbTemplate")->isEnabled());
}

TEST_F(MakeAlbumTest, SizeAndDeleteWorkOnTheLastBuild) {
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  // On failure, the log lines and errors are printed to show where the build stopped.
  ASSERT_TRUE(w.MakeAlbum().BuildAlbum(false))
      << ::testing::PrintToString(Lines()) << ::testing::PrintToString(ui.errors);
  const std::string page = AlbumsFolder() + "/0001/index1.html";
  ASSERT_TRUE(FileExists(page));

  QTest::mouseClick(Button("btnCalculateSize"), Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  // The total size depends on the built files, so only the fixed start of the message is compared.
  EXPECT_EQ(ui.messages[0].rfind("Main album page: index1.html\n\nTotal album size: ", 0), 0u)
      << ui.messages[0];

  // No: nothing is deleted.
  ui.answers = {TAnswer::No};
  QTest::mouseClick(Button("btnDeletePages"), Qt::LeftButton);
  EXPECT_TRUE(FileExists(page));
  // With Yes the pages go, the log is cleared and all four page commands return to their state
  // before any build.
  ui.answers = {TAnswer::Yes};
  QTest::mouseClick(Button("btnDeletePages"), Qt::LeftButton);
  EXPECT_FALSE(FileExists(page));
  EXPECT_TRUE(Lines().empty());
  for (const char* name : {"btnPreviewLocal", "btnCalculateSize", "btnDeletePages", "btnUpload"})
    EXPECT_FALSE(Button(name)->isEnabled()) << name;
}

TEST_F(MakeAlbumTest, ProgressMenuFollowsTheBoxAndSavesItsLines) {
  StartWithSample();
  TProgressBox& box = window->MakeAlbum().Progress();
  // A snapshot of each progress-menu action's enabled state, in menu order; four actions, of which
  // the third is C&lear.
  auto enabled = [&box] {
    std::vector<bool> states;
    for (QAction* a : box.ProgressMenu()->actions()) states.push_back(a->isEnabled());
    return states;
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  // LogAppend extends the current line, LogSeparator adds an empty line and LogLine starts a new
  // one, so the four calls leave three lines.
  box.LogAppend("Saving page \"x.html\"");
  box.LogAppend(" [Error]");
  box.LogSeparator();
  box.LogLine("second");
  EXPECT_EQ(box.Lines(),
            (std::vector<std::string>{"Saving page \"x.html\" [Error]", "", "second"}));
  // Once there is text, the last three actions enable while the first stays disabled.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true}));

  // Queues the path the scripted save dialog will return.
  ui.files = {home.file("progress.log")};
  box.SaveLines();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Save Progress Info");
  EXPECT_EQ(ui.dialogs[0].filter, "Text files (*.txt;*.log)|*.txt;*.log");
  EXPECT_EQ(ui.dialogs[0].default_ext, "log");
  // Each line, the empty separator included, ends in CR LF, and so does the last.
  EXPECT_EQ(ReadFile(home.file("progress.log")),
            "Saving page \"x.html\" [Error]\r\n\r\nsecond\r\n");

  box.ProgressMenu()->actions()[2]->trigger();  // C&lear
  EXPECT_TRUE(box.Empty());
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(MakeAlbumTest, UploadPanelCopiesIntoALocalFolderAndLocksTheTabs) {
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  ASSERT_TRUE(w.MakeAlbum().BuildAlbum(false));
  // The upload panel retitles the fourth tab and disables the others; a request to switch tabs is
  // then ignored, as the next lines check.
  QTest::mouseClick(Button("btnUpload"), Qt::LeftButton);
  auto* tabs = Find<QTabWidget>("vclPageControl");
  EXPECT_TRUE(Find<QWidget>("pnlFtp")->isVisible());
  EXPECT_EQ(tabs->tabText(3), "&4. Upload");
  EXPECT_FALSE(tabs->isTabEnabled(0));
  w.SetActiveTab(TTabTag::MainSettings);
  EXPECT_EQ(w.ActiveTab(), TTabTag::MakeAlbum);
  EXPECT_FALSE(Button("btnUploadNow")->isEnabled());

  // Upload Now stays disabled until a host is given; typing "copy" makes it a folder, and the
  // files land in 0001/copy beside the album's pages.
  auto* host = Find<QLineEdit>("edtHostName");
  host->clear();
  QTest::keyClicks(host, "copy");
  EXPECT_TRUE(Button("btnUploadNow")->isEnabled());
  // A local folder needs no login.
  EXPECT_FALSE(Find<QLineEdit>("edtUserId")->isEnabled());
  QTest::mouseClick(Button("btnUploadNow"), Qt::LeftButton);
  ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();

  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.back(), kTransferFinished);
  EXPECT_TRUE(Contains(lines, "Copying "));
  EXPECT_TRUE(FileExists(AlbumsFolder() + "/0001/copy/index1.html"));
  // After a finished transfer the panel hides, and the tab's caption and the other tabs come back.
  EXPECT_FALSE(Find<QWidget>("pnlFtp")->isVisible());
  EXPECT_EQ(tabs->tabText(3), "&4. Make Album");
  EXPECT_TRUE(tabs->isTabEnabled(0));
}

TEST_F(MakeAlbumTest, FtpUploadHidesThePasswordAndResumesAfterAFailure) {
  // Unavailable returns an empty reason when a loopback FTP server can run; otherwise the test is
  // skipped with that reason.
  if (const std::string why = TFtpTestServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  ASSERT_TRUE(w.MakeAlbum().BuildAlbum(false));
  auto server = std::make_unique<TFtpTestServer>();
  const std::string address = server->host();
  QTest::mouseClick(Button("btnUpload"), Qt::LeftButton);
  // Clears the field, then types into it key by key, so the widget sees the text as typed input.
  auto set = [this](const char* name, const std::string& text) {
    auto* edit = Find<QLineEdit>(name);
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
  };
  set("edtHostName", address);
  set("edtUserId", TFtpTestServer::kUser);
  set("edtPassword", TFtpTestServer::kPassword);
  set("edtMediaFolder", "img");
  // A file stands where the media folder must go: the pages arrive, the
  // pictures do not; the upload stops, offers "Resume" and leaves its log
  // beside the album's main page.
  WriteFile(server->DiskPath("/img"), "in the way");
  QTest::mouseClick(Button("btnUploadNow"), Qt::LeftButton);
  const std::string resume_log = AlbumsFolder() + "/0001/index.ftp";
  EXPECT_EQ(Button("btnUploadNow")->text(), "Resume");
  ASSERT_TRUE(FileExists(resume_log));
  EXPECT_TRUE(FileExists(server->DiskPath("/index1.html")));
  // While a resume is pending, the connection fields are locked and the panel stays open.
  EXPECT_FALSE(Find<QLineEdit>("edtHostName")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("pnlFtp")->isVisible());
  // The password never appears in any log line; the PASS command is logged with a masked value
  // instead.
  for (const std::string& line : Lines())
    EXPECT_EQ(line.find(TFtpTestServer::kPassword), std::string::npos) << line;
  EXPECT_TRUE(Contains(Lines(), "> PASS *************"));

  // With the obstacle gone, the same button resumes; success removes index.ftp and restores the
  // button's "Upload" caption.
  fs::remove(server->DiskPath("/img"));
  QTest::mouseClick(Button("btnUploadNow"), Qt::LeftButton);
  ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();
  EXPECT_FALSE(FileExists(resume_log));
  EXPECT_FALSE(FilesBelow(server->DiskPath("/img")).empty());
  EXPECT_FALSE(Find<QWidget>("pnlFtp")->isVisible());
  EXPECT_EQ(Button("btnUploadNow")->text(), "Upload");
  EXPECT_TRUE(Button("btnPreviewWeb")->isEnabled());
}

TEST_F(MakeAlbumTest, ASecondUploadOffersToDeleteWhatTheAlbumNoLongerHas) {
  if (const std::string why = TFtpTestServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  ASSERT_TRUE(w.MakeAlbum().BuildAlbum(false));
  TFtpTestServer server;
  // The state is set directly instead of typed; RefreshWidgets follows so the widgets reflect it
  // before the click.
  w.State().edtHostName = server.host();
  w.State().edtUserId = TFtpTestServer::kUser;
  w.State().edtPassword = TFtpTestServer::kPassword;
  w.MakeAlbum().ShowUploadPanel(true);
  w.RefreshWidgets();
  QTest::mouseClick(Button("btnUploadNow"), Qt::LeftButton);
  // A hidden panel means the upload finished; otherwise the log shows where it stopped.
  ASSERT_FALSE(Find<QWidget>("pnlFtp")->isVisible()) << ::testing::PrintToString(Lines());
  ASSERT_TRUE(FileExists(server.DiskPath("/glacier.html")));

  // Glacier leaves the album: its page stays on the server until the user agrees.
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  int glacier = -1;
  // Looks for the row whose second column reads "Glacier"; glacier stays -1 if there is none.
  for (int row = 0; row < view->model()->rowCount(); ++row)
    if (view->model()->index(row, 1).data().toString() == "Glacier") glacier = row;
  ASSERT_GE(glacier, 0);
  view->selectRow(glacier);
  Find<QPushButton>("btnExclude")->click();
  w.SetActiveTab(TTabTag::MakeAlbum);
  ASSERT_TRUE(w.MakeAlbum().BuildAlbum(false));
  w.MakeAlbum().ShowUploadPanel(true);
  // Clearing the questions makes back() the one the second upload asks; the queued Yes accepts
  // deleting the stale page.
  ui.questions.clear();
  ui.answers = {TAnswer::Yes};
  QTest::mouseClick(Button("btnUploadNow"), Qt::LeftButton);
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_NE(ui.questions.back().find("no longer belong to the album"), std::string::npos)
      << ui.questions.back();
  EXPECT_NE(ui.questions.back().find("glacier.html"), std::string::npos) << ui.questions.back();
  // Only the page that left the album is deleted from the server; the main page stays.
  EXPECT_FALSE(FileExists(server.DiskPath("/glacier.html")));
  EXPECT_TRUE(FileExists(server.DiskPath("/index1.html")));
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

TEST_F(MakeAlbumTest, ProfilesAreSavedAndDeletedFromTheirMenu) {
  TfrmAlbum& w = StartWithSample();
  w.SetActiveTab(TTabTag::MakeAlbum);
  w.MakeAlbum().ShowUploadPanel(true);
  auto* profiles = Find<QComboBox>("cmbProfileName");
  QTest::keyClicks(profiles, "site1");
  auto* host = Find<QLineEdit>("edtHostName");
  host->clear();
  QTest::keyClicks(host, "ftp.example.org");
  auto* menu = Find<QMenu>("pmnProfileList");
  // The profile menu may only exist after its context menu has been requested, so the signal is
  // emitted to create it.
  if (!menu) {
    emit profiles->customContextMenuRequested(QPoint(1, 1));
    menu = Find<QMenu>("pmnProfileList");
  }
  ASSERT_NE(menu, nullptr);
  // The popup is closed, and its actions are then triggered directly.
  menu->close();
  menu->actions()[0]->trigger();  // &Save
  EXPECT_EQ(w.State().cmbProfileNameItems, std::vector<std::string>{"site1"});
  // Hiding the panel and finishing writes the settings, where the saved profile appears as an
  // [Ftp_site1] section.
  w.MakeAlbum().ShowUploadPanel(false);
  Finish();
  EXPECT_NE(ReadFile(IniFile()).find("[Ftp_site1]"), std::string::npos);

  // One No answers the question asked while the restarted window opens.
  ui.answers = {TAnswer::No};
  TfrmAlbum& again = Start();
  again.SetActiveTab(TTabTag::MakeAlbum);
  // Selects the saved profile through the state, then RefreshProfiles so the menu acts on "site1".
  again.State().cmbProfileNameIndex = 0;
  again.State().cmbProfileName = "site1";
  again.MakeAlbum().RefreshProfiles();
  emit Find<QComboBox>("cmbProfileName")->customContextMenuRequested(QPoint(1, 1));
  menu = Find<QMenu>("pmnProfileList");
  menu->close();
  ui.answers = {TAnswer::Yes};
  // The third action deletes after a confirmation that names the profile; with Yes, the profile
  // list ends up empty.
  menu->actions()[2]->trigger();  // &Delete...
  EXPECT_EQ(ui.questions.back(), "Are you sure you want to delete the profile \"site1\"?");
  EXPECT_TRUE(again.State().cmbProfileNameItems.empty());
}

}  // namespace
}  // namespace pictavo::test
