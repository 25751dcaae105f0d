/*
 * Builds the two-page program options tab in a QStackedWidget. Page one holds the author history
 * boxes and the program switches with "&More..."; page two holds the advanced settings with
 * "&Back...". Each control is bound through TStateBinder under its name to a TWindowState field,
 * or to the store_in_registry flag. Browse buttons ask TUserInterface::ChooseFile and turn the
 * chosen file into option text with ProgramOptionDialog and ProgramOptionValue. The lambdas
 * capture state, binder and ui by reference, so all three must outlive the page.
 */
#include "app/ui/options_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/main_window_model.h"
#include "app/option_paths.h"
#include "app/ui/state_binding.h"
#include "platform/user_interface.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// An editable history combo whose typed text is never inserted into its list; the history items
// themselves come through Bind.
QComboBox* HistoryBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

// Accepts only decimal digits or nothing: "640" passes, while "-1" and "6 4" are refused.
QLineEdit* DigitsBox(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

// One check box: the name passed to the binder, an untranslated caption, an optional "short|long"
// hint or null, and the bool it edits.
struct TSwitch {
  const char* name;
  const char* caption;
  const char* hint;
  bool* field;
};

// Two columns of check boxes.
QGridLayout* Switches(QWidget* parent, TStateBinder& binder, std::initializer_list<TSwitch> list) {
  // Entry i goes to row i / 2 and column i % 2, so nine entries fill rows 0 to 4 and leave column
  // 1 of the last row empty.
  auto* grid = new QGridLayout;
  int i = 0;
  for (const TSwitch& s : list) {
    auto* box = new QCheckBox(QObject::tr(s.caption), parent);
    binder.Bind(box, s.name, *s.field, false);
    if (s.hint) SetHint(box, s.hint);
    grid->addWidget(box, i / 2, i % 2);
    ++i;
  }
  return grid;
}

// The "..." button beside a box that names a program.
QPushButton* BrowseButton(QWidget* parent, const char* name, const QString& accessible) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  // Wide enough for the "..." text plus 24 pixels of padding, however large the font is.
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  return button;
}

// A form row of a box with its browse button: the label's key reaches the box.
void AddRowWithButton(QFormLayout* form, const QString& caption, QWidget* box,
                      QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(box, 1);
  row->addWidget(button);
  // A separate label is needed because a row whose field is a layout has no widget to act as
  // buddy. The buddy sends the mnemonic to the box, not the button.
  auto* label = new QLabel(caption, box->parentWidget());
  label->setBuddy(box);
  form->addRow(label, row);
}

}  // namespace

TOptionsPage::TOptionsPage(TWindowState& s, TStateBinder& b, bool& store_in_registry,
                           TUserInterface& ui, QWidget* parent)
    : QWidget(parent) {
  // Stack index 0 is page one and index 1 is page two; Page and SetPage convert between the two.
  pages_ = new QStackedWidget(this);

  // Page one: author details, then the program's switches.
  auto* one = new QWidget(pages_);
  auto* one_layout = new QVBoxLayout(one);
  auto* author = new QGroupBox(tr("Author"), one);
  auto* form = new QFormLayout(author);
  // Each history row: the binder name, a caption with mnemonic, the bound text and its item list.
  struct THistory {
    const char* name;
    const char* caption;
    std::string* field;
    std::vector<std::string>* items;
  } const histories[] = {
      {"cmbName", "&Author name:", &s.cmbName, &s.cmbNameItems},
      {"cmbEMail", "E-mai&l address:", &s.cmbEMail, &s.cmbEMailItems},
      {"cmbHomepage", "Homepa&ge:", &s.cmbHomepage, &s.cmbHomepageItems},
      {"cmbDateFormat", "&Date format:", &s.cmbDateFormat, &s.cmbDateFormatItems},
      {"cmbCopyright", "&Copyright message:", &s.cmbCopyright, &s.cmbCopyrightItems},
  };
  for (const THistory& h : histories) {
    auto* box = HistoryBox(author);
    b.Bind(box, h.name, *h.field, false, h.items);
    form->addRow(tr(h.caption), box);
  }
  one_layout->addWidget(author);
  auto* program = new QGroupBox(tr("Program"), one);
  // The "Store options in &Registry" box is bound to the store_in_registry flag passed in, not to
  // a TWindowState field.
  auto* switches = Switches(
      program, b,
      {{"cbxPollForNews", "Check for news every 15 days", nullptr, &s.cbxPollForNews},
       {"cbxStoreInRegistry", "Store options in &Registry",
        "Store options in registry|Keep the options in the per-user registry file instead of "
        "the INI file",
        &store_in_registry},
       {"cbxRestoreLayout", "&Restore program layout", nullptr, &s.cbxRestoreLayout},
       {"cbxShowInfoPanel", "&Show information panel", nullptr, &s.cbxShowInfoPanel},
       {"cbxPromptSaveAlbum", "&Prompt to save settings", nullptr, &s.cbxPromptSaveAlbum},
       {"cbxRememberPassword", "Remember FTP pass&words",
        "Remember passwords|Check this option to remember FTP passwords", &s.cbxRememberPassword},
       {"cbxLowercaseURLs", "&Use lowercase URLs", nullptr, &s.cbxLowercaseURLs},
       {"cbxDescriptionsWithImages", "&Save descriptions with images",
        "Descriptions with images|Check this option to save descriptions in same folder as "
        "images (compatible with ACDSee32)",
        &s.cbxDescriptionsWithImages},
       {"cbxRelativePaths", "Use relati&ve paths", nullptr, &s.cbxRelativePaths}});
  program->setLayout(switches);
  one_layout->addWidget(program);
  auto* more_row = new QHBoxLayout;
  more_row->addStretch(1);
  auto* more = new QPushButton(tr("&More..."), one);
  more->setObjectName(QStringLiteral("btnMoreOptions"));
  SetHint(more, "More|Show the advanced settings");
  more_row->addWidget(more);
  one_layout->addLayout(more_row);
  one_layout->addStretch(1);
  pages_->addWidget(one);

  // Page two: advanced settings.
  auto* two = new QWidget(pages_);
  auto* two_layout = new QVBoxLayout(two);
  auto* form2 = new QFormLayout;
  auto* browser = HistoryBox(two);
  // Unlike the author boxes, the browser box is bound without a history item list.
  b.Bind(browser, "cmbPreviewBrowser", s.cmbPreviewBrowser, false);
  SetHint(browser,
          "Preview browser|Command of the browser that shows albums (empty: the desktop's "
          "default browser)");
  auto* browse_browser = BrowseButton(two, "btnBrowseBrowser", tr("Choose the browser"));
  // The dialog starts from the stored command, and the chosen file is turned into the new command.
  // Only the box's text is set here; s.cmbPreviewBrowser is not written directly.
  connect(browse_browser, &QPushButton::clicked, this, [&s, &ui, browser] {
    const auto chosen =
        ui.ChooseFile(ProgramOptionDialog(TProgramOption::PreviewBrowser, s.cmbPreviewBrowser));
    // A cancelled dialog leaves the box unchanged.
    if (!chosen) return;
    browser->setCurrentText(
        ToQt(ProgramOptionValue(TProgramOption::PreviewBrowser, s.cmbPreviewBrowser, *chosen)));
  });
  AddRowWithButton(form2, tr("Preview in &browser:"), browser, browse_browser);
  auto* ext = new QComboBox(two);
  ext->setEditable(true);
  // The box offers "html" and "htm" but stays editable for any other extension.
  ext->addItems({QStringLiteral("html"), QStringLiteral("htm")});
  b.Bind(ext, "cmbDefaultExt", s.cmbDefaultExt, false);
  form2->addRow(tr("Default e&xtension:"), ext);
  auto* editor = new QLineEdit(two);
  b.Bind(editor, "edtDefaultEditor", s.edtDefaultEditor, false);
  SetHint(editor, "Default editor|Program that edits templates (empty: the built-in editor)");
  auto* browse_editor = BrowseButton(two, "btnBrowseEditor", tr("Choose the default editor"));
  connect(browse_editor, &QPushButton::clicked, this, [&s, &ui, editor] {
    const auto chosen =
        ui.ChooseFile(ProgramOptionDialog(TProgramOption::DefaultEditor, s.edtDefaultEditor));
    if (!chosen) return;
    // Unlike the browser button, this writes the state field first and then shows the same text in
    // the edit.
    s.edtDefaultEditor =
        ProgramOptionValue(TProgramOption::DefaultEditor, s.edtDefaultEditor, *chosen);
    editor->setText(ToQt(s.edtDefaultEditor));
  });
  AddRowWithButton(form2, tr("&Default template editor:"), editor, browse_editor);
  auto* image_folder = new QLineEdit(two);
  b.Bind(image_folder, "edtImageFolder", s.edtImageFolder, false);
  form2->addRow(tr("S&ave images in:"), image_folder);
  auto* size_row = new QHBoxLayout;
  auto* max_width = DigitsBox(two);
  b.Bind(max_width, "edtImageMaxWidth", s.edtImageMaxWidth, false);
  auto* max_height = DigitsBox(two);
  b.Bind(max_height, "edtImageMaxHeight", s.edtImageMaxHeight, false);
  size_row->addWidget(max_width);
  size_row->addWidget(max_height);
  form2->addRow(tr("Max. image &width / height:"), size_row);
  // One form label covers both boxes, so each box gets its own accessible name.
  max_height->setAccessibleName(tr("Max. image height"));
  max_width->setAccessibleName(tr("Max. image width"));
  two_layout->addLayout(form2);
  auto* switches2 = Switches(
      two, b,
      {{"cbxImageNameIfNoInfo", "&Use image name when no description", nullptr,
        &s.cbxImageNameIfNoInfo},
       {"cbxNumberFirstPage", "Also &number first album page", nullptr, &s.cbxNumberFirstPage},
       {"cbxAutomaticResize", "&Process images", nullptr, &s.cbxAutomaticResize},
       {"cbxCopyImages", "Copy images to specified &folder", nullptr, &s.cbxCopyImages},
       {"cbxOverwriteImages", "O&verwrite images", nullptr, &s.cbxOverwriteImages},
       {"cbxUseEntities", "Use HTM&L entities", nullptr, &s.cbxUseEntities},
       {"cbxAutomaticPreview", "Browser after &Quick Build", nullptr, &s.cbxAutomaticPreview},
       {"cbxUploadNewOnly", "Upload new &media files only",
        "Upload new media only|Check this option to only upload new media files to remote "
        "server",
        &s.cbxUploadNewOnly},
       {"cbxUseHtmlTitle", "Use Web-page &title when no description", nullptr,
        &s.cbxUseHtmlTitle}});
  two_layout->addLayout(switches2);
  auto* back_row = new QHBoxLayout;
  back_row->addStretch(1);
  auto* back = new QPushButton(tr("&Back..."), two);
  back->setObjectName(QStringLiteral("btnBackOptions"));
  SetHint(back, "Back|Show the main options");
  back_row->addWidget(back);
  two_layout->addLayout(back_row);
  two_layout->addStretch(1);
  pages_->addWidget(two);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);

  // "&More..." goes to page 2 and "&Back..." returns to page 1.
  connect(more, &QPushButton::clicked, this, [this] { SetPage(2); });
  connect(back, &QPushButton::clicked, this, [this] { SetPage(1); });
  // "Copy images to specified folder" enables the image folder box.
  auto* copy_images = two->findChild<QCheckBox*>(QStringLiteral("cbxCopyImages"));
  connect(copy_images, &QCheckBox::toggled, image_folder, &QWidget::setEnabled);
  // Ticking "Process images" fills both empty maximum sizes.
  auto* resize = two->findChild<QCheckBox*>(QStringLiteral("cbxAutomaticResize"));
  connect(resize, &QCheckBox::toggled, this, [&s, &b, max_width, max_height](bool on) {
    // Acts only when the box is ticked, outside a binder refresh, and while both sizes are empty.
    // Then both boxes become 640 by 480, in state and on screen; any existing value blocks the
    // fill.
    if (!on || b.Refreshing() || !s.edtImageMaxWidth.empty() || !s.edtImageMaxHeight.empty())
      return;
    s.edtImageMaxWidth = "640";
    s.edtImageMaxHeight = "480";
    max_width->setText(QStringLiteral("640"));
    max_height->setText(QStringLiteral("480"));
  });
  // The date format's tip is today's date in that format.
  auto* date_format = one->findChild<QComboBox*>(QStringLiteral("cmbDateFormat"));
  // Recomputes the tip from the current text; it runs on every change and once now so the first
  // value gets a tip.
  auto date_hint = [date_format] {
    SetHint(date_format, DateFormatHint(FromQt(date_format->currentText())));
  };
  connect(date_format, &QComboBox::currentTextChanged, this, date_hint);
  date_hint();
  auto* info = one->findChild<QCheckBox*>(QStringLiteral("cbxShowInfoPanel"));
  // Forwards the info panel box's toggles as the page's ShowInfoPanelToggled signal.
  connect(info, &QCheckBox::toggled, this, &TOptionsPage::ShowInfoPanelToggled);
}

int TOptionsPage::Page() const {
  // Stack index 0 or 1 becomes page 1 or 2.
  return pages_->currentIndex() + 1;
}

void TOptionsPage::SetPage(int page) {
  // Any value other than 2 selects page one, so SetPage(0) and SetPage(3) both show it. Selecting
  // the page already shown emits no PageChanged.
  const int index = page == 2 ? 1 : 0;
  if (pages_->currentIndex() == index) return;
  pages_->setCurrentIndex(index);
  emit PageChanged(Page());
}

}  // namespace pictavo
