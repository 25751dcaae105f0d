/*
 * Builds the template editor page: a QScintilla editor with the HTML lexer, template markup drawn
 * over it with indicators, and a shortcut menu whose actions run through d_.run. File commands go
 * to commands_, which sees the page and its window only through THost. Each of those commands
 * first calls Configure so it works with the current folders and default editor. The same code
 * builds the shortcut menu of the template and background lists (TFileListMenu) and the
 * Information box, whose double-clicked words open as links. Editor colours are read from and
 * written to an INI file named by d_.options_file.
 */
#include "app/ui/template_editor_page.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/info_box_links.h"
#include "app/template_inserts.h"
#include "app/template_markup.h"
#include "app/ui/state_binding.h"
#include "app/window_lists.h"
#include "platform/confinement.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/user_interface.h"
#include "settings/album_settings_file.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// Scintilla keeps indicators 8 and up for its containers.
constexpr int kFirstIndicator = 8;
// The code uses TMarkupKind's integer value as the index into the arrays below and, through
// IndicatorOf, as the indicator's offset, so their order must match that enum.
constexpr int kMarkupKinds = 4;

const char* const kMarkupNames[kMarkupKinds] = {"Template field", "Conditional field",
                                                "Section delimiter", "Unknown field name"};
const QColor kDefaultMarkupColours[kMarkupKinds] = {
    QColor(0xB3, 0x50, 0x00), QColor(0x8E, 0x24, 0xAA), QColor(0xE0, 0x90, 0x00), QColor(Qt::red)};

// Unlike FontOfSetting it starts from no base font: an empty name leaves the family for Qt to
// choose, and a size of zero or less becomes 10 points.
QFont FontOf(const TFontSetting& wanted) {
  QFont font(ToQt(wanted.name), wanted.size > 0 ? wanted.size : 10);
  font.setBold(wanted.bold);
  font.setItalic(wanted.italic);
  font.setUnderline(wanted.underline);
  font.setStrikeOut(wanted.strike_out);
  return font;
}

}  // namespace

// The commands' view of the page and the window around it.
class TTemplateEditorPage::THost : public TTemplateEditorHost {
 public:
  explicit THost(TTemplateEditorPage& page) : page_(page) {}

  std::string EditorText() const override { return FromQt(page_.editor_->text()); }
  // Loading clears the undo history so Undo cannot step back past the load, and it puts the cursor
  // at the start.
  void SetEditorText(const std::string& text) override {
    page_.editor_->setText(ToQt(text));
    page_.editor_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    page_.editor_->setCursorPosition(0, 0);
    // Redraws the markup at once for the loaded text.
    page_.UpdateMarkup();
  }
  bool EditorModified() const override { return page_.Modified(); }
  // forced_modified_ lets the commands mark the text as changed without an edit. Clearing it also
  // clears the editor's own flag, so Modified() is false after a save.
  void SetEditorModified(bool modified) override {
    page_.forced_modified_ = modified;
    if (!modified) page_.editor_->setModified(false);
    // The window is told directly, because setting forced_modified_ raises no editor signal.
    if (page_.d_.modified_changed) page_.d_.modified_changed();
  }
  void SetEditorTip(const std::string& tip) override { page_.editor_->setToolTip(ToQt(tip)); }
  bool TabVisible() const override { return page_.d_.tab_visible(); }
  bool ShowTab() override { return page_.d_.show_tab(); }
  void HideTab() override { page_.d_.hide_tab(); }
  void ActivateTab() override { page_.d_.activate_tab(); }
  bool ListHas(const std::string& name) const override {
    QComboBox* list = page_.d_.template_list();
    // Names are matched whole and case-sensitively.
    return list && list->findText(ToQt(name), Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
  }
  void AddToList(const std::string& name) override {
    if (QComboBox* list = page_.d_.template_list()) {
      // Signals are blocked so that adding an item is not taken as the user's choice of it.
      const QSignalBlocker block(list);
      list->addItem(ToQt(name));
    }
  }
  void ShowInList(const std::string& name) override {
    QComboBox* list = page_.d_.template_list();
    if (!list) return;
    {
      const QSignalBlocker block(list);
      const int index = list->findText(ToQt(name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
      if (index >= 0) {
        list->setCurrentIndex(index);
      } else if (list->isEditable()) {
        list->setCurrentIndex(-1);
        list->setEditText(ToQt(name));
      } else {
        // A box without text of its own shows the name as its placeholder.
        list->setCurrentIndex(-1);
        list->setPlaceholderText(ToQt(name));
      }
    }
    // list_changed runs after the blocker has ended, once for each call.
    if (page_.d_.list_changed) page_.d_.list_changed();
  }
  void ClearListSelection() override {
    if (QComboBox* list = page_.d_.template_list()) {
      const QSignalBlocker block(list);
      list->setCurrentIndex(-1);
      // Also clears any placeholder that ShowInList set.
      list->setPlaceholderText(QString());
    }
    if (page_.d_.list_changed) page_.d_.list_changed();
  }
  void SetButtonHint(const std::string& hint) override {
    if (page_.d_.set_button_hint) page_.d_.set_button_hint(hint);
  }
  void ApplyTemplateOptions(const std::string& text) override {
    if (page_.d_.apply_options) page_.d_.apply_options(text);
  }
  bool Launch(const TLaunch& launch) override { return page_.d_.launch(launch); }

 private:
  TTemplateEditorPage& page_;
};

// Pointers to actions and submenus that menu_ owns; EditorMenu and the key filter set and read
// them.
struct TTemplateEditorPage::TActions {
  QAction *undo, *redo, *cut, *copy, *paste, *clear, *select_all;
  QAction *insert_file, *insert_options, *open, *save, *save_as, *preview, *word_wrap, *font,
      *more_options;
  QMenu *data_fields, *conditional_fields, *delimiters;
};

// commands_ is built on *host_, so host_ has to be constructed before it.
TTemplateEditorPage::TTemplateEditorPage(TDeps deps, QWidget* parent)
    : QWidget(parent),
      d_(std::move(deps)),
      host_(std::make_unique<THost>(*this)),
      commands_(*host_, d_.ui),
      actions_(std::make_unique<TActions>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_ = new QsciScintilla(this);
  editor_->setObjectName(QStringLiteral("edtTemplate"));
  // The editor holds UTF-8, which is why UpdateMarkup measures its spans in UTF-8 bytes.
  editor_->setUtf8(true);
  lexer_ = new QsciLexerHTML(editor_);
  editor_->setLexer(lexer_);
  editor_->setMarginLineNumbers(0, true);
  // Margin 0 shows line numbers and is wide enough for five digits.
  editor_->setMarginWidth(0, QStringLiteral("00000"));
  editor_->setToolTip(QStringLiteral("Template: "));
  layout->addWidget(editor_);
  for (int kind = 0; kind < kMarkupKinds; ++kind)
    markup_colours_[kind] = kDefaultMarkupColours[kind];
  // The markup colours lie over the HTML colours: text colours for fields,
  // a tinted box around section delimiters, a squiggle under unknown names.
  editor_->indicatorDefine(QsciScintilla::TextColorIndicator, IndicatorOf(0));
  editor_->indicatorDefine(QsciScintilla::TextColorIndicator, IndicatorOf(1));
  editor_->indicatorDefine(QsciScintilla::StraightBoxIndicator, IndicatorOf(2));
  // Sets the opacity of the delimiters' box outline separately from its fill.
  editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA,
                         static_cast<unsigned long>(IndicatorOf(2)), 160L);
  editor_->indicatorDefine(QsciScintilla::SquiggleIndicator, IndicatorOf(3));
  ApplyMarkupColours();

  // Every text change rescans the whole text for markup.
  connect(editor_, &QsciScintilla::textChanged, this, &TTemplateEditorPage::UpdateMarkup);
  connect(editor_, &QsciScintilla::modificationChanged, this, [this] {
    if (d_.modified_changed) d_.modified_changed();
  });
  BuildMenu();
  editor_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { EditorMenu()->popup(editor_->mapToGlobal(p)); });
  // The menu's keys win over the window's equal keys while the editor has
  // the focus.
  editor_->installEventFilter(this);
  // Word wrap and font follow the current state now; StartUp applies them again after the editor
  // settings are read.
  ApplyWordWrap();
  ApplyFont();
}

TTemplateEditorPage::~TTemplateEditorPage() = default;

// Example: kind 2, the section delimiter, uses indicator 10.
int TTemplateEditorPage::IndicatorOf(int kind) {
  return kFirstIndicator + kind;
}

void TTemplateEditorPage::ApplyMarkupColours() {
  for (int kind = 0; kind < kMarkupKinds; ++kind) {
    QColor colour = markup_colours_[kind];
    // The delimiters' box is a tint: the text inside stays readable.
    if (kind == static_cast<int>(TMarkupKind::SectionDelimiter)) colour.setAlpha(70);
    editor_->setIndicatorForegroundColor(colour, IndicatorOf(kind));
  }
}

void TTemplateEditorPage::BuildMenu() {
  TActions& a = *actions_;
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmnTemplateEditor"));
  menu_->setToolTipsVisible(true);
  // Actions with keys get a widget-only shortcut on the editor, so their keys act only while the
  // editor has the focus; eventFilter gives these keys priority over the window's.
  auto add = [this](QMenu* menu, const char* caption, std::function<void()> slot,
                    const char* keys = nullptr) {
    QAction* action = menu->addAction(tr(caption));
    if (keys) {
      action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
      action->setShortcutContext(Qt::WidgetShortcut);
      editor_->addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, slot] { d_.run(slot); });
    return action;
  };
  a.undo = add(menu_, "&Undo", [this] { editor_->undo(); });
  a.redo = add(
      menu_, "Red&o", [this] { editor_->redo(); }, "Ctrl+Shift+Z");
  menu_->addSeparator();
  a.cut = add(menu_, "Cu&t", [this] { editor_->cut(); });
  a.copy = add(menu_, "&Copy", [this] { editor_->copy(); });
  a.paste = add(menu_, "&Paste", [this] { editor_->paste(); });
  a.clear = add(menu_, "Clea&r", [this] {
    // With nothing selected, Clear empties the whole text; with a selection, it removes only that.
    if (!editor_->hasSelectedText()) editor_->selectAll(true);
    editor_->removeSelectedText();
  });
  a.select_all = add(menu_, "Select &All", [this] { editor_->selectAll(true); });
  menu_->addSeparator();
  a.insert_file = add(menu_, "Insert &File...", [this] { InsertFile(); });
  // entry.text is copied into each lambda, because the entries vector is a temporary that ends
  // with the call.
  auto submenu = [this](const char* caption, const char* name,
                        const std::vector<TInsertEntry>& entries) {
    QMenu* sub = menu_->addMenu(tr(caption));
    sub->setObjectName(QString::fromLatin1(name));
    sub->setToolTipsVisible(true);
    for (const TInsertEntry& entry : entries) {
      QAction* action = sub->addAction(ToQt(entry.caption));
      action->setToolTip(ToQt(entry.tip));
      action->setStatusTip(ToQt(entry.hint));
      action->setData(ToQt(entry.text));
      const std::string text = entry.text;
      connect(action, &QAction::triggered, this, [this, text] { InsertText(text); });
    }
    return sub;
  };
  a.data_fields = submenu("Insert Data Fie&ld", "smnInsertDataField", DataFieldEntries());
  a.conditional_fields =
      submenu("Insert Co&nditional Field", "smnInsertConditionalField", ConditionalFieldEntries());
  a.delimiters =
      submenu("Insert Section &Delimiter", "smnInsertSectionDelimiter", SectionDelimiterEntries());
  a.insert_options = add(menu_, "Insert Al&bum Options", [this] {
    // Works on a copy of the state, so the sort box's current text replaces cmbSorting only in the
    // inserted block and d_.state stays as it is.
    TWindowState boxes = d_.state;
    if (d_.sort_text) boxes.cmbSorting = d_.sort_text();
    InsertText(AlbumOptionsBlock(boxes));
  });
  menu_->addSeparator();
  a.open = add(menu_, "Open...", [this] { FileOpen(); });
  a.save = add(
      menu_, "&Save", [this] { FileSave(); }, "Ctrl+S");
  a.save_as = add(
      menu_, "Sa&ve As...", [this] { FileSaveAs(); }, "Ctrl+Shift+S");
  a.preview = add(menu_, "Pre&view Template", [this] { PreviewTemplate(); });
  menu_->addSeparator();
  a.word_wrap = add(menu_, "&Word Wrap", [this] {
    // The state holds the setting; EditorMenu sets the action's check mark from it.
    d_.state.TemplateWordWrap = !d_.state.TemplateWordWrap;
    ApplyWordWrap();
  });
  a.word_wrap->setCheckable(true);
  a.font = add(menu_, "&Font...", [this] { ChooseFont(); });
  a.more_options = add(menu_, "&More Options...", [this] { MoreOptions(); });
  const std::pair<QAction*, const char*> names[] = {
      {a.undo, "smnUndo"},
      {a.redo, "smnRedo"},
      {a.cut, "smnCut"},
      {a.copy, "smnCopy"},
      {a.paste, "smnPaste"},
      {a.clear, "smnClear"},
      {a.select_all, "smnSelectAll"},
      {a.insert_file, "smnInsertFile"},
      {a.insert_options, "smnInsertAlbumOptions"},
      {a.open, "smnOpen"},
      {a.save, "smnSave"},
      {a.save_as, "smnSaveAs"},
      {a.preview, "smnPreviewTemplate"},
      {a.word_wrap, "smnWordWrap"},
      {a.font, "smnFont"},
      {a.more_options, "smnMoreOptions"},
  };
  // Each action gets its object name so it can be found by name.
  for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));
}

QMenu* TTemplateEditorPage::EditorMenu() {
  TActions& a = *actions_;
  // Editing items need a writable editor. Copy needs a selection, Select All needs text, and Save
  // needs unsaved changes.
  const bool writable = !editor_->isReadOnly();
  const bool selected = editor_->hasSelectedText();
  const bool has_text = editor_->length() > 0;
  a.undo->setEnabled(writable && editor_->isUndoAvailable());
  a.redo->setEnabled(writable && editor_->isRedoAvailable());
  a.cut->setEnabled(writable && selected);
  a.copy->setEnabled(selected);
  // SCI_CANPASTE asks Scintilla whether a paste is possible now.
  a.paste->setEnabled(writable && editor_->SendScintilla(QsciScintillaBase::SCI_CANPASTE) != 0);
  a.clear->setEnabled(writable && has_text);
  a.select_all->setEnabled(has_text);
  for (QMenu* sub : {a.data_fields, a.conditional_fields, a.delimiters})
    sub->menuAction()->setEnabled(writable);
  a.save->setEnabled(Modified());
  a.word_wrap->setChecked(d_.state.TemplateWordWrap);
  return menu_;
}

// Only key events to the editor are examined. A ShortcutOverride for one of the editor's own
// action keys is accepted, so Qt delivers the key to the editor as a KeyPress instead of firing
// the window's shortcut. That KeyPress then refreshes the enabled states through EditorMenu and
// triggers the action only if it is enabled.
bool TTemplateEditorPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ ||
      (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  for (QAction* action : editor_->actions()) {
    if (action->shortcut().isEmpty() || action->shortcut() != pressed) continue;
    // The editor takes the key (before the window's action of the same
    // keys) and runs its own command when the key arrives.
    event->accept();
    if (event->type() == QEvent::KeyPress) {
      EditorMenu();
      if (action->isEnabled()) action->trigger();
    }
    // Both events are consumed, so neither the window nor Scintilla handles the key a second time.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TTemplateEditorPage::InsertText(const std::string& text) {
  // A read-only editor takes no insertion; otherwise the selection, if there is one, is replaced.
  if (editor_->isReadOnly()) return;
  editor_->replaceSelectedText(ToQt(text));
  editor_->setFocus();
}

void TTemplateEditorPage::InsertFile() {
  // Configure runs first so the dialog opens in the current templates folder.
  Configure();
  TFileDialog dialog;
  dialog.title = "Choose File to Insert";
  dialog.filter = InsertFileDialogFilter();
  dialog.folder = commands_.Config().templates_folder;
  dialog.must_exist = true;
  const std::optional<std::string> chosen = d_.ui.ChooseFile(dialog);
  if (!chosen) return;
  const std::string bytes = ReadFileBytes(*chosen);
  InsertText(DecodeLegacyText(bytes));
}

void TTemplateEditorPage::PreviewTemplate() {
  // d_.preview is given the editor's file path, not its text. With no file name, or a file that is
  // not on disk, the page only beeps.
  if (!EditorFileName().empty() && FileExists(EditorFileName())) {
    d_.preview(EditorFileName());
  } else {
    QApplication::beep();
  }
}

void TTemplateEditorPage::ApplyWordWrap() {
  editor_->setWrapMode(d_.state.TemplateWordWrap ? QsciScintilla::WrapWord
                                                 : QsciScintilla::WrapNone);
}

void TTemplateEditorPage::ApplyFont() {
  const QFont font = FontOf(d_.state.TemplateFont);
  // Style -1 sets the font of every lexer style at once.
  lexer_->setFont(font, -1);
  editor_->setMarginsFont(font);
}

void TTemplateEditorPage::ChooseFont() {
  bool ok = false;
  // The dialog starts from the current setting, and cancelling it changes nothing.
  const QFont font = QFontDialog::getFont(&ok, FontOf(d_.state.TemplateFont), this, tr("Font"));
  if (!ok) return;
  TFontSetting& wanted = d_.state.TemplateFont;
  wanted.name = FromQt(font.family());
  // A font that has no point size, because it is sized in pixels, keeps the old size.
  wanted.size = font.pointSize() > 0 ? font.pointSize() : wanted.size;
  wanted.bold = font.bold();
  wanted.italic = font.italic();
  wanted.underline = font.underline();
  wanted.strike_out = font.strikeOut();
  ApplyFont();
}

void TTemplateEditorPage::MoreOptions() {
  // The colours of the HTML styles the lexer names, and of the template
  // markup; OK keeps them and writes the settings file.
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgEditorOptions"));
  dialog.setWindowTitle(tr("Editor Options"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("lstEditorStyles"));
  layout->addWidget(new QLabel(tr("Double-click a style to choose its colour:"), &dialog));
  layout->addWidget(list);
  std::vector<QColor> colours;
  std::vector<int> styles;  // lexer style, or -1 - markup kind
  auto add_row = [&](const QString& name, const QColor& colour, int style) {
    auto* item = new QListWidgetItem(name, list);
    item->setForeground(colour);
    colours.push_back(colour);
    styles.push_back(style);
  };
  for (int kind = 0; kind < kMarkupKinds; ++kind)
    add_row(tr(kMarkupNames[kind]), markup_colours_[kind], -1 - kind);
  // Lexer styles without a description are left out of the list.
  for (int style = 0; style < 32; ++style) {
    const QString name = lexer_->description(style);
    if (!name.isEmpty()) add_row(name, lexer_->color(style), style);
  }
  // The chosen colours change only the list and the local vectors until OK; the lambda holds those
  // vectors by reference, which is sound because the dialog is modal and ends before they do.
  connect(list, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
    const int row = list->row(item);
    const QColor chosen = QColorDialog::getColor(colours[static_cast<size_t>(row)], &dialog);
    if (!chosen.isValid()) return;
    colours[static_cast<size_t>(row)] = chosen;
    item->setForeground(chosen);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel discards every colour chosen in the dialog.
  if (dialog.exec() != QDialog::Accepted) return;
  for (size_t row = 0; row < styles.size(); ++row) {
    if (styles[row] < 0) {
      // A negative entry maps back to its markup kind. Example: kind 2 is stored as -3, and -1 -
      // (-3) = 2.
      markup_colours_[-1 - styles[row]] = colours[row];
    } else {
      lexer_->setColor(colours[row], styles[row]);
    }
  }
  ApplyMarkupColours();
  // WriteEditorSettings can throw, but the new colours are already applied by then.
  WriteEditorSettings();
}

void TTemplateEditorPage::ReadEditorSettings() {
  const std::string file = d_.options_file ? d_.options_file() : std::string();
  // Without an options file, or before the file exists, the current colours stay.
  if (file.empty() || !FileExists(file)) return;
  QSettings settings(ToQt(file), QSettings::IniFormat);
  lexer_->readSettings(settings, "Template");
  for (int kind = 0; kind < kMarkupKinds; ++kind) {
    // Each markup colour is stored as a colour name under Markup/colour<kind>; a missing or
    // unreadable value gives an invalid QColor and keeps the current colour.
    const QColor colour(settings.value(QStringLiteral("Markup/colour%1").arg(kind)).toString());
    if (colour.isValid()) markup_colours_[kind] = colour;
  }
  ApplyMarkupColours();
}

void TTemplateEditorPage::WriteEditorSettings() {
  const std::string file = d_.options_file ? d_.options_file() : std::string();
  // With no options file, nothing is written and no error is raised.
  if (file.empty()) return;
  QSettings settings(ToQt(file), QSettings::IniFormat);
  lexer_->writeSettings(settings, "Template");
  for (int kind = 0; kind < kMarkupKinds; ++kind)
    settings.setValue(QStringLiteral("Markup/colour%1").arg(kind), markup_colours_[kind].name());
  // sync writes the file now, so a failure shows in status() and becomes an exception.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    throw EPictavo("Cannot write the editor settings \"" + file + "\".");
}

void TTemplateEditorPage::StartUp() {
  ReadEditorSettings();
  // The font comes from the options; the colour settings keep their colours.
  ApplyFont();
  ApplyWordWrap();
}

void TTemplateEditorPage::UpdateMarkup() {
  // Scintilla positions count UTF-8 bytes, so the text is scanned as UTF-8 and the spans are byte
  // offsets.
  const QByteArray bytes = editor_->text().toUtf8();
  const auto length = static_cast<long>(bytes.size());
  // Every indicator is cleared over the whole text before the new spans are drawn, so markup that
  // was removed does not stay coloured.
  for (int kind = 0; kind < kMarkupKinds; ++kind) {
    editor_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT,
                           static_cast<unsigned long>(IndicatorOf(kind)));
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, length);
  }
  for (const TMarkupSpan& span :
       ScanTemplateMarkup(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
    // Each span is drawn with the indicator of its own kind.
    editor_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT,
                           static_cast<unsigned long>(IndicatorOf(static_cast<int>(span.kind))));
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE,
                           static_cast<unsigned long>(span.start), static_cast<long>(span.length));
  }
}

bool TTemplateEditorPage::Modified() const {
  return forced_modified_ || editor_->isModified();
}

std::optional<std::string> TTemplateEditorPage::TextForBuild(
    const std::string& template_path) const {
  const std::string& file = EditorFileName();
  // The editor's text is used for a build only when a file is open, the tab is visible, the file
  // name does not start with '_', and the file is the template being built, compared by name and
  // then by real path. Example: if template_path is a link to the open file, the names differ but
  // RealPathOf matches, so the editor's text is returned.
  if (file.empty() || !d_.tab_visible() || NamePart(file).rfind('_', 0) == 0) return std::nullopt;
  if (file != template_path && RealPathOf(file) != RealPathOf(template_path)) return std::nullopt;
  return FromQt(editor_->text());
}

void TTemplateEditorPage::Configure() {
  const TProgramFolders& folders = d_.folders();
  // Folders are read fresh for each command and passed without a trailing slash, so a folder
  // changed in the settings reaches the next command.
  commands_.Configure({ExcludeTrailingSlash(folders.TemplatesFolder),
                       ExcludeTrailingSlash(folders.SettingsFolder), d_.state.edtDefaultEditor});
}

// Each command below configures commands_ and then hands the call on.
bool TTemplateEditorPage::OpenTemplateForEditing(const std::string& name, bool activate) {
  Configure();
  return commands_.OpenTemplateForEditing(name, activate);
}
bool TTemplateEditorPage::NewOrEditTemplate(const std::string& list_text) {
  Configure();
  return commands_.NewOrEditTemplate(list_text);
}
bool TTemplateEditorPage::TemplatePicked(const std::string& name, bool file_exists) {
  Configure();
  return commands_.TemplatePicked(name, file_exists);
}
bool TTemplateEditorPage::FileNew() {
  Configure();
  return commands_.FileNew();
}
bool TTemplateEditorPage::FileOpen() {
  Configure();
  return commands_.FileOpen();
}
bool TTemplateEditorPage::FileSave() {
  Configure();
  return commands_.FileSave();
}
bool TTemplateEditorPage::FileSaveAs() {
  Configure();
  return commands_.FileSaveAs();
}
bool TTemplateEditorPage::CloseTemplatePage() {
  Configure();
  return commands_.CloseTemplatePage();
}
bool TTemplateEditorPage::QueryClose() {
  Configure();
  return commands_.QueryClose();
}
void TTemplateEditorPage::TemplateRenamed(const std::string& old_path,
                                          const std::string& new_path) {
  // Passes the paths on without calling Configure.
  commands_.TemplateRenamed(old_path, new_path);
}

// ---------------------------------------------------------------------------
// The template and background lists' shortcut menu

TFileListMenu::TFileListMenu(QComboBox* box, TDeps deps)
    : QObject(box), box_(box), d_(std::move(deps)), menu_(new QMenu(box)) {
  const bool templates = d_.kind == TFileListKind::Templates;
  menu_->setObjectName(QString::fromLatin1(templates ? "pmnTemplateList" : "pmnBackgroundList"));
  auto add = [this](const char* caption, std::function<void()> slot) {
    QAction* action = menu_->addAction(tr(caption));
    connect(action, &QAction::triggered, this, [this, slot] { d_.run(slot); });
    return action;
  };
  rename_ = add("&Rename...", [this] { Rename(); });
  delete_ = add("&Delete...", [this] { Delete(); });
  menu_->addSeparator();
  preview_ = add("&Preview", [this] { Preview(); });
  update_ = add("&Update List", [this] { UpdateList(); });
  reload_ = add("Re&load", [this] {
    if (d_.reload) d_.reload();
  });
  information_ = add("&Information", [this] {
    if (d_.show_information) d_.show_information();
  });
  // One class serves both lists, but Reload and Information appear only on the templates list.
  reload_->setVisible(templates);
  information_->setVisible(templates);
  box_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(box_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    box_->setFocus();
    Menu()->popup(box_->mapToGlobal(p));
  });
}

QMenu* TFileListMenu::Menu() {
  // Rename and Delete need a chosen item, while Preview only needs some text, so a name typed into
  // an editable box can be previewed.
  const bool selected = box_->currentIndex() >= 0;
  rename_->setEnabled(selected);
  delete_->setEnabled(selected);
  preview_->setEnabled(!box_->currentText().isEmpty());
  information_->setEnabled(!d_.state.TemplateInfo.empty());
  return menu_;
}

void TFileListMenu::Rename() {
  if (box_->currentIndex() < 0) return;
  const std::string name = FromQt(box_->currentText());
  // An empty result leaves the list unchanged.
  const auto renamed = RenameListEntry(d_.kind, name, d_.folder(), d_.state.cmbDefaultExt, d_.ui);
  if (!renamed) return;
  {
    const QSignalBlocker block(box_);
    const int existing =
        box_->findText(ToQt(renamed->new_name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The replaced file's own entry goes: one entry per file.
    if (existing >= 0 && existing != box_->currentIndex()) box_->removeItem(existing);
    if (d_.kind == TFileListKind::Templates && !IsListedTemplateName(renamed->new_name)) {
      // An auxiliary template is never listed.
      const int index = box_->currentIndex();
      // The selection is cleared before and after the removal, so the box ends with no item chosen
      // instead of moving to a neighbouring item.
      box_->setCurrentIndex(-1);
      box_->removeItem(index);
      box_->setCurrentIndex(-1);
    } else {
      box_->setItemText(box_->currentIndex(), ToQt(renamed->new_name));
    }
  }
  // Only template renames report their old and new paths; list_changed runs for both kinds once
  // the blocker has ended.
  if (d_.kind == TFileListKind::Templates && d_.renamed)
    d_.renamed(renamed->old_path, renamed->new_path);
  if (d_.list_changed) d_.list_changed();
}

void TFileListMenu::Delete() {
  if (box_->currentIndex() < 0) return;
  const std::string name = FromQt(box_->currentText());
  if (!DeleteListEntry(d_.kind, name, d_.folder(), d_.state.cmbDefaultExt, d_.ui)) return;
  {
    const QSignalBlocker block(box_);
    const int index = box_->currentIndex();
    // Clearing before and after the removal leaves no item chosen, as in Rename.
    box_->setCurrentIndex(-1);
    box_->removeItem(index);
    box_->setCurrentIndex(-1);
  }
  if (d_.list_changed) d_.list_changed();
}

void TFileListMenu::Preview() {
  if (d_.kind == TFileListKind::Backgrounds) {
    if (d_.show_background) d_.show_background();
    return;
  }
  const std::string name = FromQt(box_->currentText());
  // An empty default extension falls back to html.
  const std::string ext = d_.state.cmbDefaultExt.empty() ? "html" : d_.state.cmbDefaultExt;
  const std::string path = ResolveSettingsPath(name, ExcludeTrailingSlash(d_.folder()), ext, false);
  // A typed name with no file behind it only beeps.
  if (!name.empty() && FileExists(path)) {
    d_.preview(path);
  } else {
    QApplication::beep();
  }
}

void TFileListMenu::UpdateList() {
  const std::vector<std::string> names = d_.kind == TFileListKind::Templates
                                             ? TemplateNames(d_.folder())
                                             : BackgroundNames(d_.folder());
  const QString current = box_->currentText();
  {
    const QSignalBlocker block(box_);
    box_->clear();
    for (const std::string& name : names) box_->addItem(ToQt(name));
    // The previous text is chosen again if it is still listed; otherwise findText gives -1 and no
    // item is chosen.
    box_->setCurrentIndex(box_->findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive));
  }
  if (d_.list_changed) d_.list_changed();
}

// ---------------------------------------------------------------------------
// Information box

namespace {

// The word under the cursor of a double click: up to the blanks around it.
QString WordAt(const QTextCursor& cursor) {
  const QString line = cursor.block().text();
  // Example: a double click inside "Read the_manual.txt now" gives "the_manual.txt".
  int start = cursor.positionInBlock(), end = start;
  while (start > 0 && !line.at(start - 1).isSpace()) --start;
  while (end < line.size() && !line.at(end).isSpace()) ++end;
  return line.mid(start, end - start);
}

class TInfoText : public QPlainTextEdit {
 public:
  TInfoText(const std::function<bool(const TLaunch&)>& launch, QWidget* parent)
      : QPlainTextEdit(parent), launch_(launch) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // The base handler runs first, so the usual word selection happens before the link check.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    const QString word = WordAt(cursorForPosition(event->pos()));
    // The word is resolved against the current folder; an empty target means it is not a link and
    // nothing opens.
    const std::string target = InfoBoxLinkTarget(FromQt(word), FromQt(QDir::currentPath()));
    if (target.empty()) return;
    TLaunch launch;
    launch.kind = TLaunch::TKind::Opener;
    launch.address = target;
    launch_(launch);
  }

 private:
  std::function<bool(const TLaunch&)> launch_;
};

}  // namespace

void ShowInformationBox(QWidget* parent, const std::string& text,
                        const std::function<bool(const TLaunch&)>& launch) {
  // Modal: the call returns only when the user closes the box, and the stack dialog owns every
  // widget in it.
  QDialog box(parent);
  box.setObjectName(QStringLiteral("frmInfoBox"));
  box.setWindowTitle(QObject::tr("Information"));
  auto* layout = new QVBoxLayout(&box);
  auto* memo = new TInfoText(launch, &box);
  memo->setObjectName(QStringLiteral("edtInfo"));
  memo->setReadOnly(true);
  memo->setPlainText(ToQt(text));
  layout->addWidget(memo);
  auto* hint = new QLabel(QObject::tr("Double-click on link or email address to activate"), &box);
  hint->setObjectName(QStringLiteral("lblInfoHint"));
  layout->addWidget(hint);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);
  box.resize(460, 300);
  box.exec();
}

}  // namespace pictavo
