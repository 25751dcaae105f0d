#include "app/ui/albums_list_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "gui_fixture.h"
#include "publish/album_list.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// Two albums with real pages in the albums folder of a temporary home, and
// the page over them with its browser and editor calls recorded.
class AlbumsListPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = dir.file("Albums/one/index.html");
    second = dir.file("Albums/two/index.html");
    WriteFile(first, "<html><head><title>First trip</title></head></html>");
    WriteFile(second, "<html><head><title>Second trip</title></head></html>");
    albums.AddAlbum(first);
    albums.AddAlbum(second);
    albums.AlbumListModified = false;
  }
  TAlbumsListPage& Page() {
    if (!page) {
      page = std::make_unique<TAlbumsListPage>(TAlbumsListPage::TDeps{
          state, albums, ui, [this](const std::string& p) { previews.push_back(p); },
          [this](const std::string& p) { edits.push_back(p); }});
      page->resize(700, 400);
      page->show();
    }
    return *page;
  }
  QPushButton* Button(const char* name) {
    return Page().findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QAction* MenuAction(const char* name) {
    QMenu* menu = Page().ContextMenu();
    emit menu->aboutToShow();  // the states are worked out when the menu opens
    return menu->findChild<QAction*>(QString::fromLatin1(name));
  }
  std::vector<QString> Column(int column) {
    std::vector<QString> texts;
    QTableWidget* grid = Page().Grid();
    for (int row = 0; row < grid->rowCount(); ++row)
      texts.push_back(grid->item(row, column)->text());
    return texts;
  }
  void ClickRow(int row, bool twice = false) {
    QTableWidget* grid = Page().Grid();
    const QPoint at = grid->visualItemRect(grid->item(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  }
  // Enabled states of Show, Remove and Edit HTML.
  std::vector<bool> Enabled() {
    return {Button("btnShowAlbum")->isEnabled(), Button("btnRemoveAlbum")->isEnabled(),
            Button("btnEditAlbum")->isEnabled()};
  }

  TTempDir dir;
  TScriptedUserInterface ui;
  TWindowState state;
  TAlbumList albums{ui, dir.file("Albums")};
  std::string first, second;
  std::vector<std::string> previews, edits;
  std::unique_ptr<TAlbumsListPage> page;
};

TEST_F(AlbumsListPageTest, RowsShowRemoveAndDoubleClick) {
  QTableWidget* grid = Page().Grid();
  EXPECT_EQ(grid->objectName(), "grdAlbumList");
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Album Title");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "File Name or URL");
  EXPECT_EQ(grid->columnWidth(0), 220);
  EXPECT_EQ(grid->columnWidth(1), 214);
  EXPECT_EQ(Column(0), (std::vector<QString>{"First trip", "Second trip"}));
  EXPECT_EQ(Column(1),
            (std::vector<QString>{QString::fromStdString(first), QString::fromStdString(second)}));
  // The album added last is selected.
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));

  Button("btnShowAlbum")->click();
  ClickRow(0, true);  // a double click shows the album too
  EXPECT_EQ(previews, (std::vector<std::string>{second, first}));

  // Remove the first row: the new first row is selected.
  ClickRow(0);
  Button("btnRemoveAlbum")->click();
  EXPECT_EQ(Column(0), (std::vector<QString>{"Second trip"}));
  EXPECT_EQ(grid->selectedItems().front()->row(), 0);
  EXPECT_TRUE(albums.AlbumListModified);
  EXPECT_EQ(albums.Store().Entries().count(first), 0u);

  // Removing the only row leaves the buttons disabled; a double click on the
  // empty grid shows nothing.
  Button("btnRemoveAlbum")->click();
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false}));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(previews.size(), 2u);
}

TEST_F(AlbumsListPageTest, AddTakesPagesOnlyWithTitleOrRelativePath) {
  const std::string untitled = dir.file("Albums/three/page.html");
  WriteFile(untitled, "<html><body>no title</body></html>");
  const std::string picture = dir.file("Albums/three/photo.jpg");
  WriteFile(picture, "not really");
  Page();
  ui.files = {untitled, picture};
  Button("btnAddAlbum")->click();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Add Album");
  EXPECT_EQ(ui.dialogs[0].default_ext, "html");
  EXPECT_EQ(ui.dialogs[0].folder, dir.file("Albums"));
  EXPECT_TRUE(ui.dialogs[0].must_exist);
  EXPECT_EQ(Column(0), (std::vector<QString>{"First trip", "Second trip", "three/page.html"}));
  EXPECT_EQ(Page().Grid()->currentRow(), 2);

  // A picture is no page; a cancelled dialog adds nothing either.
  Button("btnAddAlbum")->click();
  Button("btnAddAlbum")->click();
  EXPECT_EQ(Page().Grid()->rowCount(), 3);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(AlbumsListPageTest, EmptyListDisablesButtonsAndMenu) {
  TAlbumList empty(ui, dir.file("Albums"));
  TAlbumsListPage empty_page({state, empty, ui, nullptr, nullptr});
  empty_page.show();
  auto enabled = [&empty_page](const char* name) {
    return empty_page.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
  };
  EXPECT_FALSE(enabled("btnShowAlbum"));
  EXPECT_FALSE(enabled("btnRemoveAlbum"));
  EXPECT_FALSE(enabled("btnEditAlbum"));
  EXPECT_TRUE(enabled("btnAddAlbum"));
  emit empty_page.ContextMenu()->aboutToShow();
  EXPECT_FALSE(empty_page.ContextMenu()->findChild<QAction*>("smnClearList")->isEnabled());
  EXPECT_FALSE(empty_page.ContextMenu()->findChild<QAction*>("smnEditTitle")->isEnabled());
}

// "E&dit HTML" is there only while the editor option names a program file.
TEST_F(AlbumsListPageTest, EditHtmlFollowsTheEditorOption) {
  Page();
  EXPECT_FALSE(Button("btnEditAlbum")->isVisibleTo(&Page()));
  const std::string editor = dir.file("bin/editor");
  WriteFile(editor, "#!/bin/sh\n");
  chmod(editor.c_str(), 0755);
  state.edtDefaultEditor = editor;
  Page().Refresh();
  ASSERT_TRUE(Button("btnEditAlbum")->isVisibleTo(&Page()));
  Button("btnEditAlbum")->click();
  EXPECT_EQ(edits, (std::vector<std::string>{second}));
}

TEST_F(AlbumsListPageTest, ContextMenuEditsTitlesClearsAndSetsGridLines) {
  Page();
  ASSERT_TRUE(MenuAction("smnEditTitle")->isEnabled());
  ui.inputs = {std::string("Renamed trip")};
  MenuAction("smnEditTitle")->trigger();
  EXPECT_EQ(ui.input_prompts.back(), "Enter a new title");
  EXPECT_EQ(Column(0), (std::vector<QString>{"First trip", "Renamed trip"}));

  // No keeps the rows; Yes empties the grid and the store.
  ui.answers = {TAnswer::No, TAnswer::Yes};
  MenuAction("smnClearList")->trigger();
  EXPECT_EQ(Page().Grid()->rowCount(), 2);
  MenuAction("smnClearList")->trigger();
  EXPECT_EQ(ui.questions.back(), "Are you sure you want to empty the grid?");
  EXPECT_EQ(Page().Grid()->rowCount(), 0);
  EXPECT_TRUE(albums.Store().Keys().empty());

  // Grid lines: the current style is checked, a choice is kept in the state.
  EXPECT_TRUE(MenuAction("smnGridBoth")->isChecked());
  MenuAction("smnGridHorizontal")->trigger();
  EXPECT_EQ(state.grdAlbumListLook.grid_lines, 2);
  EXPECT_TRUE(MenuAction("smnGridHorizontal")->isChecked());
}

// The grid's look comes from the window state and column widths go back.
TEST_F(AlbumsListPageTest, AppearanceFromTheWindowState) {
  state.grdAlbumListLook.background_color = 0x00FFCC;  // red CC, green FF, blue 00
  state.grdAlbumListLook.font.bold = true;
  state.grdAlbumListLook.column_widths["RvDefaultAlbum_0"] = 150;
  QTableWidget* grid = Page().Grid();
  EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(0xCC, 0xFF, 0x00));
  EXPECT_TRUE(grid->font().bold());
  EXPECT_EQ(grid->columnWidth(0), 150);
  EXPECT_EQ(grid->columnWidth(1), 214);
  grid->horizontalHeader()->resizeSection(1, 300);
  EXPECT_EQ(state.grdAlbumListLook.column_widths["RvDefaultAlbum_1"], 300);
}

}  // namespace
}  // namespace pictavo::test
