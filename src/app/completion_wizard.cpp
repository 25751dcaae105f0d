/*
 * Finds fill-in markers, "^?" alone or "^?[...]", in template text, turns them into questions,
 * asks them all in one wizard and splices the answers back. ScanFillInMarkers splits the text into
 * literal pieces and question references; the bracket holds optional "(options)", the prompt and
 * an optional "=" default, and bracketed markers with the same prompt share one question.
 * CompleteFields orders the questions, seeds answers with defaults, asks through the user
 * interface and turns each answer into output text by the question's kind. The remaining functions
 * size list and memo controls and translate the mask option into an edit mask and back.
 */
#include "app/completion_wizard.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "pictures/image_info.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "template/url_path.h"

namespace pictavo {

namespace {

// Question ids run from 1 to this; markers beyond it stay as literal text.
constexpr int kMaxQuestions = 255;

// Position of the bracket that closes the one at open, nesting counted, or npos.
size_t MatchingClose(const std::string& text, size_t open, char opening, char closing) {
  // The character at open must be the opening bracket for depth to start at 1; "[a[b]c]" from 0
  // gives 6.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == opening) {
      ++depth;
    } else if (text[i] == closing && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

bool IsDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ToNumber(const std::string& s) {
  // Under nine digits so atoi cannot overflow an int; "123456789" or any non-digit text gives 0.
  return IsDigits(s) && s.size() < 9 ? std::atoi(s.c_str()) : 0;
}

// Reads the control options "(...)" into the question.
void ParseOptions(std::string options, TWizardQuestion& q) {
  // One quoted value (M="mask" or F="filter") keeps its case.
  for (size_t p = 2; p < options.size(); ++p) {
    // A quote right after "=" whose key two places back is M or F (upper-cased by clearing bit
    // 0x20) starts the value, which runs to the last quote in the whole text. The key, quotes and
    // value are cut out before the rest is upper-cased, so only the first such value is taken:
    // "H=3;M=\"ab\";T=E" sets the mask "ab" and leaves "H=3;;T=E".
    if (options[p] != '"' || options[p - 1] != '=') continue;
    char letter = static_cast<char>(options[p - 2] & ~0x20);
    if (letter != 'M' && letter != 'F') continue;
    size_t last = options.rfind('"');
    if (last <= p) break;
    std::string value = options.substr(p + 1, last - p - 1);
    (letter == 'M' ? q.mask : q.filter) = value;
    options.erase(p - 2, last - (p - 2) + 1);
    break;
  }
  // A leading all-digit item is the order; "S=M" means several files while another "S=" value is a
  // length limit; "C=L" asks for lower case. Unknown items are ignored.
  auto items = SplitText(UpperAscii(options), ';');
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = Trim(items[i]);
    if (i == 0 && IsDigits(item)) {
      q.order = ToNumber(item);
    } else if (item.rfind("T=", 0) == 0 && item.size() > 2) {
      q.kind = item[2];
    } else if (item.rfind("H=", 0) == 0) {
      q.height = ToNumber(item.substr(2));
    } else if (item.rfind("S=", 0) == 0) {
      if (item.size() > 2 && item[2] == 'M') {
        q.multiple_files = true;
      } else {
        q.max_length = ToNumber(item.substr(2));
      }
    } else if (item.rfind("C=", 0) == 0 && item.size() > 2 && item[2] == 'L') {
      q.lower_case = true;
    }
  }
}

bool IsListKind(char kind) {
  // Kind 0, no "T=" option given, behaves as a list when its default has choices.
  return kind == 0 || kind == 'C' || kind == 'L' || kind == 'A';
}

// Fills the default text, the list of choices and the default answer.
void SetDefault(std::string default_text, bool guarded, TWizardQuestion& q) {
  // A list box or check list always lists its default, even a single entry.
  const bool list_box = (q.kind == 'L' || q.kind == 'A') && !default_text.empty();
  // List handling needs "|" in the default, or any non-empty default for kinds L and A. A leading
  // "=" limits to the list unless the default was guarded. An entry with "_" is preselected (every
  // one for A, only the first otherwise) and "^=" splits display from value: "=Red|_Blue^=#00f"
  // gives a limited list, kind 0 becomes L, and the default is "Blue".
  if (IsListKind(q.kind) && (list_box || default_text.find('|') != std::string::npos)) {
    if (!guarded && !default_text.empty() && default_text.front() == '=') {
      default_text.erase(0, 1);
      q.limit_to_list = true;
    }
    bool first_selected = false;
    std::vector<std::string> selected;
    for (auto& entry : SplitText(default_text, '|')) {
      TWizardChoice c;
      if (!entry.empty() && entry.front() == '_') {
        entry.erase(0, 1);
        c.preselected = q.kind == 'A' || !first_selected;
        first_selected = true;
      }
      size_t sep = entry.find("^=");
      c.display = entry.substr(0, sep);
      c.value = sep == std::string::npos ? c.display : ExpandCaretEscapes(entry.substr(sep + 2));
      if (c.preselected) selected.push_back(c.display);
      q.choices.push_back(std::move(c));
    }
    if (q.kind == 0 && q.limit_to_list) q.kind = 'L';
    if (q.kind == 'L' || q.kind == 'A') q.limit_to_list = true;
    std::string joined;
    for (size_t i = 0; i < selected.size(); ++i) joined += (i ? ";" : "") + selected[i];
    q.default_value = joined;
    return;
  }
  // Caret escapes in a plain default are expanded only for kinds M and W.
  q.default_value =
      q.kind == 'M' || q.kind == 'W' ? ExpandCaretEscapes(default_text) : default_text;
}

std::string FileAttributeText(const std::string& path, bool lower_case) {
  // An empty path or an existing folder gives no attributes.
  if (path.empty() || FolderExists(path)) return "";
  std::string ext = FileExtLower(path);
  std::string pattern;
  if (ext == "gif" || ext == "bmp" || ext == "jpg" || ext == "jpeg" || ext == "jpe" ||
      ext == "png") {
    pattern = "SRC=\"^*\" WIDTH=\"^1\" HEIGHT=\"^2\"";
    TImageInfo info;
    try {
      GetImageInfo(path, info);
    } catch (...) {
      info.valid = false;
    }
    // Width and height stay empty when GetImageInfo throws or finds the file invalid; for a 40x30
    // "a.png" the text is SRC="url" WIDTH="40" HEIGHT="30".
    pattern = ReplaceAll(pattern, "^1", info.valid ? std::to_string(info.width) : "");
    pattern = ReplaceAll(pattern, "^2", info.valid ? std::to_string(info.height) : "");
  } else {
    pattern = "HREF=\"^*\"";
  }
  // Lower-casing happens before the URL goes in, so the URL keeps its case.
  if (lower_case) pattern = LowerAscii(pattern);
  return ReplaceAll(pattern, "^*", PathToUrl(path));
}

std::string ChoiceValue(const TWizardQuestion& q, const std::string& display) {
  // Displays match without regard to case; text matching no choice is returned as typed.
  for (const auto& c : q.choices)
    if (EqualsNoCase(c.display, display)) return c.value;
  return display;
}

}  // namespace

std::string ExpandCaretEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "^" as the last character is kept as it is.
    if (text[i] != '^' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[i + 1]) {
      case '^':
        out += '^';
        break;
      case 'B':
        out += '\f';
        break;
      case 'C':
        out += '\r';
        break;
      case 'P':
        out += "\r\n";
        break;
      case 'L':
        out += '\n';
        break;
      case 'T':
        out += '\t';
        break;
      default:
        // An unknown escape keeps the "^" and lets the next character be read normally, so
        // "a^Pb^x" becomes "a", CR LF, "b^x".
        out += '^';
        continue;
    }
    ++i;
  }
  return out;
}

TWizardScan ScanFillInMarkers(const std::string& text) {
  TWizardScan scan;
  // Slot 0 is a placeholder so the vector can be indexed by ids that start at 1.
  std::vector<bool> bare{false};  // by question id: made by a bare "^?" marker
  std::string literal;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t hit = text.find("^?", pos);
    if (hit == std::string::npos) break;
    literal.append(text, pos, hit - pos);
    size_t end = hit + 2;
    std::string question_text;
    bool has_question_text = false;
    // A "[" with no matching "]" leaves the marker bare; the bracket text then stays in the
    // literal that follows.
    if (end < text.size() && text[end] == '[') {
      size_t close = MatchingClose(text, end, '[', ']');
      if (close != std::string::npos) {
        question_text = text.substr(end + 1, close - end - 1);
        has_question_text = true;
        end = close + 1;
      }
    }
    TWizardQuestion q;
    std::string options, default_text;
    bool guarded = false;
    if (has_question_text) {
      std::string rest = question_text;
      if (!rest.empty() && rest.front() == '(') {
        size_t close = MatchingClose(rest, 0, '(', ')');
        if (close != std::string::npos) {
          options = rest.substr(1, close - 1);
          rest.erase(0, close + 1);
        }
      }
      size_t eq = rest.find('=');
      q.prompt = rest.substr(0, eq);
      if (eq != std::string::npos) {
        // "==^&" is tested before "=^&" because both start with "="; either form marks the default
        // as guarded, so SetDefault does not take its leading "=" as a limit to the list.
        if (rest.compare(eq, 4, "==^&") == 0) {
          default_text = rest.substr(eq + 4);
          guarded = true;
        } else if (rest.compare(eq, 3, "=^&") == 0) {
          default_text = rest.substr(eq + 3);
          guarded = true;
        } else {
          default_text = rest.substr(eq + 1);
        }
      }
    } else {
      q.prompt = "Complete the field";
    }
    int id = 0;
    // Bracketed markers whose prompts match without regard to case share one question, so one
    // answer fills every place; a bare marker always gets a new question and is never joined.
    if (has_question_text) {
      for (const auto& existing : scan.questions)
        if (!bare[static_cast<size_t>(existing.id)] && EqualsNoCase(existing.prompt, q.prompt)) {
          id = existing.id;
          break;
        }
    }
    if (id == 0) {
      if (static_cast<int>(scan.questions.size()) >= kMaxQuestions) {
        // At the cap the whole marker, bracket included, is copied as literal text.
        literal.append(text, hit, end - hit);  // no room for another question
        pos = end;
        continue;
      }
      q.id = static_cast<int>(scan.questions.size()) + 1;
      ParseOptions(options, q);
      SetDefault(default_text, guarded, q);
      id = q.id;
      bare.push_back(!has_question_text);
      scan.questions.push_back(std::move(q));
    }
    // Literal text is flushed only at a marker, so the pieces alternate between text (id 0) and
    // question references with empty text.
    if (!literal.empty()) scan.pieces.push_back({std::move(literal), 0});
    literal.clear();
    scan.pieces.push_back({"", id});
    pos = end;
  }
  // The text after the last marker.
  literal.append(text, pos, std::string::npos);
  if (!literal.empty()) scan.pieces.push_back({std::move(literal), 0});
  return scan;
}

std::string WizardAnswerText(const TWizardQuestion& q, const std::string& control_text) {
  switch (q.kind) {
    case 'D':
      // A non-empty folder answer always ends with "/".
      return control_text.empty() || control_text.back() == '/' ? control_text : control_text + "/";
    case 'O':
    case 'S':
      // Kinds O and S give nothing when the text names an existing folder.
      return FolderExists(control_text) ? "" : control_text;
    case 'T':
      return FileAttributeText(control_text, q.lower_case);
    case 'A': {
      std::string out;
      auto parts = SplitText(control_text, ';');
      // The empty-text test keeps an empty answer empty; with choices "Blue^=#00f", "Blue;Green"
      // becomes "#00f;Green".
      for (size_t i = 0; i < parts.size() && !control_text.empty(); ++i)
        out += (i ? ";" : "") + ChoiceValue(q, parts[i]);
      return out;
    }
    default:
      return q.choices.empty() ? control_text : ChoiceValue(q, control_text);
  }
}

std::string WizardListError(const TWizardQuestion& q, const std::string& control_text) {
  // Only a limited kind C list is checked, since its text can be typed; a match with any display,
  // case aside, passes.
  if (q.kind != 'C' || !q.limit_to_list) return "";
  for (const auto& c : q.choices)
    if (EqualsNoCase(c.display, control_text)) return "";
  return "Error, \"" + control_text + "\" is not in the list. Please choose an existing item";
}

int WizardListLines(const TWizardQuestion& q) {
  const int entries = static_cast<int>(q.choices.size());
  // The height option is capped by the entry count, else up to four lines; at least one line even
  // with no choices. Ten choices and no height give 4; two choices with height 5 give 2.
  const int lines = q.height > 0 ? std::min(q.height, entries) : std::min(entries, 4);
  return std::max(lines, 1);
}

int WizardMemoHeight(const TWizardQuestion& q, int text_height) {
  // Four lines by default, each text height plus 2.
  return (q.height > 0 ? q.height : 4) * (text_height + 2);
}

int WizardListHeight(const TWizardQuestion& q, int text_height) {
  const int lines = WizardListLines(q);
  // Lists under four lines get one more pixel per line: two lines at text height 13 give 2*14+2 =
  // 30.
  return lines * (text_height + 1) + (lines < 4 ? lines : 0);
}

bool WizardListScrollsSideways(const TWizardQuestion& q) {
  return q.choices.size() >= 4;
}

TWizardMask ParseWizardMask(const std::string& mask) {
  // The second part "0" (trimmed) drops literals from the answer; the third part's first character
  // is the blank shown in empty places. Escapes are kept with their backslash while splitting, so
  // the body still sees them.
  TWizardMask out;
  // The mask's parts are separated by the first two ";" that no "\" escapes.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '\\' && i + 1 < mask.size()) {
      parts.back() += mask.substr(i, 2);
      ++i;
    } else if (mask[i] == ';' && parts.size() < 3) {
      parts.emplace_back();
    } else {
      parts.back() += mask[i];
    }
  }
  if (parts.size() > 1) out.keep_literals = Trim(parts[1]) != "0";
  if (parts.size() > 2 && !parts[2].empty()) out.blank = parts[2][0];

  const std::string& body = parts[0];
  auto literal = [&out](const std::string& text) {
    out.edit_mask += text;
    out.literal.push_back(true);
  };
  auto place = [&out](char c) {
    out.edit_mask += c;
    out.literal.push_back(false);
  };
  // Each input letter maps to the edit's letter (L to A, A to N, C to X, 0 to 9, 9 to 0, lower
  // case alike) and adds a false to literal; each literal adds a true, so literal has one entry
  // per shown character. Case markers ">", "<" and "<>" (written "!") add no entry.
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    switch (c) {
      case '\\':
        if (i + 1 < body.size()) literal("\\" + body.substr(++i, 1));
        break;
      case '!':
        break;
      case '>':
        out.edit_mask += '>';
        break;
      case '<':
        if (i + 1 < body.size() && body[i + 1] == '>') {
          out.edit_mask += '!';
          ++i;
        } else {
          out.edit_mask += '<';
        }
        break;
      case 'L':
        place('A');
        break;
      case 'l':
        place('a');
        break;
      case 'A':
        place('N');
        break;
      case 'a':
        place('n');
        break;
      case 'C':
        place('X');
        break;
      case 'c':
        place('x');
        break;
      case '0':
        place('9');
        break;
      case '9':
        place('0');
        break;
      case '#':
        place('#');
        break;
      case '_':
        literal(" ");
        break;
      default:
        // Characters the edit would read as places or markers stay literal.
        if (std::string_view("NnXxDdHhBb[]{};").find(c) != std::string_view::npos) {
          literal(std::string("\\") + c);
        } else {
          literal(std::string(1, c));
        }
    }
  }
  // The edit mask ends with ";" and the blank character.
  out.edit_mask += ';';
  out.edit_mask += out.blank;
  return out;
}

// Walks the shown text one UTF-8 character at a time (the lead byte plus its 10xxxxxx continuation
// bytes), one mask place each. Literals are kept only if the mask says so; input places holding
// the one-byte blank are dropped; places past the mask count as input. With "00-00;0;_" the shown
// "12-3_" gives "123".
std::string WizardMaskedText(const TWizardMask& mask, const std::string& shown) {
  std::string out;
  size_t place = 0;
  for (size_t i = 0; i < shown.size(); ++place) {
    size_t end = i + 1;  // one UTF-8 character
    while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
    const bool is_literal = place < mask.literal.size() && mask.literal[place];
    const bool empty_place = !is_literal && end - i == 1 && shown[i] == mask.blank;
    if (is_literal ? mask.keep_literals : !empty_place) out.append(shown, i, end - i);
    i = end;
  }
  return out;
}

bool CompleteFields(std::string& text, TUserInterface& ui) {
  if (text.find("^?") == std::string::npos) return true;
  TWizardScan scan = ScanFillInMarkers(text);
  if (scan.questions.empty()) return true;

  std::vector<TWizardQuestion> asked = scan.questions;
  // Sorting happens only if some question has an order. Those without one sort by id+300, so they
  // follow any order below 301; the stable sort keeps ties in marker order.
  bool numbered = std::any_of(asked.begin(), asked.end(), [](auto& q) { return q.order >= 0; });
  if (numbered) {
    std::stable_sort(asked.begin(), asked.end(), [](const auto& a, const auto& b) {
      int ka = a.order >= 0 ? a.order : a.id + 300;
      int kb = b.order >= 0 ? b.order : b.id + 300;
      return ka < kb;
    });
  }
  for (auto& q : asked) q.answer = q.default_value;
  bool ok = ui.AskWizard(asked);

  // Indexed by question id, slot 0 unused. When the wizard is cancelled every answer stays empty,
  // so the markers vanish from the text and only the literal pieces remain.
  std::vector<std::string> answers(scan.questions.size() + 1);
  if (ok)
    for (const auto& q : asked) answers[static_cast<size_t>(q.id)] = WizardAnswerText(q, q.answer);
  std::string out;
  for (const auto& piece : scan.pieces)
    out += piece.question_id ? answers[static_cast<size_t>(piece.question_id)] : piece.text;
  text = std::move(out);
  return ok;
}

}  // namespace pictavo
