#pragma once
// The progress box of "&4. Make Album" (edtProgress): the progress log of
// builds and uploads shown in a read-only plain text box, limited to
// 1,048,576 characters, with its menu (Copy, Copy All, Clear, Save...).
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "builder/progress_log.h"

namespace pictavo {

class TUserInterface;

class TProgressBox : public QPlainTextEdit, public TProgressLog {
  Q_OBJECT
 public:
  static constexpr int kCharLimit = 1048576;
  TProgressBox(TUserInterface& ui, QWidget* parent = nullptr);

  std::vector<std::string> Lines() const override;
  bool Empty() const override;

  // The menu as it opens: items enabled from what the box holds.
  QMenu* ProgressMenu();
  // "&Save...": asks for a file and writes the lines to it.
  void SaveLines();

 protected:
  void DoAddLine(const std::string& text) override;
  void DoAppendToLast(const std::string& text) override;
  void DoReplaceLast(const std::string& text) override;
  void DoClear() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // False when text would pass the box's limit (the text is then lost).
  bool Fits(qsizetype more) const;
  void ScrollToEnd();
  TUserInterface& ui_;
  QMenu* menu_ = nullptr;
  QAction *copy_ = nullptr, *copy_all_ = nullptr, *clear_ = nullptr, *save_ = nullptr;
};

}  // namespace pictavo
