/*
 * Tests the wizard that completes "^?" markers in template text. ScanFillInMarkers turns each
 * marker into a TWizardQuestion with prompt, default, kind, choices and the options in
 * parentheses; CompleteFields asks all questions in one wizard through the user interface and
 * writes the answers back; WizardAnswerText turns one control's text into the inserted text. The
 * other helpers size the controls and apply edit masks. TScriptedUserInterface hands out the
 * queued answers in order and records each wizard's questions.
 */
#include "app/completion_wizard.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TScriptedUserInterface;

TEST(CompletionWizard, SamePromptSharesOneQuestionBareMarkersDoNot) {
  TScriptedUserInterface ui;
  // Three answers for one wizard: the two markers whose prompts differ only in case share the
  // first, while each bare "^?" is a question of its own.
  ui.wizard_answers.push_back(std::vector<std::string>{"Ann", "x", "y"});
  std::string text = "By ^?[Your name=John], (c) ^?[your NAME=Other]; ^? and ^?.";
  ASSERT_TRUE(CompleteFields(text, ui));
  EXPECT_EQ(text, "By Ann, (c) Ann; x and y.");
  ASSERT_EQ(ui.wizards.size(), 1u);
  const auto& qs = ui.wizards[0];
  ASSERT_EQ(qs.size(), 3u);
  EXPECT_EQ(qs[0].prompt, "Your name");
  EXPECT_EQ(qs[0].default_value, "John");
  EXPECT_EQ(qs[1].prompt, "Complete the field");
  EXPECT_EQ(qs[2].prompt, "Complete the field");
}

TEST(CompletionWizard, DefaultsAnswerWhenKeptAndCancelRemovesMarkers) {
  TScriptedUserInterface ui;
  // With no answers queued the defaults stand.
  std::string text = "<p>^?[Title=My album]</p>";
  ASSERT_TRUE(CompleteFields(text, ui));
  EXPECT_EQ(text, "<p>My album</p>");
  // A null answer cancels: CompleteFields returns false and removes every marker, with brackets or
  // bare.
  ui.wizard_answers.push_back(std::nullopt);
  std::string cancelled = "<p>^?[Title=My album]</p>^?";
  EXPECT_FALSE(CompleteFields(cancelled, ui));
  EXPECT_EQ(cancelled, "<p></p>");
  // A kept list default answers with its entry's value.
  std::string listed = "<a href=\"^?[Page=home^=index.html|_contact^=contact.html]\">";
  // "_" makes contact the default entry, and "^=" splits an entry's shown text from the value
  // written.
  ASSERT_TRUE(CompleteFields(listed, ui));
  EXPECT_EQ(listed, "<a href=\"contact.html\">");
  // A caret and question mark apart are no marker; text without markers counts as completed.
  std::string none = "no markers ^ ? here";
  EXPECT_TRUE(CompleteFields(none, ui));
  EXPECT_EQ(none, "no markers ^ ? here");
}

TEST(CompletionWizard, ListsChoicesAndValues) {
  // The T option sets the kind: L lists one choice, A ticks several whose defaults join with ";",
  // C keeps free text; without T the kind is 0 yet display text still maps to its value, "^P"
  // giving a line break.
  struct Case {
    const char* text;
    char kind;
    const char* default_answer;
    const char* control_text;
    const char* result;
  } cases[] = {
      {"^?[(T=L)Size=_Small|Medium|Large]", 'L', "Small", "Medium", "Medium"},
      {"^?[(T=A)Colours=_Red|Green|_Blue]", 'A', "Red;Blue", "Red;Blue", "Red;Blue"},
      {"^?[Page=home^=index.html|contact^=contact.html]", 0, "", "home", "index.html"},
      {"^?[Sep=tab^=^T|line^=^P]", 0, "", "line", "\r\n"},
      {"^?[(T=C)Pick==a|b]", 'C', "", "free text", "free text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TWizardScan scan = ScanFillInMarkers(c.text);
    ASSERT_EQ(scan.questions.size(), 1u);
    const auto& q = scan.questions[0];
    EXPECT_EQ(q.kind, c.kind);
    EXPECT_EQ(q.default_value, c.default_answer);
    EXPECT_EQ(WizardAnswerText(q, c.control_text), c.result);
  }
  // A leading "=" limits the answer to the list.
  auto limited = ScanFillInMarkers("^?[(T=C)Pick==a|b]").questions[0];
  // "==" limits the answer to the list; the check ignores case, so "A" matches "a".
  EXPECT_TRUE(limited.limit_to_list);
  EXPECT_EQ(WizardListError(limited, "c"),
            "Error, \"c\" is not in the list. Please choose an existing item");
  EXPECT_EQ(WizardListError(limited, "A"), "");
  // Without a T option a limited list makes the question a list box.
  EXPECT_EQ(ScanFillInMarkers("^?[Plain==x|y]").questions[0].kind, 'L');
}

TEST(CompletionWizard, OptionsOrderAndEscapes) {
  TScriptedUserInterface ui;
  // Numbers in parentheses order the questions, and the unnumbered one follows the numbered ones.
  std::string text = "^?[(2)B]^?[(1)A]^?[C]";
  ASSERT_TRUE(CompleteFields(text, ui));
  ASSERT_EQ(ui.wizards[0].size(), 3u);
  EXPECT_EQ(ui.wizards[0][0].prompt, "A");
  EXPECT_EQ(ui.wizards[0][1].prompt, "B");
  EXPECT_EQ(ui.wizards[0][2].prompt, "C");

  // Option names and the kind letter ignore case; H sets the height, S the maximum length, F a
  // quoted filter that may hold "|"; "^^" gives one caret and an unknown escape stays as it is.
  auto q = ScanFillInMarkers("^?[(t=m;h=5;S=40;F=\"Web|*.HTM\")Notes=a^Pb^^c^x]").questions[0];
  EXPECT_EQ(q.kind, 'M');
  EXPECT_EQ(q.height, 5);
  EXPECT_EQ(q.max_length, 40);
  EXPECT_EQ(q.filter, "Web|*.HTM");
  EXPECT_EQ(q.default_value, "a\r\nb^c^x");
  // Inner brackets are counted; "=^&" keeps a default that starts with "=".
  auto nested = ScanFillInMarkers("^?[Tag=[b]bold[/b]]").questions[0];
  EXPECT_EQ(nested.default_value, "[b]bold[/b]");
  auto guarded = ScanFillInMarkers("^?[Eq=^&=x|y]").questions[0];
  EXPECT_FALSE(guarded.limit_to_list);
  EXPECT_EQ(ExpandCaretEscapes("^B^C^L^T^"), "\f\r\n\t^");
}

TEST(CompletionWizard, TextHoldingCodeOneKeepsIt) {
  TScriptedUserInterface ui;
  ui.wizard_answers.push_back(std::vector<std::string>{"v"});
  // Characters with code 1 around the marker come through unchanged.
  std::string text = std::string("a\x01\x01") + "^?[Q]" + "\x01";
  ASSERT_TRUE(CompleteFields(text, ui));
  EXPECT_EQ(text, std::string("a\x01\x01") + "v\x01");
}

TEST(CompletionWizard, FileKindAnswersAreAttributes) {
  test::TTempDir dir;
  // The blank and "#" in the name become %20 and %23 in the file URL.
  std::string png = dir.file("my pic#1.png");
  ASSERT_EQ(test::RunCommand("convert -size 33x21 xc:red '" + png + "'"), 0);
  TWizardQuestion q;
  q.kind = 'T';
  std::string url = "file://" + dir.path() + "/my%20pic%231.png";
  // A T answer naming a picture gives SRC plus its pixel size; the page file gives an href, and a
  // folder gives nothing.
  EXPECT_EQ(WizardAnswerText(q, png), "SRC=\"" + url + "\" WIDTH=\"33\" HEIGHT=\"21\"");
  q.lower_case = true;
  EXPECT_EQ(WizardAnswerText(q, dir.file("page.html")),
            "href=\"file://" + dir.path() + "/page.html\"");
  EXPECT_EQ(WizardAnswerText(q, dir.path()), "");
  q.kind = 'D';
  // D ends a folder with a slash; O gives nothing for a folder.
  EXPECT_EQ(WizardAnswerText(q, "/x/y"), "/x/y/");
  q.kind = 'O';
  EXPECT_EQ(WizardAnswerText(q, dir.path()), "");
}

TEST(CompletionWizard, ListBoxesListEvenOneEntry) {
  // L and A questions list even a single entry, so it can be chosen or ticked.
  auto single = ScanFillInMarkers("^?[(T=L)Size=_Small]").questions[0];
  ASSERT_EQ(single.choices.size(), 1u);
  EXPECT_EQ(single.choices[0].display, "Small");
  EXPECT_EQ(single.default_value, "Small");
  auto ticks = ScanFillInMarkers("^?[(T=A)Extras=Map^=map.html]").questions[0];
  ASSERT_EQ(ticks.choices.size(), 1u);
  EXPECT_EQ(WizardAnswerText(ticks, "Map"), "map.html");
  // Plain edits and combo boxes keep a single default as their text.
  EXPECT_TRUE(ScanFillInMarkers("^?[(T=C)Pick=one]").questions[0].choices.empty());
  EXPECT_TRUE(ScanFillInMarkers("^?[Name=one]").questions[0].choices.empty());
  EXPECT_TRUE(ScanFillInMarkers("^?[(T=L)Empty]").questions[0].choices.empty());
}

TEST(CompletionWizard, ControlHeights) {
  // In these cases a list shows one line per entry up to H (4 unset, at least 1), takes 11 per
  // line plus one per line when under four, and scrolls sideways when entries outnumber lines; a
  // memo takes H lines of 12, e.g. six entries without H give 4 * 11 = 44.
  struct Case {
    const char* marker;
    int lines;        // list lines
    int list_height;  // for a text height of 10
    int memo_height;
    bool sideways;
  } cases[] = {
      {"^?[(T=L)A=a|b]", 2, 2 * 11 + 2, 4 * 12, false},
      {"^?[(T=L)A=a|b|c|d|e|f]", 4, 4 * 11, 4 * 12, true},
      {"^?[(T=L;H=6)A=a|b|c]", 3, 3 * 11 + 3, 6 * 12, false},
      {"^?[(T=A;H=2)A=a|b|c|d|e]", 2, 2 * 11 + 2, 2 * 12, true},
      {"^?[(T=L;H=5)A=a|b|c|d|e|f|g]", 5, 5 * 11, 5 * 12, true},
      {"^?[(T=M;H=3)A]", 1, 11 + 1, 3 * 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    auto q = ScanFillInMarkers(c.marker).questions[0];
    EXPECT_EQ(WizardListLines(q), c.lines);
    EXPECT_EQ(WizardListHeight(q, 10), c.list_height);
    EXPECT_EQ(WizardMemoHeight(q, 10), c.memo_height);
    EXPECT_EQ(WizardListScrollsSideways(q), c.sideways);
  }
}

TEST(CompletionWizard, MasksAndTheirAnswers) {
  // A mask reads pattern;literals;blank character: ParseWizardMask builds the control's edit mask,
  // and WizardMaskedText turns the shown text into the answer, dropping blank places and, with 0,
  // the literals.
  struct Case {
    const char* mask;
    const char* edit_mask;
    const char* shown;
    const char* answer;
  } cases[] = {
      // Literals kept (the default) or left out with "0".
      {"!99/99/0000;1;_", "00/00/9999;_", "12/05/2024", "12/05/2024"},
      {"!99/99/0000;0;_", "00/00/9999;_", "12/05/2024", "12052024"},
      // Empty places are left out; another blank character.
      {"(000) 000;1;*", "(999) 999;*", "(12*) 3**", "(12) 3"},
      // Letters, case markers, escapes and characters the edit would misread.
      {">LL<ll<>cC", ">AA<aa!xX;_", "ABcd-x", "ABcd-x"},
      {"\\0N-aA;0", "\\0\\N-nN;_", "0N-x1", "x1"},
      {"##_#", "## #;_", "-1 2", "-1 2"},
      {"\\;L;1;_", "\\;A;_", ";Q", ";Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    TWizardMask m = ParseWizardMask(c.mask);
    EXPECT_EQ(m.edit_mask, c.edit_mask);
    EXPECT_EQ(WizardMaskedText(m, c.shown), c.answer);
  }
  // Characters beyond one byte count as one place each.
  TWizardMask names = ParseWizardMask("CC-C;0");
  // Multi-byte characters fill the three C places and ";0" drops the "-".
  EXPECT_EQ(WizardMaskedText(names, "\xc3\xa9\xc3\xa0-\xe2\x82\xac"),
            "\xc3\xa9\xc3\xa0\xe2\x82\xac");
}

}  // namespace
}  // namespace pictavo
