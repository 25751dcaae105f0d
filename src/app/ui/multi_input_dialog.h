#pragma once
// The completion wizard's dialog "Completion Wizard": one control per
// question, each under its prompt, in a vertically scrolling area above OK
// and Cancel. The dialog only shows the questions and fills their answers;
// the core turns answers into the texts that replace the markers.
#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

class QLineEdit;
class QToolButton;

namespace pictavo {

// A file or folder name with a browse button at its right.
class TBrowseField : public QWidget {
  Q_OBJECT
 public:
  enum class TMode { Folder, OpenFile, SaveFile };
  // What the browse button asks for.
  struct TRequest {
    TMode mode = TMode::OpenFile;
    QString title;
    QStringList filters;  // one entry per choice, "Caption (masks)"
    QString start;        // the field's text
    bool multiple = false;
  };
  // Shows a file or folder dialog; the chosen names, nullopt when cancelled.
  using TChooser = std::function<std::optional<QStringList>(QWidget* parent, const TRequest&)>;

  explicit TBrowseField(TMode mode, QWidget* parent = nullptr);

  // Dialog filter as "Caption|masks|Caption|masks".
  void SetFilter(const std::string& filter);
  // Several files may be chosen; their names are joined by ";".
  void SetMultiple(bool multiple) { request_.multiple = multiple; }
  void SetChooser(TChooser chooser) { chooser_ = std::move(chooser); }
  const TRequest& Request() const { return request_; }

  QLineEdit* Edit() const { return edit_; }
  QToolButton* Button() const { return button_; }
  // The browse button's command.
  void Browse();

  // The desktop's file and folder dialogs.
  static std::optional<QStringList> ChooseWithDialog(QWidget* parent, const TRequest& request);

 private:
  TRequest request_;
  TChooser chooser_ = &TBrowseField::ChooseWithDialog;
  QLineEdit* edit_ = nullptr;
  QToolButton* button_ = nullptr;
};

class TfrmMultiInput : public QDialog {
  Q_OBJECT
 public:
  // The questions in the order they are asked; answers are written into
  // them when OK is pressed.
  explicit TfrmMultiInput(std::vector<TWizardQuestion>& questions, QWidget* parent = nullptr);

  // Control names: "edtQuestion<id>" for edit boxes, masked edits, memos and
  // browse fields' edits, "cmbQuestion<id>" for combo boxes,
  // "vclQuestion<id>" for list boxes, check lists and browse fields
  // (their buttons "btnQuestion<id>"), "lblQuestion<id>" for the prompts.
  static QString ControlName(const TWizardQuestion& question);
  // The control of the question with that id, or null.
  QWidget* Control(int id) const;

  // Tests replace the file dialogs and the error box.
  void SetBrowseChooser(const TBrowseField::TChooser& chooser);
  void SetErrorSink(std::function<void(const QString&)> show_error) {
    show_error_ = std::move(show_error);
  }

  // OK: refuses a text that a limited combo box does not list (the dialog
  // stays open), otherwise fills every answer and closes.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* MakeControl(const TWizardQuestion& question);
  std::string ControlText(const TWizardQuestion& question, QWidget* control) const;
  void ShowHint(bool shown);

  std::vector<TWizardQuestion>& questions_;
  std::vector<QWidget*> controls_;  // by position in questions_
  std::function<void(const QString&)> show_error_;
};

// Shows the dialog modally; true when OK filled the answers.
bool RunWizardDialog(QWidget* parent, std::vector<TWizardQuestion>& questions);

}  // namespace pictavo
