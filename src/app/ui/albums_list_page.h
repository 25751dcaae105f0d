#pragma once
// Tab "&5. Albums List": the album grid over the core's album list, with
// "&Show Album", "&Remove", "&Add" and "E&dit HTML", and the grid's context
// menu ("Clear &List...", "&Edit Title..." and the grid's appearance).
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <string>

namespace pictavo {

struct TGridAppearance;
struct TWindowState;
class TAlbumList;
class TUserInterface;

class TAlbumsListPage : public QWidget {
  Q_OBJECT
 public:
  struct TDeps {
    TWindowState& state;
    TAlbumList& albums;
    TUserInterface& ui;
    // Opens a page or address in the browser.
    std::function<void(const std::string& path)> preview;
    // Opens a page in the default editor ("DefaultEditor").
    std::function<void(const std::string& path)> edit_html;
  };
  explicit TAlbumsListPage(TDeps deps, QWidget* parent = nullptr);

  // Puts the list's rows, its selection and the buttons into the page (after
  // a build registered an album, or anything else changed the list).
  void Refresh();
  // Puts the grid's font, colour, lines and column widths from the window
  // state into the grid.
  void ApplyAppearance();

  // The commands of the buttons and the context menu.
  void ShowAlbum();
  void RemoveAlbum();
  void AddAlbum();
  void EditHtml();
  void ClearList();
  void EditTitle();

  QTableWidget* Grid() const { return grid_; }
  QMenu* ContextMenu() const { return menu_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void UpdateMenu();
  void UpdateButtons();
  void SelectionChanged();
  void Run(const std::function<void()>& command);
  TGridAppearance& Look();

  TDeps d_;
  QTableWidget* grid_ = nullptr;
  QPushButton* show_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* clear_list_ = nullptr;
  QAction* edit_title_ = nullptr;
  QActionGroup* grid_lines_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace pictavo
