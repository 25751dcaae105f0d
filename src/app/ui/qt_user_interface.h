#pragma once
// The core's user interface over real dialogs: message and question boxes
// (with the warning beep and a taskbar alert while the program is not
// active), input boxes, file dialogs and the main window's status bar.
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

#include "platform/user_interface.h"

namespace pictavo {

class TQtUserInterface : public TUserInterface {
 public:
  explicit TQtUserInterface(std::string product_name = "Pictavo");

  // The window dialogs belong to, and the status bar status texts go to.
  void SetWindow(QWidget* window, QStatusBar* status_bar);

  void ShowError(const std::string& message) override;
  void ShowMessage(const std::string& message) override;
  TAnswer Ask(const std::string& question, bool with_cancel) override;
  std::optional<std::string> InputText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
  void ShowStatus(const std::string& text) override;
  void ProcessEvents() override;
  bool IsCtrlAltHeld() override;
  // The completion wizard's dialog comes with the build commands; until then
  // every question keeps its default.
  bool AskWizard(std::vector<TWizardQuestion>& questions) override;
  std::optional<std::string> ChooseFile(const TFileDialog& dialog) override;
  std::vector<std::string> ChooseFiles(const TFileDialog& dialog) override;

 private:
  void Alert();
  std::string product_name_;
  QPointer<QWidget> window_;
  QPointer<QStatusBar> status_bar_;
};

}  // namespace pictavo
