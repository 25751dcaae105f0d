#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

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
  emit view->horizontalHeader()->sectionClicked(1);
  const std::vector<QString> first = names();
  emit view->horizontalHeader()->sectionClicked(1);
  std::vector<QString> second = names();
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

}  // namespace
}  // namespace pictavo::test
