/*
 * Converts between std::string and QString, ties widgets to settings fields both ways through
 * TStateBinder, and offers helpers for hints, named buttons, fonts and window placement. Each Bind
 * connects the widget's change signal to a lambda that writes the field and calls Changed, and it
 * stores a refresher that writes the field back into the widget. Refresh runs every refresher with
 * refreshing_ set, so the signals the refreshers raise neither write the fields nor report a
 * change. Fields and widgets are captured by reference or pointer, so they must outlive every
 * later Refresh or edit.
 */
#include "app/ui/state_binding.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace pictavo {

// Both directions use UTF-8.
QString ToQt(const std::string& text) {
  return QString::fromStdString(text);
}

std::string FromQt(const QString& text) {
  return text.toStdString();
}

namespace {

// Both CR LF and a lone CR become LF, the form a text box shows. Example: "a\r\nb\rc" gives
// "a\nb\nc".
QString WithLf(const std::string& text) {
  QString s = ToQt(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Each LF becomes CR LF. Example: "a\nb" gives "a\r\nb".
std::string WithCrLf(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQt(s);
}

}  // namespace

TStateBinder::TStateBinder(std::function<void(bool)> changed) : changed_(std::move(changed)) {}

void TStateBinder::Changed(bool tracked) {
  // No change is reported while Refresh runs, or when no callback was given.
  if (!refreshing_ && changed_) changed_(tracked);
}

void TStateBinder::Bind(QLineEdit* edit, const char* name, std::string& field, bool tracked) {
  edit->setObjectName(QString::fromLatin1(name));
  // textEdited fires only on the user's own typing, never on setText, so this handler needs no
  // refreshing_ check.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, &field, tracked](const QString& t) {
    field = FromQt(t);
    Changed(tracked);
  });
  refreshers_.push_back([edit, &field] {
    // The text is set only when it differs, so the cursor keeps its place while the field and the
    // box agree.
    if (edit->text() != ToQt(field)) edit->setText(ToQt(field));
  });
}

void TStateBinder::Bind(QPlainTextEdit* edit, const char* name, std::string& field, bool tracked) {
  edit->setObjectName(QString::fromLatin1(name));
  // textChanged also fires on setPlainText, so changes made during a refresh are filtered out
  // here.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit, &field, tracked] {
    if (refreshing_) return;
    field = WithCrLf(edit->toPlainText());
    Changed(tracked);
  });
  refreshers_.push_back([edit, &field] {
    // The comparison uses the box's LF form, so a field with CR LF breaks does not reset the box
    // on every Refresh.
    if (edit->toPlainText() != WithLf(field)) edit->setPlainText(WithLf(field));
  });
}

void TStateBinder::Bind(QCheckBox* box, const char* name, bool& field, bool tracked) {
  box->setObjectName(QString::fromLatin1(name));
  QObject::connect(box, &QCheckBox::toggled, box, [this, &field, tracked](bool on) {
    if (refreshing_) return;
    field = on;
    Changed(tracked);
  });
  // setChecked raises toggled only when the state actually changes, and the handler ignores it
  // during Refresh.
  refreshers_.push_back([box, &field] { box->setChecked(field); });
}

void TStateBinder::Bind(QComboBox* box, const char* name, std::string& field, bool tracked,
                        std::vector<std::string>* items) {
  box->setObjectName(QString::fromLatin1(name));
  QObject::connect(box, &QComboBox::currentTextChanged, box,
                   [this, &field, tracked](const QString& t) {
                     if (refreshing_) return;
                     field = FromQt(t);
                     Changed(tracked);
                   });
  // The item list is rebuilt only when it differs from the box's items, because clearing the box
  // also drops its current item.
  refreshers_.push_back([box, &field, items] {
    if (items) {
      QStringList list;
      for (const std::string& s : *items) list << ToQt(s);
      QStringList current;
      for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
      if (current != list) {
        box->clear();
        box->addItems(list);
      }
    }
    // A field found in the list selects its item. An editable box then shows the field's text even
    // when the text is not in the list, while a fixed box with an unknown field shows no item.
    const int index = box->findText(ToQt(field));
    if (index >= 0) box->setCurrentIndex(index);
    if (box->isEditable()) {
      box->setEditText(ToQt(field));
    } else if (index < 0) {
      box->setCurrentIndex(-1);
    }
  });
}

void TStateBinder::Refresh() {
  refreshing_ = true;
  for (auto& r : refreshers_) r();
  refreshing_ = false;
}

void SetHint(QWidget* widget, const std::string& hint) {
  // Example: "Open|Opens a file" gives the tip "Open" and the status text "Opens a file"; without
  // a bar, the whole hint serves as both.
  const size_t bar = hint.find('|');
  const std::string short_part = hint.substr(0, bar);
  const std::string long_part = bar == std::string::npos ? hint : hint.substr(bar + 1);
  widget->setToolTip(ToQt(short_part));
  widget->setStatusTip(ToQt(long_part));
  // An accessible description set earlier is kept.
  if (widget->accessibleDescription().isEmpty()) widget->setAccessibleDescription(ToQt(long_part));
}

QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(QObject::tr(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  if (hint) SetHint(b, hint);
  return b;
}

QFont FontOfSetting(const TFontSetting& setting, const QFont& base) {
  // Settings equal to a default-constructed TFontSetting keep the base font unchanged.
  if (setting == TFontSetting{}) return base;
  QFont font = base;
  if (!setting.name.empty()) font.setFamily(ToQt(setting.name));
  // A size of zero or less keeps base's size.
  if (setting.size > 0) font.setPointSize(setting.size);
  font.setBold(setting.bold);
  font.setItalic(setting.italic);
  font.setUnderline(setting.underline);
  font.setStrikeOut(setting.strike_out);
  return font;
}

TFontSetting SettingOfFont(const QFont& font, const TFontSetting& old) {
  TFontSetting setting = old;
  setting.name = FromQt(font.family());
  // pointSize is -1 for a font sized in pixels, and the old size is then kept.
  if (font.pointSize() > 0) setting.size = font.pointSize();
  setting.bold = font.bold();
  setting.italic = font.italic();
  setting.underline = font.underline();
  setting.strike_out = font.strikeOut();
  return setting;
}

void RestoreWindowPlacement(QWidget& window, const TPlacement& p, bool maximized) {
  // The size is applied first so that the screen test below uses the final width and height.
  window.resize(std::max(p.Width, window.minimumWidth()),
                std::max(p.Height, window.minimumHeight()));
  // A position off every screen keeps the size only.
  const QRect wanted(p.Left, p.Top, window.width(), window.height());
  for (QScreen* screen : QGuiApplication::screens()) {
    // Any overlap with a screen's available area counts; otherwise the window keeps the position
    // the window system gave it.
    if (screen->availableGeometry().intersects(wanted)) {
      window.move(p.Left, p.Top);
      break;
    }
  }
  // Maximising comes last, after the stored size and position have been set.
  if (maximized) window.setWindowState(Qt::WindowMaximized);
}

}  // namespace pictavo
