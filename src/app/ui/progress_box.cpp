/*
 * Keeps the progress log of builds and uploads in a read-only, non-wrapping text box. The log's
 * Do... hooks write into it, each added text is checked against kCharLimit, and the view scrolls
 * to the end after each write. A context menu with Copy, Copy All, Clear and Save... is built once
 * in the constructor. ProgressMenu sets its items' enabled state each time it opens, from the
 * selection and from whether the box holds text. Save... asks the user interface for a file and
 * reports any exception in an error box.
 */
#include "app/ui/progress_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "app/ui/state_binding.h"
#include "platform/user_interface.h"

namespace pictavo {

TProgressBox::TProgressBox(TUserInterface& ui, QWidget* parent) : QPlainTextEdit(parent), ui_(ui) {
  setObjectName(QStringLiteral("edtProgress"));
  setAccessibleName(tr("Progress"));
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmnProgress"));
  copy_ = menu_->addAction(tr("&Copy"), this, &QPlainTextEdit::copy);
  copy_->setShortcut(QKeySequence::Copy);
  // Copy All takes the log's whole text through Text(), not the selection, so it works without
  // selecting anything first.
  copy_all_ = menu_->addAction(tr("Copy &All"), this,
                               [this] { QApplication::clipboard()->setText(ToQt(Text())); });
  copy_all_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  clear_ = menu_->addAction(tr("C&lear"), this, [this] { Clear(); });
  clear_->setShortcut(QKeySequence::Delete);
  save_ = menu_->addAction(tr("&Save..."), this, [this] {
    // A failed save is caught here, so it ends in an error box and no exception leaves the menu's
    // slot.
    try {
      SaveLines();
    } catch (const std::exception& e) {
      ui_.ShowError(e.what());
    }
  });
  save_->setStatusTip(tr("Save progress text to disk"));
  // The keys act while the box has the focus, never beside the window's own.
  for (QAction* action : {copy_, copy_all_, clear_, save_}) {
    action->setShortcutContext(Qt::WidgetShortcut);
    addAction(action);
  }
  // The menu is popped up by hand so that ProgressMenu can set the items' enabled state just
  // before it shows; mapToGlobal turns the widget-relative click point into screen coordinates.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ProgressMenu()->popup(mapToGlobal(p)); });
}

QMenu* TProgressBox::ProgressMenu() {
  const bool holds_text = !Empty();
  // Copy needs a selection, while the other three only need some text in the box.
  copy_->setEnabled(textCursor().hasSelection());
  copy_all_->setEnabled(holds_text);
  clear_->setEnabled(holds_text);
  save_->setEnabled(holds_text);
  return menu_;
}

void TProgressBox::SaveLines() {
  // An empty box saves nothing and opens no dialog.
  if (Empty()) return;
  TFileDialog dialog;
  dialog.title = "Save Progress Info";
  dialog.filter = "Text files (*.txt;*.log)|*.txt;*.log";
  dialog.default_ext = "log";
  dialog.save = true;
  // A cancelled dialog gives no value, so nothing is written.
  if (const auto chosen = ui_.ChooseFile(dialog)) SaveToFile(*chosen);
}

std::vector<std::string> TProgressBox::Lines() const {
  std::vector<std::string> lines;
  // An empty document still has one empty block, so the early return keeps an empty box from
  // giving one empty line.
  if (Empty()) return lines;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
    lines.push_back(FromQt(b.text()));
  return lines;
}

bool TProgressBox::Empty() const {
  return document()->isEmpty();
}

bool TProgressBox::Fits(qsizetype more) const {
  // characterCount includes the document's final paragraph separator, hence the -1. Example: a box
  // holding 10 characters has characterCount 11, so adding 5 checks 11 - 1 + 5 = 15 against
  // 1,048,576.
  return document()->characterCount() - 1 + more <= kCharLimit;
}

void TProgressBox::ScrollToEnd() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TProgressBox::DoAddLine(const std::string& text) {
  const QString line = ToQt(text);
  // A new line costs its length plus one for the line break, except when it is the first line.
  // Example: adding "abc" to a box that already has text needs room for 4 characters.
  if (!Fits(line.size() + (Empty() ? 0 : 1))) return;
  // appendPlainText adds a block even to an empty box, where the first line
  // must take the empty block's place.
  if (Empty()) {
    setPlainText(line);
  } else {
    appendPlainText(line);
  }
  ScrollToEnd();
}

void TProgressBox::DoAppendToLast(const std::string& text) {
  const QString more = ToQt(text);
  // Text that would pass the limit is dropped whole, never cut to fit.
  if (!Fits(more.size())) return;
  // A separate cursor writes at the end, so the user's own cursor and selection in the box stay
  // where they are.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(more);
  ScrollToEnd();
}

void TProgressBox::DoReplaceLast(const std::string& text) {
  // An empty box has no line to replace, so the text is dropped.
  if (Empty()) return;
  // Selects the last line from its start to its end, so that insertText replaces exactly that
  // line.
  QTextCursor cursor(document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  const QString line = ToQt(text);
  // Only the growth counts against the limit. Example: replacing a 10-character line with a
  // 15-character one checks 5 more characters; a shorter line passes a negative number.
  if (!Fits(line.size() - cursor.selectedText().size())) return;
  cursor.insertText(line);
  ScrollToEnd();
}

void TProgressBox::DoClear() {
  clear();
}

void TProgressBox::keyPressEvent(QKeyEvent* event) {
  // Return inserts nothing (the box is read-only anyway); the menu's keys
  // reach their actions.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // An ignored key event goes on to the parent widget, for example a dialog's default button.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace pictavo
