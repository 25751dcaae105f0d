/*
 * Implements the core's user interface with Qt's standard dialogs, each parented to the window
 * given through SetWindow and titled with the product name. Errors and questions beep before they
 * show. Errors, messages, questions and the wizard first alert the taskbar when the window is not
 * active. Message texts have their CR LF breaks turned into LF. File dialogs take their title,
 * folder, filters, default suffix and mode from a TFileDialog, and ShowStatus pumps the event loop
 * so the text paints while long work goes on.
 */
#include "app/ui/qt_user_interface.h"

#include "app/ui/multi_input_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include "app/dialog_filter.h"

namespace pictavo {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Message texts use CR LF between lines; a dialog wants LF.
QString MessageText(const std::string& s) {
  QString text = Q(s);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

TQtUserInterface::TQtUserInterface(std::string product_name)
    : product_name_(std::move(product_name)) {}

// Both are held in QPointer, so a window or bar destroyed later reads as null: dialogs then open
// without a parent and status texts are dropped.
void TQtUserInterface::SetWindow(QWidget* window, QStatusBar* status_bar) {
  window_ = window;
  status_bar_ = status_bar;
}

void TQtUserInterface::Alert() {
  // Only an inactive window is alerted; with no window set, nothing happens.
  if (window_ && !window_->isActiveWindow()) QApplication::alert(window_);
}

void TQtUserInterface::ShowError(const std::string& message) {
  QApplication::beep();
  Alert();
  QMessageBox::critical(window_, Q(product_name_), MessageText(message));
}

void TQtUserInterface::ShowMessage(const std::string& message) {
  Alert();
  QMessageBox::information(window_, Q(product_name_), MessageText(message));
}

TAnswer TQtUserInterface::Ask(const std::string& question, bool with_cancel) {
  QApplication::beep();
  Alert();
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (with_cancel) buttons |= QMessageBox::Cancel;
  // Yes is the default button, so Enter answers Yes.
  const auto answer = QMessageBox::question(window_, Q(product_name_), MessageText(question),
                                            buttons, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) return TAnswer::Yes;
  if (answer == QMessageBox::No) return TAnswer::No;
  // Closing the box counts as its last button.
  return with_cancel ? TAnswer::Cancel : TAnswer::No;
}

std::optional<std::string> TQtUserInterface::InputText(const std::string& caption,
                                                       const std::string& prompt,
                                                       const std::string& initial) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(window_, Q(caption), Q(prompt), QLineEdit::Normal, Q(initial), &ok);
  // Cancel gives no value, while OK with an empty box gives an empty string, so callers can tell
  // the two apart.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

void TQtUserInterface::ShowStatus(const std::string& text) {
  if (status_bar_) status_bar_->showMessage(Q(text));
  // Processing events here lets the new text paint while the caller goes on with long work on this
  // thread.
  ProcessEvents();
}

void TQtUserInterface::ProcessEvents() {
  QCoreApplication::processEvents();
}

bool TQtUserInterface::IsCtrlAltHeld() {
  // queryKeyboardModifiers asks the system for the keys held right now, not the keys of the last
  // event, so it also works inside a loop that handles no input events.
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  return (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
}

bool TQtUserInterface::AskWizard(std::vector<TWizardQuestion>& questions) {
  Alert();
  return RunWizardDialog(window_, questions);
}

std::optional<std::string> TQtUserInterface::ChooseFile(const TFileDialog& d) {
  QFileDialog dialog(window_, Q(d.title), Q(d.folder));
  QStringList filters;
  for (const std::string& f : DialogNameFilters(d.filter)) filters << Q(f);
  // Only a non-empty filter list replaces the dialog's own filter.
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!d.default_ext.empty()) dialog.setDefaultSuffix(Q(d.default_ext));
  if (d.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A save dialog accepts names that do not exist yet; the default suffix is added to a name
    // typed without one.
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // must_exist decides whether an open dialog accepts only files that already exist.
    dialog.setFileMode(d.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  // Preselects the suggested file name in the dialog.
  if (!d.file_name.empty()) dialog.selectFile(Q(d.file_name));
  // Cancel, or an accept with nothing selected, gives no value; otherwise only the first selected
  // file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::vector<std::string> TQtUserInterface::ChooseFiles(const TFileDialog& d) {
  QFileDialog dialog(window_, Q(d.title), Q(d.folder));
  QStringList filters;
  for (const std::string& f : DialogNameFilters(d.filter)) filters << Q(f);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!d.default_ext.empty()) dialog.setDefaultSuffix(Q(d.default_ext));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only files that exist can be chosen several at a time.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  std::vector<std::string> chosen;
  // Cancel gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
  return chosen;
}

}  // namespace pictavo
