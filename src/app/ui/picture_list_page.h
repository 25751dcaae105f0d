#pragma once
// Tab "&2. List of Pictures": the picture grid (a table view over the core's
// picture list) with its menu `pmnImageGrid`, key search and Delete key,
// Include/Exclude (Add/Remove by hand), Up/Down, the sort box, the description
// box and the picture-count hint. The page moves the core's grid and
// collection; the window decides what happens around it (settings changes,
// the preview window, the thumbnail generator).
#include <QColor>
#include <QFont>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pictures/incremental_search.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace pictavo {

struct TWindowState;
class TPictureCollection;
class TPictureGrid;
class TPictureTableModel;
class TUserInterface;
class TGridLineDelegate;

class TPictureListPage : public QWidget {
  Q_OBJECT
 public:
  struct TDeps {
    TWindowState& state;
    TPictureGrid& grid;
    TPictureCollection& collection;
    TUserInterface& ui;
    // Runs a command of the page; an error it raises is shown.
    std::function<void(const std::function<void()>&)> run;
    // The selection or the list changed: menus and buttons follow.
    std::function<void()> commands_changed;
    // "&Preview" and a double-click: shows one picture (the preview window
    // for the picture types it shows, else the system's viewer).
    std::function<void(const std::string& path)> show_file = {};
    // "&Make Thumbnails...": the selected pictures, or all when none is
    // selected.
    std::function<void(const std::vector<std::string>& paths)> make_thumbnails = {};
    // After a selection change: the single selected picture, or the empty
    // text; an open preview window follows it. Called when it changes.
    std::function<void(const std::string& path)> current_picture_changed = {};
    // The album settings changed (pictures added by hand); without it the
    // grid's own settings hook is told.
    std::function<void()> settings_changed = {};
  };
  explicit TPictureListPage(TDeps deps, QWidget* parent = nullptr);
  ~TPictureListPage() override;

  // Puts the picture list, its selection, the sort box, the description box,
  // the count hint and the grid's look into the page.
  void ShowPictureList();
  // Rows arrive while the list is read: the grid shows them (unsorted yet).
  void RowsArrived();
  // Manual mode: the dialog "Add Images" (several files at once, in the
  // folder last used); the chosen files become rows at the end of the list.
  // Raises what adding a row raises; the rows added before stay.
  void AddImages();
  QTableView* View() const { return view_; }
  QMenu* GridMenu() const { return menu_; }
  // Sets the grid menu's enabled and checked states (done before it opens).
  void UpdateGridMenu();

  // The grid menu's font and colour dialogs: nullopt when cancelled. Tests
  // put their own answers here.
  std::function<std::optional<QFont>(const QFont& current)> ChooseFont;
  std::function<std::optional<QColor>(const QColor& current)> ChooseColor;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TGridActions {
    QAction *copy, *preview, *make_thumbnails, *invert, *unselect, *select_all, *include, *exclude,
        *font, *background, *lines_none, *lines_horizontal, *lines_vertical, *lines_both;
  };
  void BuildGridMenu();
  void SelectionChanged();
  // The grid's selection changed: the window hears of a new picture to follow.
  void PreviewFollows(const std::string& path);
  void ApplyGridLook();
  void SetGridLines(int lines);
  bool GridKeyPressed(const QKeyEvent& key);
  void SearchKey(const QString& text);
  void SelectOnly(int row);
  // The description box covers the area from Up to its own place while it
  // has the focus.
  void GrowDescriptionBox(bool grow);
  void PlaceDescriptionBox();
  void ShowDescriptionText(const std::string& text);
  bool DescriptionKeyPressed(const QKeyEvent& key);
  void MoveDescribedRow(int delta);
  std::string SelectedPath() const;
  void SettingsChanged();

  TDeps d_;
  TPictureTableModel* model_ = nullptr;
  TGridLineDelegate* lines_delegate_ = nullptr;
  QTableView* view_ = nullptr;
  QMenu* menu_ = nullptr;
  TGridActions a_{};
  QPushButton* up_ = nullptr;
  QPushButton* exclude_ = nullptr;
  QPushButton* include_ = nullptr;
  QLabel* description_label_ = nullptr;
  QWidget* description_place_ = nullptr;  // where the box stands while it has no focus
  QPlainTextEdit* description_ = nullptr;
  bool grown_ = false;
  bool showing_ = false;                 // the page is being refilled
  bool setting_description_ = false;     // the page, not the user, writes the box
  std::optional<std::string> followed_;  // last picture the preview was told about
  TIncrementalSearch search_;
  // The look last applied (font, colour, lines), to skip applying it again.
  std::string applied_look_;
};

}  // namespace pictavo
