#pragma once
// The picture folder tree's shortcut menu: a new subfolder, renaming in
// place, moving a folder to the desktop's trash (after a question), opening
// it in the file manager (the desktop has no shared find command; the file
// manager's search serves), its properties and reading the tree again.
#include <QObject>
#include <functional>
#include <string>

class QFileSystemModel;
class QMenu;
class QTreeView;

namespace pictavo {

class TUserInterface;
struct TLaunch;

class TFolderTreeMenu : public QObject {
  Q_OBJECT
 public:
  // launch opens a folder in the file manager; folder_gone tells the window
  // that the folder it showed was moved to the trash (its parent is shown).
  TFolderTreeMenu(QTreeView* tree, QFileSystemModel* model, TUserInterface& ui,
                  std::function<bool(const TLaunch&)> launch,
                  std::function<void(const std::string& parent)> folder_gone);

  // The menu as it opens over the current folder.
  QMenu* Menu();
  // The commands on the current folder.
  void NewFolder();
  void RenameFolder();
  void DeleteFolder();
  void FindInFolder();
  void ShowProperties();
  void Refresh();

 private:
  std::string CurrentFolder() const;
  QTreeView* tree_;
  QFileSystemModel* model_;
  TUserInterface& ui_;
  std::function<bool(const TLaunch&)> launch_;
  std::function<void(const std::string&)> folder_gone_;
  QMenu* menu_ = nullptr;
};

}  // namespace pictavo
