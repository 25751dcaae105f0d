#pragma once
// Tab "&3. Page Details": album file name, page title, keywords and
// description, background picture with its add and preview buttons, the
// four page colours, base URL, pictures per page and character set.
#include <QComboBox>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

namespace pictavo {

struct TWindowState;
class TStateBinder;
class TUserInterface;

class TPageDetailsPage : public QWidget {
  Q_OBJECT
 public:
  struct TDeps {
    TWindowState& state;
    TStateBinder& binder;
    TUserInterface& ui;
    std::function<std::string()> backgrounds_folder;
    std::function<void()> changed;  // a tracked box changed outside the binder (colours)
    std::function<void(const std::string& path)> preview_background;
  };
  TPageDetailsPage(TDeps deps, QWidget* parent = nullptr);

  // Re-reads the backgrounds folder into the background list.
  void UpdateBackgroundList();
  // Paints the colour buttons from the state.
  void RefreshColours();
  // The "Add" button's command: copies a chosen picture into the backgrounds
  // folder and selects it. A file chosen from that folder itself is only
  // selected.
  void AddBackground(const std::string& chosen);

 private:
  void ChooseColour(QPushButton* button, uint32_t& field, const char* title);
  TDeps d_;
  QComboBox* backgrounds_ = nullptr;
  QPushButton* colour_buttons_[4] = {};
};

// A colour value (blue * 65536 + green * 256 + red) as the desktop's colour.
QColor ColourOf(uint32_t value);
uint32_t ColourValue(const QColor& colour);

}  // namespace pictavo
