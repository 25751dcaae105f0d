#pragma once
// The completion wizard: fill-in markers "^?[prompt=default]" of a template
// are collected into questions, asked in one dialog through the user
// interface, and replaced by the answers.
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace pictavo {

// A piece of a scanned text: literal text, or a marker of question id.
struct TWizardPiece {
  std::string text;
  int question_id = 0;  // 0 for literal text
};

struct TWizardScan {
  std::vector<TWizardPiece> pieces;
  std::vector<TWizardQuestion> questions;  // in order of first appearance
};

// Splits a text into literal pieces and markers and makes one question per
// distinct prompt (compared without regard to case; a bare "^?" is always a
// new question). Markers are tracked outside the text, so characters the
// text already holds (code 1 included) come through unchanged. At most 255
// questions are made; further markers with new prompts stay in the text.
TWizardScan ScanFillInMarkers(const std::string& text);

// "^^" "^", "^B" form feed, "^C" CR, "^P" CR LF, "^L" LF, "^T" tab; any other
// caret stays.
std::string ExpandCaretEscapes(const std::string& text);

// The answer a question gives for the text its control returned: list
// displays become their values, folders end with "/", kind T becomes an HTML
// attribute text for the file.
std::string WizardAnswerText(const TWizardQuestion& question, const std::string& control_text);

// The refusal text of a combo box limited to its list, or "" when the text
// is acceptable.
std::string WizardListError(const TWizardQuestion& question, const std::string& control_text);

// Heights of the dialog's controls, from the height of one line of text:
// a memo shows its "H=" lines (4 without), each line text height + 2; a list
// box shows its "H=" lines but no more than it has entries, or its entries
// up to 4, each line text height + 1, and one more pixel per line when it
// shows fewer than 4.
int WizardListLines(const TWizardQuestion& question);
int WizardMemoHeight(const TWizardQuestion& question, int text_height);
int WizardListHeight(const TWizardQuestion& question, int text_height);
// Lists with fewer than 4 entries never scroll sideways.
bool WizardListScrollsSideways(const TWizardQuestion& question);

// A masked edit's mask, "mask;keep literals;blank": in the mask "0" is a
// digit, "9" an optional digit, "#" an optional digit or sign, "L"/"l" a
// letter (required/optional), "A"/"a" a letter or digit, "C"/"c" any
// character, ">" upper case, "<" lower case, "<>" either, "_" a blank,
// "\" makes the next character literal, "!" is accepted and ignored; all
// else is literal. With "0" as the second part the literals are no part of
// the answer; the third part is the character shown in empty places ("_").
struct TWizardMask {
  std::string edit_mask;      // the same mask in the desktop edit's notation, blank included
  std::vector<bool> literal;  // per shown character: true for a literal
  bool keep_literals = true;
  char blank = '_';
};
TWizardMask ParseWizardMask(const std::string& mask);
// The answer of a masked edit from the text it shows (UTF-8): empty places
// are left out, and so are the literals unless they are kept.
std::string WizardMaskedText(const TWizardMask& mask, const std::string& shown);

// Runs the wizard over text. Returns false when the user cancelled; the
// markers are then removed. With no markers the text is unchanged.
bool CompleteFields(std::string& text, TUserInterface& ui);

}  // namespace pictavo
