#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/ui/picture_list_page.h"
#include "gui_fixture.h"
#include "pictures/picture_grid.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace pictavo::test {
namespace {

void SelectRows(QTableView* view, std::initializer_list<int> rows) {
  view->clearSelection();
  for (int row : rows)
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool StruckOut(QTableView* view, int row) {
  const QVariant font = view->model()->index(row, 0).data(Qt::FontRole);
  return font.isValid() && font.value<QFont>().strikeOut();
}

// The sample album's folder fills the grid when its tab opens; two pictures
// excluded by hand are struck out and saved with the settings.
TEST_F(GuiFixture, SampleFolderFillsTheGridAndExclusionsAreSaved) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  ASSERT_EQ(Caption(), "Demo Default - Pictavo");
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  ASSERT_EQ(view->model()->rowCount(), 12);
  EXPECT_EQ(view->toolTip(), "The album will have 12 images");
  // The sort index column stays hidden; the file name comes first.
  EXPECT_TRUE(view->isColumnHidden(0));
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "File Name");
  EXPECT_FALSE(Find<QPushButton>("btnExclude")->isEnabled());  // nothing selected

  SelectRows(view, {0, 3});
  ASSERT_TRUE(Find<QPushButton>("btnExclude")->isEnabled());
  Find<QPushButton>("btnExclude")->click();
  EXPECT_TRUE(StruckOut(view, 0));
  EXPECT_TRUE(StruckOut(view, 3));
  EXPECT_FALSE(StruckOut(view, 1));
  EXPECT_EQ(view->toolTip(), "The album will have 10 images (2 images excluded)");
  EXPECT_EQ(Caption(), "*Demo Default* - Pictavo");

  ui.files = {std::string("Two out")};
  w.FileSaveAs();
  const std::string saved = ReadFile(SettingsFolder() + "/Two out.alb");
  EXPECT_NE(saved.find("IgnoreCount=2"), std::string::npos) << saved;

  // Typing in the exclusion box gives the hand-excluded pictures back, and says so.
  w.SetActiveTab(TTabTag::MainSettings);
  QTest::keyClicks(Find<QLineEdit>("edtExclusionFilters"), "x");
  EXPECT_EQ(ui.statuses.back(), "2 pictures excluded by hand are included again");
  w.SetActiveTab(TTabTag::ListOfPictures);
  EXPECT_EQ(view->toolTip(), "The album will have 12 images");
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// Header clicks sort; a second click on the same column reverses the order.
TEST_F(GuiFixture, HeaderClicksSortThePictures) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  ASSERT_EQ(view->model()->rowCount(), 12);
  auto names = [view] {
    std::vector<QString> v;
    for (int row = 0; row < view->model()->rowCount(); ++row)
      v.push_back(view->model()->index(row, 1).data().toString());
    return v;
  };
  // The sort box names the order the grid shows.
  auto choice = [this] { return Find<QComboBox>("cmbSorting")->currentText(); };
  auto expected_choice = [](const std::vector<QString>& order) {
    return QString::compare(order.front(), order.back(), Qt::CaseInsensitive) > 0
               ? "File Name - descending"
               : "File Name";
  };
  emit view->horizontalHeader()->sectionClicked(1);
  const std::vector<QString> first = names();
  EXPECT_EQ(choice(), expected_choice(first));
  emit view->horizontalHeader()->sectionClicked(1);
  std::vector<QString> second = names();
  EXPECT_EQ(choice(), expected_choice(second));
  ASSERT_NE(first, second);
  std::reverse(second.begin(), second.end());
  EXPECT_EQ(first, second);
}

// Picking by hand opens "Add Images" on the picture tab; Cancel leaves an empty
// list and nothing to build, a chosen picture becomes its first row.
TEST_F(GuiFixture, ManualModeOpensAddImages) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  const std::string picture = home.file("pictures/red one.png");
  ForceFolders(home.file("pictures"));
  ASSERT_EQ(RunCommand("convert -size 6x4 xc:red '" + picture + "'"), 0);

  Find<QCheckBox>("cbxPickManually")->click();
  ASSERT_FALSE(ui.dialogs.empty());
  EXPECT_EQ(ui.dialogs.back().title, "Add Images");
  EXPECT_EQ(w.ActiveTab(), TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_FALSE(Find<QPushButton>("btnQuickBuild")->isEnabled());
  EXPECT_FALSE(w.Enabling().quick_build);
  EXPECT_FALSE(Find<QWidget>("vclShellTree")->isEnabled());
  EXPECT_EQ(Find<QPushButton>("btnInclude")->text(), "&Add");

  ui.files = {picture};
  Find<QPushButton>("btnInclude")->click();
  ASSERT_EQ(view->model()->rowCount(), 1);
  // The hand-picked view shows the path first, then the file name.
  EXPECT_EQ(view->model()->index(0, 2).data().toString(), "red one");
  EXPECT_TRUE(Find<QPushButton>("btnQuickBuild")->isEnabled());
  // The next "Add Images" opens where the last picture came from.
  Find<QPushButton>("btnInclude")->click();
  EXPECT_EQ(ExcludeTrailingSlash(ui.dialogs.back().folder), home.file("pictures"));
  EXPECT_EQ(view->model()->rowCount(), 1);

  // Back in folder mode the folder controls come back.
  Find<QCheckBox>("cbxPickManually")->click();
  EXPECT_TRUE(Find<QWidget>("vclShellTree")->isEnabled());
  EXPECT_EQ(Find<QPushButton>("btnInclude")->text(), "&Include");
}

// Ctrl+C in the grid, with nothing selected, copies the header line and every
// row; with a selection only the selected rows. The window's own Ctrl+C does
// not take the key from the grid.
TEST_F(GuiFixture, GridCopyTakesTheHeaderAndTheRows) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  ASSERT_EQ(view->model()->rowCount(), 12);
  view->setFocus();
  view->clearSelection();
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  const QString all = QApplication::clipboard()->text();
  const QStringList lines = all.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 14) << all.toStdString();  // 13 lines, each ending with CR LF
  EXPECT_EQ(lines[0], "File Name\tType\tSize\tWidth\tHeight\tDescription");
  EXPECT_EQ(lines[13], "");
  for (int row = 0; row < 12; ++row) {
    const QString& line = lines[row + 1];
    EXPECT_EQ(line.count('\t'), 5) << line.toStdString();
    EXPECT_FALSE(line.contains('\n') || line.contains('\r'));
    EXPECT_TRUE(line.startsWith(view->model()->index(row, 1).data().toString() + "\t"));
  }
  SelectRows(view, {4});
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), lines[0] + "\r\n" + lines[5] + "\r\n");
}

// Descriptions typed in the box reach the grid, the folder's "descript.ion"
// and Settings/Albums.ids: Ctrl+Enter writes the marker "<br>", a line break
// pasted into the box is stored as "^P".
TEST_F(GuiFixture, DescriptionsReachTheFolderFileAndTheStoreAtClose) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  const std::string folder = home.file("pics");
  ForceFolders(folder);
  for (const char* name : {"a.jpg", "b.jpg"})
    ASSERT_EQ(RunCommand("convert -size 8x6 xc:blue '" + folder + "/" + name + "'"), 0);
  w.State().cmbPreviousFoldersItems = {folder};
  w.RefreshWidgets();
  emit Find<QComboBox>("cmbPreviousFolders")->activated(0);
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  ASSERT_EQ(view->model()->rowCount(), 2);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  SelectRows(view, {0});
  auto* box = Find<QPlainTextEdit>("edtDescription");
  box->setFocus();
  QTest::keyClicks(box, "one");
  QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(box, "two");
  QTest::keyClick(box, Qt::Key_Return);  // stores it and moves to b.jpg
  box->insertPlainText("three\nfour");
  view->setFocus();
  EXPECT_EQ(view->model()->index(0, 7).data().toString(), "one<br>two");
  EXPECT_EQ(view->model()->index(1, 7).data().toString(), "three<br>four");

  Finish();
  const std::string folder_file = ReadFile(folder + "/descript.ion");
  EXPECT_EQ(folder_file, "a.jpg one<br>two\r\nb.jpg three^Pfour\r\n");
  const std::string ids = ReadFile(SettingsFolder() + "/Albums.ids");
  EXPECT_NE(ids.find(folder + "/a.jpg=one<br>two\r\n"), std::string::npos) << ids;
  EXPECT_NE(ids.find(folder + "/b.jpg=three^Pfour\r\n"), std::string::npos) << ids;
}

// The grid's font, list colour, grid lines and column widths are program
// options: they come back after a restart.
TEST_F(GuiFixture, GridLookSurvivesARestart) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* page = window->findChild<TPictureListPage*>();
  ASSERT_NE(page, nullptr);
  page->ChooseFont = [](const QFont&) {
    QFont font("DejaVu Serif", 13);
    font.setBold(true);
    return std::optional<QFont>(font);
  };
  page->ChooseColor = [](const QColor&) { return std::optional<QColor>(QColor(250, 240, 200)); };
  page->findChild<QAction*>("smnFont")->trigger();
  page->findChild<QAction*>("smnBackgroundColor")->trigger();
  page->findChild<QAction*>("smnGridLinesVertical")->trigger();
  page->View()->setColumnWidth(1, 199);
  Finish();
  const std::string ini = ReadFile(IniFile());
  EXPECT_NE(ini.find("Font=DejaVu Serif;13;B;"), std::string::npos) << ini;
  EXPECT_NE(ini.find("GridLines=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("RvDefault_1=199"), std::string::npos) << ini;

  TfrmAlbum& again = Start();
  again.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  EXPECT_EQ(view->font().family(), "DejaVu Serif");
  EXPECT_EQ(view->font().pointSize(), 13);
  EXPECT_TRUE(view->font().bold());
  EXPECT_EQ(view->palette().color(QPalette::Base), QColor(250, 240, 200));
  EXPECT_EQ(view->columnWidth(1), 199);
  auto* restarted = window->findChild<TPictureListPage*>();
  restarted->UpdateGridMenu();
  EXPECT_TRUE(restarted->findChild<QAction*>("smnGridLinesVertical")->isChecked());
  EXPECT_FALSE(restarted->findChild<QAction*>("smnGridLinesBoth")->isChecked());
}

TEST_F(GuiFixture, ReuseFolderMovesThePictureFolder) {
  ui.answers = {TAnswer::No, TAnswer::No};
  TfrmAlbum& w = Start();
  ForceFolders(home.file("trip"));
  w.State().cmbPreviousFoldersItems = {"[MS Explorer Cache]", home.file("trip"), home.file("gone")};
  w.RefreshWidgets();
  auto* previous = Find<QComboBox>("cmbPreviousFolders");
  emit previous->activated(0);  // no browser cache folders here
  EXPECT_TRUE(ui.errors.empty());
  emit previous->activated(2);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(w.State().cmbPreviousFoldersItems.size(), 2u);
  EXPECT_EQ(previous->count(), 2);
  emit previous->activated(1);
  EXPECT_EQ(w.State().vclShellTree, home.file("trip"));
  EXPECT_EQ(Caption(), "*Untitled* - Pictavo");

  // Filters: blanks and path characters cannot be typed.
  auto* filters = Find<QComboBox>("cmbFileFilters");
  filters->lineEdit()->clear();
  QTest::keyClicks(filters->lineEdit(), "*.a b/c\\d|e");
  EXPECT_EQ(filters->currentText(), "*.abcde");
}

// A double-click on a picture opens the preview window on it; the window
// follows the grid's current row while it is open.
TEST_F(GuiFixture, DoubleClickPreviewsThePictureAndThePreviewFollows) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  w.SetActiveTab(TTabTag::ListOfPictures);
  auto* view = Find<QTableView>("grdPictureList");
  ASSERT_EQ(view->model()->rowCount(), 12);
  const QModelIndex first = view->model()->index(0, 1);
  view->setCurrentIndex(first);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  auto* preview = w.findChild<QWidget*>(QStringLiteral("frmImagePreview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  const QString name = view->model()->index(0, 1).data().toString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview->windowTitle().contains(name); }, 3000))
      << preview->windowTitle().toStdString();
  EXPECT_TRUE(preview->windowTitle().startsWith(QStringLiteral("Preview - ")));

  SelectRows(view, {2});
  view->setCurrentIndex(view->model()->index(2, 1));
  const QString third = view->model()->index(2, 1).data().toString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview->windowTitle().contains(third); }, 3000))
      << preview->windowTitle().toStdString();
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

}  // namespace
}  // namespace pictavo::test
