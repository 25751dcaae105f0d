/*
 * Runs the wizard's multi-input dialog the way a user would and checks what the answers make of
 * the fill-in markers. A scripted user interface hands each batch of questions to a real
 * TfrmMultiInput and calls a per-test lambda that reads and changes its widgets by object name,
 * then accepts or rejects it. The dialog's result decides what CompleteFields reports. Later tests
 * build the dialog from questions directly to check its size and scrolling, and run it modally
 * through RunWizardDialog, where a zero-delay timer clicks inside the open dialog.
 */
#include "app/ui/multi_input_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/completion_wizard.h"
#include "app/dialog_filter.h"
#include "gui_fixture.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// The wizard's questions go to a real dialog, which the test works like a
// person would and then closes.
class TDialogUserInterface : public TScriptedUserInterface {
 public:
  // Must end by calling accept or reject, because the dialog is never executed here and result()
  // is read right after. Without either call, result() keeps QDialog's initial Rejected and the
  // wizard counts the batch as cancelled.
  std::function<void(TfrmMultiInput&)> work;
  bool AskWizard(std::vector<TWizardQuestion>& asked) override {
    wizards.push_back(asked);
    TfrmMultiInput dialog(asked);
    // Error messages land in the shared errors list instead of a message box, so tests can compare
    // their exact text.
    dialog.SetErrorSink(
        [this](const QString& message) { errors.push_back(message.toStdString()); });
    work(dialog);
    return dialog.result() == QDialog::Accepted;
  }
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in void functions.
// When the child is missing, the failure carries its name and the caller still receives nullptr.
template <class T>
T* Child(QWidget& dialog, const char* name) {
  T* child = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST(MultiInputDialog, OneQuestionForTwoMarkersAnswersBothPlaces) {
  TDialogUserInterface ui;
  QString shown;
  bool has_title = true;
  ui.work = [&](TfrmMultiInput& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Completion Wizard");
    has_title = dialog.findChild<QLabel*>("lblTitle") != nullptr;
    auto* edit = Child<QLineEdit>(dialog, "edtQuestion1");
    // Only one edit exists: both markers carry the same prompt and default, so they share one
    // question.
    EXPECT_EQ(dialog.findChildren<QLineEdit*>().size(), 1);
    EXPECT_EQ(Child<QLabel>(dialog, "lblQuestion1")->text(), "Your name");
    shown = edit->text();
    edit->setText("Ann Smith");
    dialog.accept();
  };
  // Both markers default to "John". The single answer "Ann Smith" replaces each of them, and the
  // surrounding HTML is kept.
  std::string text = "<h1>^?[Your name=John]</h1><p>(c) ^?[Your name=John]</p>";
  ASSERT_TRUE(CompleteFields(text, ui));
  EXPECT_EQ(shown, "John");
  EXPECT_FALSE(has_title);  // one question needs no heading
  EXPECT_EQ(text, "<h1>Ann Smith</h1><p>(c) Ann Smith</p>");

  // Cancel leaves the markers out and reports it.
  ui.work = [](TfrmMultiInput& dialog) { dialog.reject(); };
  std::string cancelled = "<h1>^?[Your name=John]</h1>";
  EXPECT_FALSE(CompleteFields(cancelled, ui));
  // A cancelled marker is replaced by nothing, not by its default.
  EXPECT_EQ(cancelled, "<h1></h1>");
}

// Each kind shows its default or preselected entries and answers with the
// control's state.
TEST(MultiInputDialog, EveryKindShowsItsDefaultAndAnswers) {
  TDialogUserInterface ui;
  std::vector<TBrowseField::TRequest> requests;
  ui.work = [&](TfrmMultiInput& dialog) {
    // Stands in for the real file dialog and always picks one folder, so the browse button's
    // effect can be checked without a desktop dialog.
    dialog.SetBrowseChooser([&](QWidget*, const TBrowseField::TRequest& request) {
      requests.push_back(request);
      return std::optional<QStringList>(QStringList{"/srv/www"});
    });
    auto* heading = Child<QLabel>(dialog, "lblTitle");
    EXPECT_EQ(heading->text(), "Please complete the following fields...");
    EXPECT_TRUE(heading->font().bold());

    // List box: Small preselected, three entries, no sideways scrolling.
    auto* size = Child<QListWidget>(dialog, "vclQuestion1");
    ASSERT_EQ(size->count(), 3);
    ASSERT_EQ(size->selectedItems().size(), 1);
    EXPECT_EQ(size->selectedItems().front()->text(), "Small");
    EXPECT_EQ(size->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Row 2 is "Large", which becomes this field's answer.
    size->setCurrentRow(2);

    // Check list: Red and Blue ticked.
    auto* colours = Child<QListWidget>(dialog, "vclQuestion2");
    ASSERT_EQ(colours->count(), 3);
    EXPECT_EQ(colours->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(colours->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(colours->item(2)->checkState(), Qt::Checked);
    // Unticking Red leaves only Blue, so the check list answers "Blue".
    colours->item(0)->setCheckState(Qt::Unchecked);

    // Combo boxes: entries shown, values given.
    auto* page = Child<QComboBox>(dialog, "cmbQuestion3");
    EXPECT_EQ(page->count(), 2);
    EXPECT_EQ(page->currentText(), "");
    // Entry 1 shows "contact" but answers with its value after "^=", which is "contact.html".
    page->setCurrentIndex(1);

    // A memo with word wrap shows the escapes' line break.
    auto* intro = Child<QPlainTextEdit>(dialog, "edtQuestion5");
    // The "^P" in the marker's default shows as a line break. The answer at the end writes the
    // memo's line break back as CR LF.
    EXPECT_EQ(intro->toPlainText(), "x\ny");
    EXPECT_EQ(intro->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    intro->setPlainText("one\ntwo");
    auto* notes = Child<QPlainTextEdit>(dialog, "edtQuestion9");
    EXPECT_EQ(notes->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(notes->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Folder field: the browse button fills the edit.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtQuestion6")->text(), "/tmp");
    Child<QToolButton>(dialog, "btnQuestion6")->click();
    // The chosen folder comes back with a trailing slash in the answer ("/srv/www/").
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtQuestion6")->text(), "/srv/www");

    // "S=" limits the length, a mask shapes the edit.
    auto* short_edit = Child<QLineEdit>(dialog, "edtQuestion7");
    // "S=5" cuts the default "abcdefgh" down to "abcde".
    EXPECT_EQ(short_edit->maxLength(), 5);
    EXPECT_EQ(short_edit->text(), "abcde");
    auto* code = Child<QLineEdit>(dialog, "edtQuestion8");
    EXPECT_FALSE(code->inputMask().isEmpty());
    code->setFocus();
    code->home(false);
    // The mask refuses the "x", so the digits fill both halves. The answer is "1234": the dash is
    // not part of it.
    QTest::keyClicks(code, "12x34");

    // A combo box limited to its list refuses other text and stays open.
    auto* pick = Child<QComboBox>(dialog, "cmbQuestion4");
    pick->setEditText("zzz");
    dialog.accept();
    // An accept that is refused leaves the result at Rejected and records one error instead of
    // closing the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Error, \"zzz\" is not in the list. Please choose an existing item");
    // "B" matches the list entry "b", and the answer takes the entry's own spelling.
    pick->setEditText("B");  // the list's own entry answers, whatever the case typed
    dialog.accept();
  };
  std::string text =
      "^?[(T=L)Size=_Small|Medium|Large]|^?[(T=A)Colours=_Red|Green|_Blue]|"
      "^?[Page=home^=index.html|contact^=contact.html]|^?[(T=C)Pick==a|b]|"
      "^?[(T=W;H=3)Intro=x^Py]|^?[(T=D)Folder=/tmp]|^?[(S=5)Short=abcdefgh]|"
      "^?[(M=\"99-99;0;_\")Code]|^?[(T=M)Notes]";
  ASSERT_TRUE(CompleteFields(text, ui));
  // Answers appear in marker order between the literal "|" separators. The empty Notes memo
  // answers an empty string.
  EXPECT_EQ(text, "Large|Blue|contact.html|b|one\r\ntwo|/srv/www/|abcde|1234|");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mode, TBrowseField::TMode::Folder);
  EXPECT_EQ(requests[0].start, "/tmp");
}

// The file fields ask for what their kind needs.
TEST(MultiInputDialog, FileFieldsAskWithTheirTitlesAndFilters) {
  QStringList html_filters;
  // Converts the pipe-separated name/pattern pairs into the filter strings expected for the link
  // field.
  for (const auto& f : DialogNameFilters(
           "HTML Files|*.*htm*;*.asp;*.css|Image Files|*.gif;*.jpg;*.jpeg;*.jpe;*.jps"))
    html_filters << QString::fromStdString(f);
  struct Case {
    const char* marker;
    TBrowseField::TMode mode;
    const char* title;
    bool multiple;
    QStringList filters;
    QStringList chosen;
    const char* answer;
  } cases[] = {
      {"^?[(T=O;S=M;F=\"Pictures|*.png\")Files]",
       TBrowseField::TMode::OpenFile,
       "Open File",
       true,
       {"Pictures (*.png)"},
       {"/a/x.png", "/a/y.png"},
       "/a/x.png;/a/y.png"},
      {"^?[(T=O)File]",
       TBrowseField::TMode::OpenFile,
       "Open File",
       false,
       {},
       {"/a/f.txt"},
       "/a/f.txt"},
      {"^?[(T=S)Save as]",
       TBrowseField::TMode::SaveFile,
       "Save File",
       false,
       {},
       {"/a/out.html"},
       "/a/out.html"},
      {"^?[(T=T;C=L)Link]",
       TBrowseField::TMode::OpenFile,
       "Open File",
       false,
       html_filters,
       {"/a/b c.html"},
       "href=\"file:///a/b%20c.html\""},
  };
  // Each case gets a fresh interface and request list, so every case must cause exactly one browse
  // request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    TDialogUserInterface ui;
    std::vector<TBrowseField::TRequest> requests;
    ui.work = [&](TfrmMultiInput& dialog) {
      dialog.SetBrowseChooser([&](QWidget*, const TBrowseField::TRequest& request) {
        requests.push_back(request);
        return std::optional<QStringList>(c.chosen);
      });
      // The single field's browse button opens the chooser, and its answer fills the field before
      // accept.
      Child<QToolButton>(dialog, "btnQuestion1")->click();
      dialog.accept();
    };
    std::string text = c.marker;
    ASSERT_TRUE(CompleteFields(text, ui));
    EXPECT_EQ(text, c.answer);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, c.mode);
    EXPECT_EQ(requests[0].title, c.title);
    EXPECT_EQ(requests[0].multiple, c.multiple);
    EXPECT_EQ(requests[0].filters, c.filters);
  }
}

// Many fields scroll inside two thirds of the screen; the fields keep the
// full width when the window grows.
TEST(MultiInputDialog, TallFormsScrollAndFieldsFollowTheWidth) {
  std::vector<TWizardQuestion> questions;
  // Thirty five-line memos are far taller than two thirds of any usual screen, so the form has to
  // scroll.
  for (int i = 1; i <= 30; ++i) {
    TWizardQuestion q;
    q.id = i;
    q.prompt = "Question " + std::to_string(i);
    q.kind = 'M';
    q.height = 5;
    questions.push_back(q);
  }
  TfrmMultiInput dialog(questions);
  dialog.show();
  const int limit = QGuiApplication::primaryScreen()->availableGeometry().height() * 2 / 3;
  EXPECT_LE(dialog.height(), limit);
  auto* scroll = dialog.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

  // processEvents lets the layout react to the resize before the field width is read.
  dialog.resize(700, dialog.height());
  QApplication::processEvents();
  QWidget* first = dialog.Control(1);
  // The test expects each field to be 16 pixels narrower than the scroll area's viewport.
  EXPECT_EQ(first->width(), scroll->viewport()->width() - 16);
  // The memo is five lines high.
  const int lines = first->fontMetrics().lineSpacing();
  EXPECT_GE(first->height(), 5 * lines);
  // The upper bound leaves room for the memo's frame and margins on top of its five lines.
  EXPECT_LT(first->height(), 7 * lines + 40);

  // A short form is no taller than its fields.
  std::vector<TWizardQuestion> one(1);
  one[0].id = 1;
  one[0].prompt = "Name";
  TfrmMultiInput small(one);
  EXPECT_LT(small.height(), 200);
}

// The modal dialog: Cancel returns false and keeps the answers; a double
// click on a list entry presses OK.
TEST(MultiInputDialog, RunsModallyAndListDoubleClickPressesOk) {
  std::string text = "^?[(T=L)Size=_Small|Medium|Large]";
  TWizardScan scan = ScanFillInMarkers(text);
  std::vector<TWizardQuestion> questions = scan.questions;
  // A preset answer shows whether Cancel writes anything back.
  questions[0].answer = "kept";

  // RunWizardDialog blocks in the dialog's own event loop. A zero-delay timer fires inside that
  // loop, when the active modal widget is the wizard dialog.
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("btnCancel")->click();
  });
  EXPECT_FALSE(RunWizardDialog(nullptr, questions));
  EXPECT_EQ(questions[0].answer, "kept");

  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("vclQuestion1");
    const QRect entry = list->visualItemRect(list->item(1));
    // The first click selects the entry. The double-click on it then presses OK.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry.center());
  });
  EXPECT_TRUE(RunWizardDialog(nullptr, questions));
  // Row 1 is "Medium", which replaces the earlier "kept".
  EXPECT_EQ(questions[0].answer, "Medium");
}

}  // namespace
}  // namespace pictavo::test
