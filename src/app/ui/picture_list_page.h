#pragma once
// Tab "&2. List of Pictures": the picture grid (a table view over the core's
// picture list), Include/Exclude, Up/Down, the sort box, the description box
// and the picture-count hint. The page moves the core's grid and collection;
// the window decides what happens around it (settings changes, commands).
#include <QTableView>
#include <QWidget>
#include <functional>
#include <string>

namespace pictavo {

struct TWindowState;
class TPictureCollection;
class TPictureGrid;
class TPictureTableModel;
class TUserInterface;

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
    // "Add Images" (manual mode's Include).
    std::function<void()> add_images;
    // The selection or the list changed: menus and buttons follow.
    std::function<void()> commands_changed;
  };
  explicit TPictureListPage(TDeps deps, QWidget* parent = nullptr);

  // Puts the picture list, its selection, the sort box, the description box
  // and the count hint into the page.
  void ShowPictureList();
  QTableView* View() const { return view_; }

 private:
  void SelectionChanged();
  TDeps d_;
  TPictureTableModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  bool showing_ = false;  // the page is being refilled
};

}  // namespace pictavo
