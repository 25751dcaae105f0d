/*
 * Builds the modal dialog that asks the completion wizard's questions. The constructor makes one
 * control per question through MakeControl and keeps controls_ parallel to questions_ by index.
 * The controls sit in a vertically scrolling column whose height is capped at two thirds of the
 * screen. Each question's kind letter picks its control: a memo, a single-choice or check list, an
 * editable combo, a browse field, or a plain or masked line edit. On OK, accept reads every
 * control back through ControlText and checks each text with WizardListError. It writes the
 * answers into the caller's questions only when every check passes.
 */
#include "app/ui/multi_input_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/completion_wizard.h"
#include "app/dialog_filter.h"
#include "app/ui/state_binding.h"

namespace pictavo {

namespace {

// Filter given to 'T' browse fields that bring no filter of their own. It uses the
// "Caption|masks|Caption|masks" form that SetFilter splits.
constexpr char kHtmlFilesFilter[] =
    "HTML Files|*.*htm*;*.asp;*.css|Image Files|*.gif;*.jpg;*.jpeg;*.jpe;*.jps";
// Shown in the owning main window's status bar while the dialog is visible. ShowHint compares the
// bar's message against this text's translation, so it clears only its own message.
constexpr char kHint[] = "Complete fields and press OK to continue or Cancel to abort";

// Room around the fields and between them.
constexpr int kTop = 6;
constexpr int kSide = 8;
constexpr int kGap = 8;

// Builds object names from a prefix and an id: ("lblQuestion", 7) gives "lblQuestion7". Controls
// are named this way so that a question's id finds them.
QString Name(const char* prefix, int id) {
  return QString::fromLatin1(prefix) + QString::number(id);
}

// Kinds shown as a TBrowseField: MakeControl maps 'D' to a folder dialog, 'S' to a save dialog,
// and 'O' and 'T' to open dialogs.
bool IsBrowseKind(char kind) {
  return kind == 'D' || kind == 'O' || kind == 'S' || kind == 'T';
}

// 'M' memos keep long lines unwrapped behind a horizontal scroll bar; 'W' memos wrap at the
// widget's width.
bool IsMemoKind(char kind) {
  return kind == 'M' || kind == 'W';
}

// A question with no kind letter (0) that lists choices is also shown as a combo box.
bool IsComboKind(const TWizardQuestion& q) {
  return q.kind == 'C' || (q.kind == 0 && !q.choices.empty());
}

// Memo texts keep CR LF line breaks; the box shows LF.
QString MemoShown(const std::string& text) {
  QString shown = ToQt(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// Reverses MemoShown: every LF the box holds becomes CR LF in the answer text.
std::string MemoText(const QString& shown) {
  QString text = shown;
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQt(text);
}

// Splits a "Caption|masks" filter through DialogNameFilters into QFileDialog name filters, one
// entry per choice.
QStringList NameFilters(const std::string& filter) {
  QStringList filters;
  for (const std::string& f : DialogNameFilters(filter)) filters << ToQt(f);
  return filters;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBrowseField

TBrowseField::TBrowseField(TMode mode, QWidget* parent) : QWidget(parent) {
  // The request lives as long as the field. Browse refreshes only its start text, so filters and
  // the multiple flag set later stay in force.
  request_.mode = mode;
  request_.title = mode == TMode::Folder     ? tr("Browse for Folder")
                   : mode == TMode::SaveFile ? tr("Save File")
                                             : tr("Open File");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  edit_ = new QLineEdit(this);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  button_->setToolTip(mode == TMode::Folder ? tr("Browse for a folder") : tr("Browse for a file"));
  row->addWidget(edit_, 1);
  row->addWidget(button_);
  // Focus given to the field, for example through a prompt's buddy or accept's setFocus, lands in
  // the edit.
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &TBrowseField::Browse);
}

void TBrowseField::SetFilter(const std::string& filter) {
  request_.filters = NameFilters(filter);
}

// Seeds the chooser with the field's current text. Names that come back are joined with ';', so
// "a.jpg" and "b.jpg" become "a.jpg;b.jpg". Cancelling, or an empty list, leaves the text as it
// was.
void TBrowseField::Browse() {
  request_.start = edit_->text();
  // chooser_ defaults to ChooseWithDialog; SetChooser swaps it, for example for tests.
  const std::optional<QStringList> chosen = chooser_(this, request_);
  if (!chosen || chosen->isEmpty()) return;
  edit_->setText(chosen->join(QLatin1Char(';')));
  edit_->setFocus();
}

// Configures a stack QFileDialog from the request's mode. It returns nullopt both when the dialog
// is rejected and when nothing is selected, so callers handle one case.
std::optional<QStringList> TBrowseField::ChooseWithDialog(QWidget* parent,
                                                          const TRequest& request) {
  QFileDialog dialog(parent, request.title, request.start);
  switch (request.mode) {
    case TMode::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
    case TMode::OpenFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      break;
    case TMode::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
  }
  // With no filters the dialog keeps its own default file list.
  if (!request.filters.isEmpty()) dialog.setNameFilters(request.filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles();
}

// ---------------------------------------------------------------------------
// TfrmMultiInput

TfrmMultiInput::TfrmMultiInput(std::vector<TWizardQuestion>& questions, QWidget* parent)
    : QDialog(parent), questions_(questions) {
  setObjectName(QStringLiteral("frmMultiInput"));
  setWindowTitle(tr("Completion Wizard"));
  setSizeGripEnabled(true);
  // The default error sink is a modal critical box titled like the dialog; SetErrorSink replaces
  // it.
  show_error_ = [this](const QString& message) {
    QMessageBox::critical(this, windowTitle(), message);
  };

  auto* fields = new QWidget;
  fields->setObjectName(QStringLiteral("pnlFields"));
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(kSide, kTop, kSide, kTop);
  column->setSpacing(kGap);
  // The bold heading appears only when two or more questions are asked.
  if (questions_.size() > 1) {
    auto* title = new QLabel(tr("Please complete the following fields..."), fields);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
  }
  // Each prompt sits above its control and is the control's buddy, so the prompt's mnemonic moves
  // focus to the control. Pushing into controls_ in the same order as questions_ is what Control,
  // ControlText and accept rely on.
  for (const TWizardQuestion& q : questions_) {
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    auto* label = new QLabel(ToQt(q.prompt), fields);
    label->setObjectName(Name("lblQuestion", q.id));
    label->setWordWrap(true);
    QWidget* control = MakeControl(q);
    // MakeControl returns widgets without a parent; this puts them into the scrolled panel.
    control->setParent(fields);
    label->setBuddy(control);
    block->addWidget(label);
    block->addWidget(control);
    column->addLayout(block);
    controls_.push_back(control);
  }
  // The stretch keeps the fields at the top when the scroll area is taller than they are.
  column->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scbFields"));
  scroll->setWidgetResizable(true);  // the fields keep the full width
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(fields);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmMultiInput::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrmMultiInput::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, kSide);
  layout->setSpacing(kGap);
  layout->addWidget(scroll, 1);
  auto* button_row = new QHBoxLayout;
  button_row->setContentsMargins(kSide, 0, kSide, 0);
  button_row->addWidget(buttons);
  layout->addLayout(button_row);

  // As tall as the fields, but no more than two thirds of the screen (the
  // fields scroll then).
  const QSize fields_size = fields->sizeHint();
  // Height outside the scroll area: the button row, the gap above it and the bottom margin kSide
  // (the top margin is 0).
  const int extra = buttons->sizeHint().height() + kGap + kSide;
  // 600 is used only when neither the parent's screen nor a primary screen is available.
  int limit = 600;
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    limit = screen->availableGeometry().height() * 2 / 3;
  // The width leaves room for the vertical scroll bar so it never covers the fields. For example,
  // fields 380 wide plus a 17-pixel bar give 397, raised to 420. Fields 900 tall plus 50 extra on
  // a 1080-pixel screen are capped at 720.
  const int width =
      std::max(420, fields_size.width() + scroll->verticalScrollBar()->sizeHint().width());
  resize(width, std::min(fields_size.height() + extra, limit));
}

// The combo test comes first, so a kind-0 question with choices is named cmbQuestion. 'L', 'A' and
// browse kinds get vclQuestion, and every other kind, memos and masked edits included, gets
// edtQuestion.
QString TfrmMultiInput::ControlName(const TWizardQuestion& q) {
  if (IsComboKind(q)) return Name("cmbQuestion", q.id);
  if (q.kind == 'L' || q.kind == 'A' || IsBrowseKind(q.kind)) return Name("vclQuestion", q.id);
  return Name("edtQuestion", q.id);
}

// Searches linearly by id; with duplicate ids the first question's control is returned.
QWidget* TfrmMultiInput::Control(int id) const {
  for (size_t i = 0; i < questions_.size(); ++i)
    if (questions_[i].id == id) return controls_[i];
  return nullptr;
}

// Reaches only the browse fields that already exist, so call it after construction.
void TfrmMultiInput::SetBrowseChooser(const TBrowseField::TChooser& chooser) {
  for (QWidget* control : controls_)
    if (auto* field = qobject_cast<TBrowseField*>(control)) field->SetChooser(chooser);
}

// Returns a widget without a parent, named by ControlName and filled from default_value.
QWidget* TfrmMultiInput::MakeControl(const TWizardQuestion& q) {
  const QString name = ControlName(q);
  const QString shown = ToQt(q.default_value);

  if (IsMemoKind(q.kind)) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setTabChangesFocus(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The height is WizardMemoHeight for the font's line spacing, plus the frame and the document
    // margin on both sides.
    int height = WizardMemoHeight(q, memo->fontMetrics().lineSpacing()) + 2 * memo->frameWidth() +
                 2 * static_cast<int>(memo->document()->documentMargin());
    if (q.kind == 'M') {
      memo->setLineWrapMode(QPlainTextEdit::NoWrap);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      // The always-on horizontal bar takes its own height, so it is added to keep the requested
      // lines visible.
      height += memo->horizontalScrollBar()->sizeHint().height();
    } else {
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    memo->setFixedHeight(height);
    memo->setPlainText(MemoShown(q.default_value));
    // A max_length of 0 or less means no limit. A longer default is cut before the user sees it.
    if (q.max_length > 0) {
      const int limit = q.max_length;
      if (memo->toPlainText().size() > limit) memo->setPlainText(memo->toPlainText().left(limit));
      // QPlainTextEdit has no length limit, so each change is trimmed afterwards and the cursor is
      // clamped to the limit. With limit 5, typing "f" after "abcde" leaves "abcde" with the
      // cursor at 5. The nested textChanged from setPlainText stops at once because the text now
      // fits.
      connect(memo, &QPlainTextEdit::textChanged, memo, [memo, limit] {
        const QString text = memo->toPlainText();
        if (text.size() <= limit) return;
        QTextCursor cursor = memo->textCursor();
        const int position = std::min(cursor.position(), limit);
        memo->setPlainText(text.left(limit));
        cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
      });
    }
    return memo;
  }

  if (q.kind == 'L' || q.kind == 'A') {
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setUniformItemSizes(true);
    const int text_height = list->fontMetrics().height();
    for (const TWizardChoice& choice : q.choices) {
      auto* item = new QListWidgetItem(ToQt(choice.display), list);
      // Every row is one pixel taller than the font height, with uniform sizes. This matches the
      // text_height passed to WizardListHeight.
      item->setSizeHint(QSize(0, text_height + 1));
      if (q.kind == 'A') {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.preselected ? Qt::Checked : Qt::Unchecked);
      }
    }
    if (q.kind == 'L') {
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      // Only the first preselected choice becomes the current row; later preselected ones are
      // ignored.
      for (size_t i = 0; i < q.choices.size(); ++i)
        if (q.choices[i].preselected) {
          list->setCurrentRow(static_cast<int>(i));
          break;
        }
      // Double-clicking an entry presses OK.
      connect(list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    } else {
      list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    if (!WizardListScrollsSideways(q)) list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height is WizardListHeight plus the frame on both sides.
    list->setFixedHeight(WizardListHeight(q, text_height) + 2 * list->frameWidth());
    return list;
  }

  if (IsComboKind(q)) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    // The combo is editable, but typed text is never added to the list. Whether unlisted text is
    // accepted is decided later by WizardListError in accept.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const TWizardChoice& choice : q.choices) combo->addItem(ToQt(choice.display));
    if (q.max_length > 0) combo->lineEdit()->setMaxLength(q.max_length);
    // MatchFixedString matches the default regardless of case and gives -1 when it is not listed.
    // setEditText then restores the default exactly as written, since picking an item would show
    // the item's own spelling.
    combo->setCurrentIndex(combo->findText(shown, Qt::MatchFixedString));
    combo->setEditText(shown);
    return combo;
  }

  QLineEdit* edit = nullptr;
  QWidget* control = nullptr;
  if (IsBrowseKind(q.kind)) {
    const auto mode = q.kind == 'D'   ? TBrowseField::TMode::Folder
                      : q.kind == 'S' ? TBrowseField::TMode::SaveFile
                                      : TBrowseField::TMode::OpenFile;
    auto* field = new TBrowseField(mode);
    field->setObjectName(name);
    // The inner edit and button get their own names; the field itself carries the vclQuestion
    // name.
    field->Edit()->setObjectName(Name("edtQuestion", q.id));
    field->Button()->setObjectName(Name("btnQuestion", q.id));
    if (q.kind != 'D')
      field->SetFilter(q.filter.empty() && q.kind == 'T' ? kHtmlFilesFilter : q.filter);
    field->SetMultiple(q.kind == 'O' && q.multiple_files);
    edit = field->Edit();
    control = field;
  } else {
    edit = new QLineEdit;
    edit->setObjectName(name);
    control = edit;
    // ParseWizardMask turns the wizard mask into a Qt input mask via its edit_mask.
    if (!q.mask.empty()) edit->setInputMask(ToQt(ParseWizardMask(q.mask).edit_mask));
  }
  // With a mask, the mask fixes the length, so max_length is applied only to unmasked edits.
  if (q.max_length > 0 && q.mask.empty()) edit->setMaxLength(q.max_length);
  edit->setText(shown);
  return control;
}

// Tests the control's type in a fixed order. TBrowseField is tested before QLineEdit, and its text
// is read from its inner edit.
std::string TfrmMultiInput::ControlText(const TWizardQuestion& q, QWidget* control) const {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return MemoText(memo->toPlainText());
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    std::string text;
    // A check list answers with its ticked entries in list order, joined by ';'. Ticking the first
    // and third of "a", "b", "c" gives "a;c"; no ticks give an empty text.
    if (q.kind == 'A') {
      for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->checkState() != Qt::Checked) continue;
        if (!text.empty()) text += ';';
        text += FromQt(item->text());
      }
    } else if (!list->selectedItems().isEmpty()) {
      // A single-choice list answers with the selected entry, or an empty text when nothing is
      // selected.
      text = FromQt(list->selectedItems().front()->text());
    }
    return text;
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) return FromQt(combo->currentText());
  if (auto* field = qobject_cast<TBrowseField*>(control)) return FromQt(field->Edit()->text());
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // Masked edits are read through displayText, which includes the mask's blanks;
    // WizardMaskedText turns that into the answer.
    if (!edit->inputMask().isEmpty())
      return WizardMaskedText(ParseWizardMask(q.mask), FromQt(edit->displayText()));
    return FromQt(edit->text());
  }
  return {};
}

// Every text is checked before anything is stored. The first failing question shows its error,
// gets focus and keeps the dialog open, and questions_ stays untouched.
void TfrmMultiInput::accept() {
  std::vector<std::string> texts;
  for (size_t i = 0; i < questions_.size(); ++i) {
    texts.push_back(ControlText(questions_[i], controls_[i]));
    const std::string error = WizardListError(questions_[i], texts.back());
    if (!error.empty()) {
      show_error_(ToQt(error));
      controls_[i]->setFocus();
      return;
    }
  }
  for (size_t i = 0; i < questions_.size(); ++i) questions_[i].answer = texts[i];
  QDialog::accept();
}

void TfrmMultiInput::ShowHint(bool shown) {
  // The hint goes to the status bar of the window the dialog belongs to.
  auto* main = parentWidget() ? qobject_cast<QMainWindow*>(parentWidget()->window()) : nullptr;
  QStatusBar* bar = main ? main->findChild<QStatusBar*>() : nullptr;
  if (!bar) return;
  if (shown) {
    bar->showMessage(tr(kHint));
  } else if (bar->currentMessage() == tr(kHint)) {
    bar->clearMessage();
  }
}

void TfrmMultiInput::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowHint(true);
  // Focus goes to the first control each time the dialog is shown.
  if (!controls_.empty()) controls_.front()->setFocus();
}

void TfrmMultiInput::hideEvent(QHideEvent* event) {
  ShowHint(false);
  QDialog::hideEvent(event);
}

// The dialog lives on the stack for the modal run; answers reach the questions only when OK passed
// every check.
bool RunWizardDialog(QWidget* parent, std::vector<TWizardQuestion>& questions) {
  TfrmMultiInput dialog(questions, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace pictavo
