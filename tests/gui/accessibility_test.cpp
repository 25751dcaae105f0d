// Every control a person can reach with the keyboard tells a screen reader
// what it is: its own text, an accessible name, or the label that names it.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "app/ui/make_album_page.h"
#include "gui_fixture.h"

namespace pictavo::test {
namespace {

// Widgets that are parts of another control (a combo box's edit, a scroll
// area's bars and viewport) take the name of the control they belong to.
bool IsPartOfAnotherControl(QWidget* w) {
  if (qobject_cast<QScrollBar*>(w) || qobject_cast<QTabBar*>(w)) return true;
  QWidget* parent = w->parentWidget();
  if (qobject_cast<QComboBox*>(parent)) return true;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(parent); area && area->viewport() == w)
    return true;
  return false;
}

TEST_F(GuiFixture, EveryReachableControlHasAName) {
  ui.answers = {TAnswer::Yes, TAnswer::No};
  TfrmAlbum& w = Start();
  auto* tabs = Find<QTabWidget>("vclPageControl");
  std::vector<std::string> unnamed;
  auto check = [&](int i) {
    for (QWidget* control : tabs->widget(i)->findChildren<QWidget*>()) {
      if (!control->isVisibleTo(tabs->widget(i)) || !(control->focusPolicy() & Qt::TabFocus) ||
          IsPartOfAnotherControl(control))
        continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
      const QString name = a ? a->text(QAccessible::Name) : QString();
      if (name.trimmed().isEmpty())
        unnamed.push_back(tabs->tabText(i).toStdString() + ": " +
                          control->metaObject()->className() + " " +
                          control->objectName().toStdString());
    }
  };
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->isTabVisible(i)) continue;
    tabs->setCurrentIndex(i);
    check(i);
  }
  // The upload panel and the options' second page.
  w.MakeAlbum().ShowUploadPanel(true);
  check(static_cast<int>(TTabTag::MakeAlbum) - 1);
  w.MakeAlbum().ShowUploadPanel(false);
  w.SetActiveTab(TTabTag::Options);
  w.SetOptionsPage(2);
  check(static_cast<int>(TTabTag::Options) - 1);
  EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
}

}  // namespace
}  // namespace pictavo::test
