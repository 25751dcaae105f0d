/*
 * Builds the page-details tab and binds each field to TWindowState through TStateBinder. The
 * fields are the album file name, page title, keyword and description memos, background picture,
 * four page colours, base URL, pictures per page and character set. Colour values keep red in the
 * low byte, converted by ColourOf and ColourValue. The background combo is filled from
 * d_.backgrounds_folder() by UpdateBackgroundList, and AddBackground copies a chosen picture into
 * that folder. Colour changes bypass the binder: ChooseColour writes the state field, repaints the
 * swatches and calls d_.changed.
 */
#include "app/ui/page_details_page.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include "app/ui/state_binding.h"
#include "app/window_lists.h"
#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/program_options.h"
#include "settings/window_state.h"

namespace pictavo {

// Red is bits 0–7, green 8–15 and blue 16–23; the top byte is ignored. 0x00336699 gives red 0x99,
// green 0x66, blue 0x33.
QColor ColourOf(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Inverse of ColourOf; alpha is dropped and the top byte is always 0.
uint32_t ColourValue(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

namespace {

// Ctrl+Enter in a multi-line box writes "<br>" where the line break would go.
class TCtrlEnterFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Only Return or Enter with Ctrl held, sent to a QPlainTextEdit, is consumed. It inserts "<br>"
  // at the cursor, replacing any selection. All other events pass to the base filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & Qt::ControlModifier)) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(watched)) {
          edit->textCursor().insertText(QStringLiteral("<br>"));
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Tab moves focus instead of inserting a tab, and the height is capped at 64 pixels. Both memos
// share the one filter passed in.
QPlainTextEdit* Memo(QWidget* parent, QObject* filter) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setTabChangesFocus(true);
  memo->setMaximumHeight(64);
  memo->installEventFilter(filter);
  return memo;
}

}  // namespace

TPageDetailsPage::TPageDetailsPage(TDeps deps, QWidget* parent)
    : QWidget(parent), d_(std::move(deps)) {
  TWindowState& s = d_.state;
  TStateBinder& b = d_.binder;
  // The filter is a child of the page, so it lives as long as both memos that use it.
  auto* ctrl_enter = new TCtrlEnterFilter(this);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  auto* output_name = new QLineEdit(this);
  b.Bind(output_name, "edtOutputName", s.edtOutputName, true);
  SetHint(output_name, "Album file name|Name of the album's first page (e.g. index.html)");
  form->addRow(tr("Album &file name:"), output_name);

  auto* title = new QLineEdit(this);
  b.Bind(title, "edtPageTitle", s.edtPageTitle, true);
  SetHint(title, "Page title|Title of the album pages");
  form->addRow(tr("Page &title:"), title);

  auto* keywords = Memo(this, ctrl_enter);
  b.Bind(keywords, "edtKeywords", s.edtKeywords, true);
  SetHint(keywords, "Keywords|Keywords of the album pages (Ctrl+Enter inserts <br>)");
  form->addRow(tr("&Keywords:"), keywords);

  auto* description = Memo(this, ctrl_enter);
  b.Bind(description, "edtPageDescription", s.edtPageDescription, true);
  SetHint(description, "Description|Description of the album (Ctrl+Enter inserts <br>)");
  form->addRow(tr("D&escription:"), description);

  // Background picture, its add and preview buttons.
  auto* background_row = new QHBoxLayout;
  backgrounds_ = new QComboBox(this);
  // Not editable: only the listed names, including the empty "no background" entry, can be chosen.
  backgrounds_->setEditable(false);
  b.Bind(backgrounds_, "cmbBackgroundImage", s.cmbBackgroundImage, true);
  SetHint(backgrounds_, "Background|Background picture of the album pages");
  auto* add = new QPushButton(tr("A&dd..."), this);
  add->setObjectName(QStringLiteral("btnAddBackground"));
  SetHint(add, "Add|Add a background image to the list");
  auto* preview = new QPushButton(tr("Pre&view"), this);
  preview->setObjectName(QStringLiteral("btnPreviewBackground"));
  SetHint(preview, "Preview|Show the background picture in the browser");
  background_row->addWidget(backgrounds_, 1);
  background_row->addWidget(add);
  background_row->addWidget(preview);
  auto* background_label = new QLabel(tr("Backgrou&nd:"), this);
  background_label->setBuddy(backgrounds_);
  form->addRow(background_label, background_row);
  // Asks for an existing picture; kDefaultPictureFilter serves both in the caption and as the
  // masks. A chosen file goes to AddBackground.
  connect(add, &QPushButton::clicked, this, [this] {
    TFileDialog dialog;
    dialog.title = "Choose Pattern";
    dialog.default_ext = "gif";
    dialog.filter =
        std::string("Backgrounds (") + kDefaultPictureFilter + ")|" + kDefaultPictureFilter;
    dialog.must_exist = true;
    if (auto chosen = d_.ui.ChooseFile(dialog)) AddBackground(*chosen);
  });
  connect(preview, &QPushButton::clicked, this, [this] {
    // Previews only when a preview callback exists and a background is chosen, using the folder
    // joined with the stored name.
    if (d_.preview_background && !d_.state.cmbBackgroundImage.empty())
      d_.preview_background(JoinPath(d_.backgrounds_folder(), d_.state.cmbBackgroundImage));
  });

  // The four colours.
  auto* colours = new QHBoxLayout;
  struct TColour {
    const char* name;
    const char* caption;
    const char* hint;
    uint32_t* field;
  } const kColours[] = {
      {"btnBackgroundColor", "Back&ground", "Background colour|Background colour of the pages",
       &s.btnBackgroundColor},
      {"btnTextColor", "Te&xt", "Text colour|Colour of the pages' text", &s.btnTextColor},
      {"btnLinkColor", "&Link", "Link colour|Colour of links", &s.btnLinkColor},
      {"btnVLinkColor", "&Visited link", "Visited link colour|Colour of visited links",
       &s.btnVLinkColor},
  };
  // colour_buttons_ follows kColours' order, which RefreshColours' values array repeats.
  for (int i = 0; i < 4; ++i) {
    const TColour& c = kColours[i];
    auto* button = new QPushButton(tr(c.caption), this);
    button->setObjectName(QString::fromLatin1(c.name));
    SetHint(button, c.hint);
    colour_buttons_[i] = button;
    colours->addWidget(button);
    uint32_t* field = c.field;
    // The hint doubles as the colour dialog's title; ChooseColour keeps the part before '|', for
    // example "Background colour".
    const char* caption = c.hint;
    connect(button, &QPushButton::clicked, this,
            [this, button, field, caption] { ChooseColour(button, *field, caption); });
  }
  form->addRow(tr("Colours:"), colours);

  auto* base_url = new QComboBox(this);
  base_url->setEditable(true);
  b.Bind(base_url, "cmbBaseUrl", s.cmbBaseUrl, true, &s.cmbBaseUrlItems);
  SetHint(base_url, "Base URL|Address of the album on the Web");
  form->addRow(tr("Base &URL:"), base_url);

  auto* bottom = new QHBoxLayout;
  auto* max_images = new QLineEdit(this);
  max_images->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), max_images));
  b.Bind(max_images, "edtMaxImages", s.edtMaxImages, true);
  SetHint(max_images, "Max. pictures|Maximum number of pictures per page (empty: all on one)");
  auto* max_label = new QLabel(tr("&Max. pics:"), this);
  max_label->setBuddy(max_images);
  auto* charset = new QComboBox(this);
  charset->setEditable(true);
  for (const std::string& item : CharacterSetItems()) charset->addItem(ToQt(item));
  b.Bind(charset, "cmbCharSet", s.cmbCharSet, true);
  auto* charset_label = new QLabel(tr("C&haracter set:"), this);
  charset_label->setBuddy(charset);
  // The tip names the chosen entry, and only while an entry is chosen.
  auto charset_tip = [charset] {
    // The tip and status tip are set only while the text matches a listed entry; typed unlisted
    // text clears both.
    const bool listed = charset->findText(charset->currentText()) >= 0;
    charset->setToolTip(listed ? charset->currentText() : QString());
    charset->setStatusTip(listed ? tr("Character set of the album pages") : QString());
  };
  connect(charset, &QComboBox::currentTextChanged, this, charset_tip);
  charset_tip();
  bottom->addWidget(max_label);
  bottom->addWidget(max_images);
  bottom->addSpacing(16);
  bottom->addWidget(charset_label);
  bottom->addWidget(charset, 1);
  form->addRow(bottom);

  setLayout(form);
}

void TPageDetailsPage::ChooseColour(QPushButton* button, uint32_t& field, const char* title) {
  const std::string hint = title;
  // The dialog opens on the field's current colour.
  const QColor chosen =
      QColorDialog::getColor(ColourOf(field), this, ToQt(hint.substr(0, hint.find('|'))));
  // A cancelled dialog gives an invalid colour. Cancelling or re-picking the same value returns
  // early, so d_.changed fires only on a real change.
  if (!chosen.isValid() || ColourValue(chosen) == field) return;
  field = ColourValue(chosen);
  (void)button;
  // All four swatches are repainted from state, not just the changed one.
  RefreshColours();
  if (d_.changed) d_.changed();
}

void TPageDetailsPage::RefreshColours() {
  const uint32_t values[4] = {d_.state.btnBackgroundColor, d_.state.btnTextColor,
                              d_.state.btnLinkColor, d_.state.btnVLinkColor};
  for (int i = 0; i < 4; ++i) {
    QPixmap swatch(16, 16);
    swatch.fill(ColourOf(values[i]));
    colour_buttons_[i]->setIcon(QIcon(swatch));
  }
}

void TPageDetailsPage::UpdateBackgroundList() {
  // With signals blocked, clearing and refilling the combo emits no change signals.
  const QSignalBlocker block(backgrounds_);
  backgrounds_->clear();
  backgrounds_->addItem(QString());  // no background
  for (const std::string& name : BackgroundNames(d_.backgrounds_folder()))
    backgrounds_->addItem(ToQt(name));
  const int index = backgrounds_->findText(ToQt(d_.state.cmbBackgroundImage));
  // A stored name missing from the folder selects index 0, the empty entry.
  backgrounds_->setCurrentIndex(index >= 0 ? index : 0);
}

// A missing source file is ignored, and so is a name that ConfinedPath cannot place inside the
// folder. Picking a file that already is the target skips both the question and the copy.
// Replacing a listed name asks first with No as default; any answer but Yes leaves everything
// unchanged.
void TPageDetailsPage::AddBackground(const std::string& chosen) {
  if (!FileExists(chosen)) return;
  const std::string folder = d_.backgrounds_folder();
  const std::string name = NamePart(chosen);
  const auto target = ConfinedPath(folder, name);
  if (!target) return;
  const bool listed = backgrounds_->findText(ToQt(name)) >= 0;
  const bool same_file = RealPathOf(chosen) == RealPathOf(*target);
  if (listed && !same_file &&
      d_.ui.Ask("\"" + name + "\" is already in the background list. Do you want to replace it?",
                false) != TAnswer::Yes) {
    return;
  }
  if (!same_file) {
    try {
      // A failed copy is reported through ShowError, and the list stays unchanged.
      CopyFileAtomic(chosen, *target);
    } catch (const std::exception& e) {
      d_.ui.ShowError(e.what());
      return;
    }
  }
  if (!listed) backgrounds_->addItem(ToQt(name));
  // Selecting the name, newly added or already listed, runs with signals enabled, unlike
  // UpdateBackgroundList.
  backgrounds_->setCurrentIndex(backgrounds_->findText(ToQt(name)));
}

}  // namespace pictavo
