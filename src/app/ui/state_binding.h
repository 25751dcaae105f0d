#pragma once
// Two-way binding of widgets to TWindowState fields: a user's edit writes
// the field and reports the change; Refresh() puts every field back into its
// widget without reporting anything. Each bound widget takes the field's
// name as its objectName.
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "settings/setting_values.h"

namespace pictavo {

class TStateBinder {
 public:
  // changed(tracked) runs after a user's edit; tracked edits count as a
  // change of the album settings.
  explicit TStateBinder(std::function<void(bool tracked)> changed);

  void Bind(QLineEdit* edit, const char* name, std::string& field, bool tracked);
  // Multi-line boxes: the field keeps CR LF line breaks.
  void Bind(QPlainTextEdit* edit, const char* name, std::string& field, bool tracked);
  void Bind(QCheckBox* box, const char* name, bool& field, bool tracked);
  // An editable box with a list: the field holds the text, items (when
  // given) the list.
  void Bind(QComboBox* box, const char* name, std::string& field, bool tracked,
            std::vector<std::string>* items = nullptr);

  // Puts every field into its widget.
  void Refresh();
  bool Refreshing() const { return refreshing_; }

 private:
  void Changed(bool tracked);
  std::function<void(bool)> changed_;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
};

// "short|long": the short part becomes the tip, the long part the status
// bar text while the mouse is over the widget.
void SetHint(QWidget* widget, const std::string& hint);

// A push button with its control name, caption and hint ("short|long" or null).
QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption, const char* hint);

// A grid font of the settings: the default one is the desktop's font (base);
// another is base with the settings' family, size and style.
QFont FontOfSetting(const TFontSetting& setting, const QFont& base);
// The settings' form of a font chosen in the font dialog; what the dialog
// cannot choose (colour, character set) stays as in old.
TFontSetting SettingOfFont(const QFont& font, const TFontSetting& old);

// Puts a window at a stored placement: its size (not below its minimum),
// its position when that is on a screen present now, maximised when asked.
void RestoreWindowPlacement(QWidget& window, const TPlacement& placement, bool maximized);

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

}  // namespace pictavo
