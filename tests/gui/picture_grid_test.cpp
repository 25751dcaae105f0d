// The picture page on its own, over a folder of real pictures: the grid
// menu, key search, the Delete key, "Add Images" with several files, the
// description box and the grid's look.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/main_window_model.h"
#include "app/ui/picture_list_page.h"
#include "gui_fixture.h"
#include "pictures/pictures_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/window_state.h"

namespace pictavo::test {
namespace {

class PictureGridPage : public PicturePage {
 protected:
  void SetUp() override {
    page = std::make_unique<TPictureListPage>(TPictureListPage::TDeps{
        state, grid, collection, ui,
        [this](const std::function<void()>& f) {
          try {
            f();
          } catch (const std::exception& e) {
            ui.ShowError(e.what());
          }
        },
        [] {}, [this](const std::string& path) { shown.push_back(path); },
        [this](const std::vector<std::string>& paths) { thumbnails.push_back(paths); },
        [this](const std::string& path) { followed.push_back(path); },
        [this] { ++album_changed; }});
    page->resize(820, 480);
  }

  // alpha.jpg 7x5, beta.png 3x9, bravo.jpg 4x4, charlie.gif 2x2 (rows in
  // this order: sorted by file name).
  void Fill() {
    const std::tuple<const char*, const char*, int, int> pictures[] = {{"alpha", "jpg", 7, 5},
                                                                       {"beta", "png", 3, 9},
                                                                       {"bravo", "jpg", 4, 4},
                                                                       {"charlie", "gif", 2, 2}};
    for (const auto& [name, ext, w, h] : pictures)
      WriteFile(dir.file(std::string(name) + "." + ext), PictureBytes(ext, w, h));
    Refresh();
    page->ShowPictureList();
  }
  // Shows the page as the active window, so that focus and keys work.
  void ShowPage() {
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  }
  std::string Path(const char* name) const { return dir.file(name); }
  QTableView* View() { return page->View(); }
  void SelectRows(std::initializer_list<int> rows) {
    View()->clearSelection();
    for (int row : rows)
      View()->selectionModel()->select(View()->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QAction* Item(const char* name) { return page->findChild<QAction*>(QString::fromLatin1(name)); }
  QString Cell(int row, int column) {
    return View()->model()->index(row, column).data().toString();
  }
  QPlainTextEdit* Box() { return page->findChild<QPlainTextEdit*>("edtDescription"); }
  // The displayed row line of the copy format.
  std::string RowLine(const char* name, const char* type, int w, int h) {
    const std::string file = Path((std::string(name) + "." + type).c_str());
    return std::string(name) + "\t" + type + "\t" +
           std::to_string(std::filesystem::file_size(file)) + "\t" + std::to_string(w) + "\t" +
           std::to_string(h) + "\t\r\n";
  }

  std::unique_ptr<TPictureListPage> page;
  std::vector<std::string> shown, followed;
  std::vector<std::vector<std::string>> thumbnails;
  int album_changed = 0;
};

const char kHeader[] = "File Name\tType\tSize\tWidth\tHeight\tDescription\r\n";

// Ctrl+C in the grid and "&Copy" put the header line and the selected rows
// (all rows when none is selected) on the clipboard, TAB between cells, CR LF
// after every line.
TEST_F(PictureGridPage, CopyPutsTheHeaderAndTheSelectedRowsOnTheClipboard) {
  Fill();
  ShowPage();
  View()->setFocus();
  const std::string a = RowLine("alpha", "jpg", 7, 5), b = RowLine("beta", "png", 3, 9),
                    c = RowLine("bravo", "jpg", 4, 4), d = RowLine("charlie", "gif", 2, 2);
  struct Case {
    std::initializer_list<int> selected;
    bool by_key;
    std::string text;
  } cases[] = {
      {{}, true, kHeader + a + b + c + d},
      {{2}, true, kHeader + c},
      {{3, 0}, false, kHeader + a + d},
      {{}, false, kHeader + a + b + c + d},
  };
  for (const Case& k : cases) {
    QApplication::clipboard()->clear();
    SelectRows(k.selected);
    if (k.by_key) {
      QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    } else {
      page->UpdateGridMenu();
      Item("smnCopy")->trigger();
    }
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), k.text);
  }
}

// Which grid menu items can be used with no rows, no selection, one and two
// selected rows, and what they do.
TEST_F(PictureGridPage, GridMenuFollowsTheSelection) {
  auto enabled = [this] {
    page->UpdateGridMenu();
    std::string out;
    for (const char* name : {"smnCopy", "smnPreview", "smnMakeThumbnails", "smnInvertSelection",
                             "smnUnselect", "smnSelectAll", "smnIncludeSelection",
                             "smnExcludeSelection", "smnFont", "smnBackgroundColor"})
      out += Item(name)->isEnabled() ? '1' : '0';
    return out;
  };
  EXPECT_EQ(enabled(), "0010000011");  // an empty grid
  Fill();
  ShowPage();
  struct Case {
    std::initializer_list<int> selected;
    const char* items;
  } cases[] = {
      {{}, "1011010011"},
      {{1}, "1111111111"},
      {{0, 3}, "1011111111"},
  };
  for (const Case& k : cases) {
    SelectRows(k.selected);
    EXPECT_EQ(enabled(), k.items) << k.selected.size();
  }
  // Locked Include and Exclude buttons lock their items too.
  page->findChild<QPushButton*>("btnExclude")->setEnabled(false);
  EXPECT_EQ(enabled(), "1011111011");
  EXPECT_EQ(page->GridMenu()->defaultAction(), Item("smnPreview"));

  // Invert, unselect and select all act on the grid and the picture list.
  SelectRows({0, 3});
  Item("smnInvertSelection")->trigger();
  EXPECT_TRUE(grid.List().Selected(1) && grid.List().Selected(2));
  EXPECT_EQ(grid.List().SelectedCount(), 2);
  Item("smnUnselect")->trigger();
  EXPECT_EQ(grid.List().SelectedCount(), 0);
  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid.List().SelectedCount(), 4);

  // Exclude and include through the menu.
  page->findChild<QPushButton*>("btnExclude")->setEnabled(true);
  SelectRows({1});
  page->UpdateGridMenu();
  Item("smnExcludeSelection")->trigger();
  EXPECT_FALSE(grid.List().Row(1).Included());
  EXPECT_EQ(View()->model()->index(1, 1).data(Qt::FontRole).value<QFont>().strikeOut(), true);
  Item("smnIncludeSelection")->trigger();
  EXPECT_TRUE(grid.List().Row(1).Included());
}

// The preview follows the single selected picture; "&Preview" and a
// double-click show it; "&Make Thumbnails..." takes the selected pictures, or
// all of them.
TEST_F(PictureGridPage, PreviewDoubleClickAndThumbnailsReachTheWindow) {
  Fill();
  ShowPage();
  followed.clear();
  SelectRows({1});
  ASSERT_FALSE(followed.empty());
  EXPECT_EQ(followed.back(), Path("beta.png"));
  const size_t calls = followed.size();
  // The same picture again (another cell of its row): nothing new to follow.
  View()->selectionModel()->setCurrentIndex(View()->model()->index(1, 2),
                                            QItemSelectionModel::NoUpdate);
  EXPECT_EQ(followed.size(), calls);
  SelectRows({1, 2});
  EXPECT_EQ(followed.back(), "");

  SelectRows({3});
  page->UpdateGridMenu();
  Item("smnPreview")->trigger();
  EXPECT_EQ(shown, std::vector<std::string>{Path("charlie.gif")});
  const QRect cell = View()->visualRect(View()->model()->index(0, 1));
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), Path("alpha.jpg"));

  SelectRows({0, 2});
  QTest::keyClick(View(), Qt::Key_T, Qt::ControlModifier);
  SelectRows({});
  Item("smnMakeThumbnails")->trigger();
  const std::vector<std::vector<std::string>> expected = {
      {Path("alpha.jpg"), Path("bravo.jpg")},
      {Path("alpha.jpg"), Path("beta.png"), Path("bravo.jpg"), Path("charlie.gif")}};
  EXPECT_EQ(thumbnails, expected);
}

// Typing in the grid moves to the first file name that starts with the keys
// typed; a key that matches nothing leaves the row where it is.
TEST_F(PictureGridPage, TypingSearchesTheFileNames) {
  Fill();
  ShowPage();
  View()->setFocus();
  SelectRows({0});
  View()->setCurrentIndex(View()->model()->index(0, 1));
  QTest::keyClicks(View(), "BR");
  EXPECT_EQ(View()->currentIndex().row(), 2);
  EXPECT_EQ(grid.List().SelectedCount(), 1);
  EXPECT_TRUE(grid.List().Selected(2));
  EXPECT_EQ(followed.back(), Path("bravo.jpg"));
  QTest::keyClicks(View(), "z");
  EXPECT_EQ(View()->currentIndex().row(), 2);
}

// The Delete key does what the enabled Exclude button does in folder mode,
// and nothing with Shift, Ctrl or Alt, without a selection or while the
// button is off.
TEST_F(PictureGridPage, DeleteKeyExcludesTheSelection) {
  Fill();
  ShowPage();
  auto* exclude = page->findChild<QPushButton*>("btnExclude");
  struct Case {
    std::initializer_list<int> selected;
    Qt::KeyboardModifiers mods;
    bool button;
    int excluded;
  } cases[] = {
      {{}, Qt::NoModifier, true, 0},          {{1, 2}, Qt::ShiftModifier, true, 0},
      {{1, 2}, Qt::ControlModifier, true, 0}, {{1, 2}, Qt::AltModifier, true, 0},
      {{1, 2}, Qt::NoModifier, false, 0},     {{1, 2}, Qt::NoModifier, true, 2},
  };
  for (const Case& k : cases) {
    SelectRows(k.selected);
    exclude->setEnabled(k.button);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Delete, k.mods);
    EXPECT_EQ(grid.ExcludedCount(), k.excluded) << k.selected.size() << " " << k.button;
  }
  EXPECT_EQ(View()->toolTip(), "The album will have 2 images (2 images excluded)");
}

// By hand: "Add Images" takes several files at once (the same file twice
// gives two rows), opens next time where they came from, and Delete removes
// the selected rows.
TEST_F(PictureGridPage, AddImagesTakesSeveralFilesAndDeleteRemovesRows) {
  Fill();
  ShowPage();
  collection.PickManuallyClicked(true);
  state.cbxPickManually = true;
  Refresh();  // the hand-picked list starts empty
  page->ShowPictureList();
  ForceFolders(dir.file("more"));
  WriteFile(dir.file("more/delta.jpg"), PictureBytes("jpg", 5, 5));
  collection.SetAddImagesFolder(dir.path());

  ui.file_lists = {{Path("beta.png"), Path("more/delta.jpg"), Path("beta.png")}};
  page->findChild<QPushButton*>("btnInclude")->click();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  const TFileDialog& dialog = ui.dialogs.back();
  EXPECT_EQ(dialog.title, "Add Images");
  EXPECT_EQ(dialog.filter, AddImagesDialogFilter());
  EXPECT_EQ(dialog.default_ext, "jpg");
  EXPECT_TRUE(dialog.must_exist);
  EXPECT_EQ(dialog.folder, dir.path());
  ASSERT_EQ(grid.List().RowCount(), 3);
  EXPECT_EQ(album_changed, 1);

  page->AddImages();  // cancelled: nothing changes
  EXPECT_EQ(ExcludeTrailingSlash(ui.dialogs.back().folder), dir.path());
  EXPECT_EQ(grid.List().RowCount(), 3);
  EXPECT_EQ(album_changed, 1);

  std::vector<std::string> paths;
  for (int r = 0; r < grid.List().RowCount(); ++r) paths.push_back(grid.List().Row(r).fldFullName);
  SelectRows({0});
  View()->setFocus();
  QTest::keyClick(View(), Qt::Key_Delete);
  ASSERT_EQ(grid.List().RowCount(), 2);
  for (int r = 0; r < 2; ++r) EXPECT_EQ(grid.List().Row(r).fldFullName, paths[size_t(r) + 1]);
  EXPECT_EQ(grid.ExcludedCount(), 0);
}

// The description box: Enter, Shift+Enter, Ctrl+Down and Ctrl+Up store the
// text and move to another row; Ctrl+Enter writes the line break marker; a
// line break that reaches the box otherwise is stored as one.
TEST_F(PictureGridPage, DescriptionKeysStoreTheTextAndMove) {
  Fill();
  ShowPage();
  SelectRows({0});
  QPlainTextEdit* box = Box();
  ASSERT_TRUE(box->isEnabled());
  box->setFocus();
  struct Step {
    const char* typed;
    int key;
    Qt::KeyboardModifiers mods;
    int row_after;
  } steps[] = {
      {"first", Qt::Key_Return, Qt::NoModifier, 1},
      {"second", Qt::Key_Enter, Qt::KeypadModifier, 2},
      {"third", Qt::Key_Return, Qt::ShiftModifier, 1},
      {"", Qt::Key_Down, Qt::ControlModifier, 2},
      {"", Qt::Key_Up, Qt::ControlModifier, 1},
      {"", Qt::Key_Return, Qt::ShiftModifier, 0},
  };
  for (const Step& s : steps) {
    QTest::keyClicks(box, s.typed);
    QTest::keyClick(box, static_cast<Qt::Key>(s.key), s.mods);
    EXPECT_EQ(grid.List().FirstSelected(), s.row_after) << s.typed;
    EXPECT_EQ(grid.List().SelectedCount(), 1);
    EXPECT_TRUE(box->hasFocus());
  }
  EXPECT_EQ(Cell(0, 7), "first");
  EXPECT_EQ(Cell(1, 7), "second");
  EXPECT_EQ(Cell(2, 7), "third");
  EXPECT_EQ(box->toPlainText(), "first");
  // Typing replaces the whole text, which the box selects on each move.
  QTest::keyClicks(box, "one");
  QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(box, "two");
  EXPECT_EQ(box->toPlainText(), "one<br>two");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Cell(0, 7), "one<br>two");
  EXPECT_EQ(store.GetDescription(Path("alpha.jpg")), "one<br>two");

  // Pasted lines: the grid shows the marker, the store keeps the line break.
  QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
  box->selectAll();
  box->insertPlainText("left\nright");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Cell(0, 7), "left<br>right");
  EXPECT_EQ(store.GetDescription(Path("alpha.jpg")), "left\r\nright");
  // Saved with the pictures at once, and in the store file when it is saved.
  const std::string folder_file = ReadFile(dir.file("descript.ion"));
  EXPECT_NE(folder_file.find("alpha.jpg left^Pright\r\n"), std::string::npos) << folder_file;
  EXPECT_NE(folder_file.find("bravo.jpg third\r\n"), std::string::npos) << folder_file;
  store.SetFileName(dir.file("Albums.ids"));
  store.Save();
  const std::string ids = ReadFile(dir.file("Albums.ids"));
  EXPECT_NE(ids.find("alpha.jpg=left^Pright\r\n"), std::string::npos) << ids;
  EXPECT_TRUE(ui.errors.empty());
}

// While it has the focus the box covers the area from the Up button to its
// own place, its label hidden, its text selected; leaving it stores the edit
// and puts it back.
TEST_F(PictureGridPage, DescriptionBoxGrowsWhileFocused) {
  Fill();
  ShowPage();
  SelectRows({2});
  QPlainTextEdit* box = Box();
  auto* label = page->findChild<QLabel*>("lblDescription");
  auto* up = page->findChild<QPushButton*>("btnUp");
  const QRect small = box->geometry();
  ASSERT_TRUE(label->isVisible());
  box->setFocus();
  ASSERT_TRUE(box->hasFocus());
  EXPECT_EQ(box->geometry().top(), up->geometry().top() + up->parentWidget()->geometry().top());
  EXPECT_EQ(box->geometry().bottomRight(), small.bottomRight());
  EXPECT_GT(box->height(), 3 * small.height());
  EXPECT_FALSE(label->isVisible());
  QTest::keyClicks(box, "kept");
  View()->setFocus();
  EXPECT_EQ(box->geometry(), small);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(Cell(2, 7), "kept");
  box->setFocus();
  EXPECT_EQ(box->textCursor().selectedText(), "kept");
}

// Font, list colour and grid lines from the grid menu go to the grid and to
// the window state; a cancelled dialog changes nothing; a column the user
// widens keeps its width there too.
TEST_F(PictureGridPage, GridLookGoesToTheGridAndTheState) {
  Fill();
  ShowPage();
  QFont chosen("DejaVu Serif", 15);
  chosen.setItalic(true);
  std::optional<QFont> font_answer = chosen;
  page->ChooseFont = [&](const QFont&) { return font_answer; };
  std::optional<QColor> colour_answer = QColor(0x12, 0x34, 0x56);
  page->ChooseColor = [&](const QColor&) { return colour_answer; };

  View()->setFocus();
  QTest::keyClick(View(), Qt::Key_F, Qt::ControlModifier);
  const TGridAppearance& look = state.grdPictureListLook;
  EXPECT_EQ(look.font.name, "DejaVu Serif");
  EXPECT_EQ(look.font.size, 15);
  EXPECT_TRUE(look.font.italic);
  EXPECT_FALSE(look.font.bold);
  EXPECT_EQ(View()->font().family(), "DejaVu Serif");
  grid.List().SetSelected(0, true);
  collection.ExcludeSelection();
  page->ShowPictureList();
  const QFont excluded = View()->model()->index(0, 1).data(Qt::FontRole).value<QFont>();
  EXPECT_EQ(excluded.family(), "DejaVu Serif");  // struck out in the grid's font
  EXPECT_TRUE(excluded.strikeOut());

  Item("smnBackgroundColor")->trigger();
  EXPECT_EQ(look.background_color, 0x563412);
  EXPECT_EQ(View()->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
  font_answer.reset();
  colour_answer.reset();
  Item("smnFont")->trigger();
  Item("smnBackgroundColor")->trigger();
  EXPECT_EQ(look.font.size, 15);
  EXPECT_EQ(look.background_color, 0x563412);

  struct Lines {
    const char* item;
    int value;
  } lines[] = {{"smnGridLinesNone", 0},
               {"smnGridLinesVertical", 1},
               {"smnGridLinesHorizontal", 2},
               {"smnGridLinesBoth", 3}};
  for (const Lines& l : lines) {
    Item(l.item)->trigger();
    EXPECT_EQ(look.grid_lines, l.value);
    page->UpdateGridMenu();
    for (const Lines& other : lines)
      EXPECT_EQ(Item(other.item)->isChecked(), other.value == l.value) << l.item;
  }

  View()->setColumnWidth(1, 210);
  EXPECT_EQ(look.column_widths.at("RvDefault_1"), 210);
  EXPECT_EQ(grid.List().Columns()[1].width, 210);
}

}  // namespace
}  // namespace pictavo::test
