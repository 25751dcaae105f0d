#pragma once
// Tab "&Options-1"/"&Options-2": the program options on two pages, switched
// with "&More..." and "&Back...".
#include <QCheckBox>
#include <QStackedWidget>
#include <QWidget>
#include <functional>

namespace pictavo {

struct TWindowState;
class TStateBinder;
class TUserInterface;

class TOptionsPage : public QWidget {
  Q_OBJECT
 public:
  // store_in_registry is the "Store options in &Registry" box's value; ui
  // shows the browse buttons' file dialogs.
  TOptionsPage(TWindowState& state, TStateBinder& binder, bool& store_in_registry,
               TUserInterface& ui, QWidget* parent = nullptr);
  // 1 or 2.
  int Page() const;
  void SetPage(int page);

 signals:
  void PageChanged(int page);
  void ShowInfoPanelToggled(bool on);

 private:
  QStackedWidget* pages_ = nullptr;
};

}  // namespace pictavo
