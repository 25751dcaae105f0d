/*
 * Gives the folder tree a shortcut menu. A right click makes the clicked folder current and opens
 * the menu, and Menu enables the entries for that folder. Each command works on the current
 * index's path. Exceptions from a command are caught in its action handler and shown through the
 * user interface. New and rename edit names in place, which needs the model to be writable. Delete
 * reports the parent folder through folder_gone.
 */
#include "app/ui/folder_tree_menu.h"

#include <QAction>
#include <QFileSystemModel>
#include <QMenu>
#include <QTreeView>
#include <QUrl>

#include "app/launch.h"
#include "app/thumbnail_texts.h"
#include "app/ui/state_binding.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/user_interface.h"
#include "publish/local_album.h"

namespace pictavo {

TFolderTreeMenu::TFolderTreeMenu(QTreeView* tree, QFileSystemModel* model, TUserInterface& ui,
                                 std::function<bool(const TLaunch&)> launch,
                                 std::function<void(const std::string&)> folder_gone)
    : QObject(tree),
      tree_(tree),
      model_(model),
      ui_(ui),
      launch_(std::move(launch)),
      folder_gone_(std::move(folder_gone)) {
  // Renaming happens in place, in the tree.
  model_->setReadOnly(false);
  // Only the edit key or an explicit edit() call starts editing, so a click cannot start a rename.
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  menu_ = new QMenu(tree_);
  menu_->setObjectName(QStringLiteral("pmnShellTree"));
  const struct {
    const char* name;
    const char* caption;
    void (TFolderTreeMenu::*command)();
  } items[] = {
      {"smnNewFolder", "&New", &TFolderTreeMenu::NewFolder},
      {"smnRenameFolder", "Rena&me", &TFolderTreeMenu::RenameFolder},
      {"smnDeleteFolder", "&Delete", &TFolderTreeMenu::DeleteFolder},
      {"smnFindInFolder", "&Find...", &TFolderTreeMenu::FindInFolder},
      {"smnFolderProperties", "&Properties", &TFolderTreeMenu::ShowProperties},
      {"smnRefreshTree", "&Refresh", &TFolderTreeMenu::Refresh},
  };
  for (const auto& item : items) {
    QAction* action = menu_->addAction(tr(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    const auto command = item.command;
    // command is a member-function pointer, called on this page's object.
    connect(action, &QAction::triggered, this, [this, command] {
      try {
        (this->*command)();
      } catch (const std::exception& e) {
        ui_.ShowError(e.what());
      }
    });
  }
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = tree_->indexAt(at);
    // A click on empty space keeps the previous current folder, and the menu opens for that one.
    if (index.isValid()) tree_->setCurrentIndex(index);
    Menu()->popup(tree_->viewport()->mapToGlobal(at));
  });
}

std::string TFolderTreeMenu::CurrentFolder() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? FromQt(model_->filePath(index)) : std::string();
}

QMenu* TFolderTreeMenu::Menu() {
  const std::string folder = CurrentFolder();
  const bool has_folder = !folder.empty();
  // The root "/" cannot be renamed or deleted. With no current folder, every entry except Refresh
  // is disabled.
  const bool is_root = folder == "/";
  for (QAction* action : menu_->actions()) {
    const QString name = action->objectName();
    if (name == QLatin1String("smnRefreshTree")) continue;
    const bool changes_folder =
        name == QLatin1String("smnRenameFolder") || name == QLatin1String("smnDeleteFolder");
    action->setEnabled(has_folder && !(changes_folder && is_root));
  }
  return menu_;
}

void TFolderTreeMenu::NewFolder() {
  const std::string parent = CurrentFolder();
  if (parent.empty()) return;
  // "New Folder", "New Folder (2)", ...: a name that is free.
  std::string name = "New Folder";
  // Tries names until neither a folder nor a file uses one: "New Folder", then "New Folder (2)",
  // "New Folder (3)", and so on.
  for (int n = 2; FolderExists(JoinPath(parent, name)) || FileExists(JoinPath(parent, name)); ++n)
    name = "New Folder (" + std::to_string(n) + ")";
  const QModelIndex created = model_->mkdir(tree_->currentIndex(), ToQt(name));
  // A failure is thrown, and the menu's handler catches it and shows the message.
  if (!created.isValid())
    throw EPictavo("The folder \"" + JoinPath(parent, name) + "\" cannot be created.");
  tree_->setCurrentIndex(created);
  // The new folder opens for renaming right away.
  tree_->edit(created);
}

void TFolderTreeMenu::RenameFolder() {
  const QModelIndex index = tree_->currentIndex();
  if (index.isValid() && CurrentFolder() != "/") tree_->edit(index);
}

void TFolderTreeMenu::DeleteFolder() {
  const std::string folder = CurrentFolder();
  if (folder.empty() || folder == "/") return;
  if (ui_.Ask(
          "Do you want to move the folder \"" + folder + "\" and everything in it to the trash?",
          false) != TAnswer::Yes)
    return;
  std::string error;
  if (!MoveToTrash(folder, &error)) throw EPictavo(error);
  // Reports the deleted folder's parent, without a trailing slash.
  if (folder_gone_) folder_gone_(ExcludeTrailingSlash(FolderPart(folder)));
}

void TFolderTreeMenu::FindInFolder() {
  const std::string folder = CurrentFolder();
  if (folder.empty()) return;
  TLaunch launch;
  launch.kind = TLaunch::TKind::Opener;
  // The folder is passed as a file URL to the desktop opener.
  launch.address = FromQt(QUrl::fromLocalFile(ToQt(folder)).toString());
  launch_(launch);
}

void TFolderTreeMenu::ShowProperties() {
  const std::string text = FilePropertiesText(CurrentFolder(), LocaleNumberFormat());
  // An empty text, as for a path that cannot be read, shows no message.
  if (!text.empty()) ui_.ShowMessage(text);
}

void TFolderTreeMenu::Refresh() {
  const QString current = model_->filePath(tree_->currentIndex());
  // A new root path makes the model read the folders again.
  model_->setRootPath(QString());
  model_->setRootPath(QStringLiteral("/"));
  const QModelIndex index = model_->index(current);
  if (index.isValid()) tree_->setCurrentIndex(index);
}

}  // namespace pictavo
