/*
 * Finds the spans of template markup in editor text so they can be coloured. Brace pairs are
 * matched in a right-to-left pass and classified by the id that FieldIdFromName gives for their
 * content. When no field matches, ReadsLikeFieldName decides whether the pair is marked at all.
 * Section delimiters are then found case-insensitively in a lower-cased copy, and one sort on the
 * start offset merges both sets.
 */
#include "app/template_markup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/case_fold.h"
#include "template/field_ids.h"

namespace pictavo {

namespace {

// The compiler decides a tag by at most this many characters of its name.
constexpr size_t kNameLookLength = 64;

bool ReadsLikeFieldName(std::string_view name) {
  if (name.empty() || name.size() > kNameLookLength) return false;
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  if (!word(name.front()) || !word(name.back())) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (word(name[i])) continue;
    // Two blanks in a row reject the name: "Image Name" reads as a name, while "a  b" and "color:
    // red" do not.
    if (name[i] == ' ' && name[i + 1] != ' ') continue;
    return false;
  }
  return true;
}

}  // namespace

std::vector<TMarkupSpan> ScanTemplateMarkup(std::string_view text) {
  std::vector<TMarkupSpan> spans;
  std::vector<size_t> closes;  // unpaired "}" to the right, nearest last
  // For "{a{b}}" the pass pushes 5 and 4, pairs the "{" at 2 with 4 (start 2, length 3), then the
  // "{" at 0 with 5 (start 0, length 6).
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '}') {
      closes.push_back(i);
      continue;
    }
    if (text[i] != '{' || closes.empty()) continue;
    const size_t close = closes.back();
    closes.pop_back();
    const std::string_view name = text.substr(i + 1, close - i - 1);
    const int id = FieldIdFromName(name.substr(0, std::min(name.size(), kNameLookLength)));
    TMarkupSpan span{i, close - i + 1, TMarkupKind::Field};
    // A negative id gives a conditional field, zero means no field and is marked only if it reads
    // like a name, and a positive id is a known field.
    if (id < 0) {
      span.kind = TMarkupKind::ConditionalField;
    } else if (id == 0) {
      if (!ReadsLikeFieldName(name)) continue;
      span.kind = TMarkupKind::UnknownField;
    }
    spans.push_back(span);
  }

  const std::string folded = LowerAscii(text);
  for (const char* delimiter :
       {"<!--contents_start-->", "<!--contents_end-->", "<!--body_start-->", "<!--body_end-->"}) {
    const std::string_view d(delimiter);
    // The search resumes after each match, so overlapping matches are not counted.
    for (size_t at = folded.find(d); at != std::string::npos; at = folded.find(d, at + d.size()))
      spans.push_back({at, d.size(), TMarkupKind::SectionDelimiter});
  }
  // Brace spans were gathered from the end and delimiters after them, so this sort is what puts
  // the spans in order of their start.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const TMarkupSpan& a, const TMarkupSpan& b) { return a.start < b.start; });
  return spans;
}

}  // namespace pictavo
