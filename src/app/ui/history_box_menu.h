#pragma once
// The shortcut menu of the history boxes (author name, e-mail, homepage,
// copyright, date format, picture filters, reuse folder, base URL): the
// editing commands of the box's text, "&Remove Item" and "Clear &List...".
#include <QComboBox>
#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_model.h"

namespace pictavo {

class TUserInterface;

class THistoryBoxMenu : public QObject {
  Q_OBJECT
 public:
  // items is the list the box shows (a TWindowState field); changed runs
  // after the list changed.
  THistoryBoxMenu(QComboBox* box, THistoryBox kind, std::vector<std::string>* items,
                  TUserInterface& ui, std::function<void()> changed = {});
  // The menu with its commands enabled for the box's present state.
  QMenu* Menu();
  void RemoveItem();
  void ClearList();

 private:
  QComboBox* box_;
  THistoryBox kind_;
  std::vector<std::string>* items_;
  TUserInterface& ui_;
  std::function<void()> changed_;
  QMenu* menu_;
};

}  // namespace pictavo
