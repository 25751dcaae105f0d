/*
 * Replaces a combo box's context menu, and its line edit's, with one that Menu rebuilds at every
 * opening. The menu holds the usual edit commands on the line edit, followed by "&Remove Item" and
 * "Clear &List...", whose states come from HistoryMenuRules for the box's kind. When items_ is
 * given, it mirrors the box's entries, and removing or clearing updates both. changed_ then tells
 * the owner.
 */
#include "app/ui/history_box_menu.h"

#include <QLineEdit>

#include "platform/user_interface.h"

namespace pictavo {

THistoryBoxMenu::THistoryBoxMenu(QComboBox* box, THistoryBox kind, std::vector<std::string>* items,
                                 TUserInterface& ui, std::function<void()> changed)
    : QObject(box),
      box_(box),
      kind_(kind),
      items_(items),
      ui_(ui),
      changed_(std::move(changed)),
      menu_(new QMenu(box)) {
  setObjectName(QStringLiteral("pmnHistory"));
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  // The line edit gets the same policy; without it the edit would show its own standard menu.
  if (box->lineEdit()) box->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  auto show = [this](QWidget* from, const QPoint& pos) { Menu()->popup(from->mapToGlobal(pos)); };
  connect(box, &QWidget::customContextMenuRequested, this,
          [this, show](const QPoint& p) { show(box_, p); });
  if (box->lineEdit()) {
    connect(box->lineEdit(), &QWidget::customContextMenuRequested, this,
            [this, show](const QPoint& p) { show(box_->lineEdit(), p); });
  }
}

QMenu* THistoryBoxMenu::Menu() {
  // Rebuilt on each opening, so every state reflects the box at that moment.
  menu_->clear();
  QLineEdit* edit = box_->lineEdit();
  const bool writable = edit && !edit->isReadOnly();
  const bool selected_text = edit && edit->hasSelectedText();
  auto add = [this](const QString& caption, bool enabled, auto slot) {
    QAction* a = menu_->addAction(caption);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Each enabling condition requires edit, so a lambda that uses edit is never reachable while
  // edit is null.
  add(tr("&Undo"), writable && edit->isUndoAvailable(), [edit] { edit->undo(); });
  add(tr("Cu&t"), writable && selected_text, [edit] { edit->cut(); });
  add(tr("&Copy"), selected_text, [edit] { edit->copy(); });
  add(tr("&Paste"), writable, [edit] { edit->paste(); });
  add(tr("&Delete"), writable && selected_text, [edit] { edit->del(); });
  add(tr("Select &All"), edit && !edit->text().isEmpty(), [edit] { edit->selectAll(); });
  menu_->addSeparator();
  // The current text counts as a selected entry only when it is not empty and matches an item.
  const bool selected = box_->findText(box_->currentText()) >= 0 && !box_->currentText().isEmpty();
  const THistoryMenu rules =
      HistoryMenuRules(kind_, static_cast<int>(items_ ? items_->size() : box_->count()), selected);
  add(tr("&Remove Item"), rules.remove_item, [this] { RemoveItem(); });
  QAction* clear = add(tr("Clear &List..."), rules.clear_list, [this] { ClearList(); });
  clear->setVisible(rules.clear_list_visible);
  return menu_;
}

void THistoryBoxMenu::RemoveItem() {
  const int index = box_->findText(box_->currentText());
  if (index < 0) return;
  const std::string text = box_->itemText(index).toStdString();
  if (items_) {
    for (auto it = items_->begin(); it != items_->end(); ++it) {
      // Only the first matching entry is erased.
      if (*it == text) {
        items_->erase(it);
        break;
      }
    }
  }
  const QString current = box_->currentText();
  {
    // The box's text stays what it was; only the list loses the entry.
    const QSignalBlocker block(box_);
    box_->removeItem(index);
  }
  // An editable box gets back the text it showed before the removal.
  if (box_->isEditable()) box_->setEditText(current);
  if (changed_) changed_();
}

void THistoryBoxMenu::ClearList() {
  // Nothing is cleared unless the user answers Yes.
  if (ui_.Ask("Are you sure you want to clear the list?", false) != TAnswer::Yes) return;
  if (items_) items_->clear();
  const QString current = box_->currentText();
  // Signals stay blocked through the clear and the text restore.
  const QSignalBlocker block(box_);
  box_->clear();
  if (box_->isEditable()) box_->setEditText(current);
  if (changed_) changed_();
}

}  // namespace pictavo
