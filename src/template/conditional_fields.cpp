/*
 * Fills the lines of a template section with field values and decides which lines the conditional
 * fields remove. EvaluateSectionLines takes the section's lines and their field tokens, gets each
 * value from the caller's evaluate callback and drops a line when a negative-id (conditional)
 * token evaluates to the empty text. PredicateFieldValue and ConditionalNavigationIsEmpty answer
 * the predicate and page-navigation fields from a TFileMergeInfo. IsPredicateField tells which ids
 * PredicateFieldValue answers.
 */
#include "template/conditional_fields.h"

#include <cstdlib>

#include "builder/file_merge_info.h"
#include "pictures/html_title.h"
#include "pictures/picture_item.h"
#include "template/field_ids.h"

namespace pictavo {

namespace {

// Copies value into out, leaving out the characters with codes 1 to 6; a zero byte and every other
// byte are kept.
void AppendValue(std::string& out, const std::string& value) {
  for (char c : value) {
    if (c < '\x01' || c > '\x06') out.push_back(c);
  }
}

}  // namespace

// Tokens must come grouped by line, and in ascending position within a group, since a position
// before the previous one is moved up to it. Each kept line is followed by CRLF.
std::string EvaluateSectionLines(const std::vector<std::string>& lines,
                                 const std::vector<TIndexObj>& tokens,
                                 const std::function<std::string(int id)>& evaluate,
                                 bool strip_final_break) {
  const size_t line_count = lines.size();
  // Per line: kept or removed, and the line text with its values when it
  // holds tokens. Lines without tokens are taken as they are.
  std::vector<char> removed(line_count, 0);
  std::vector<std::string> filled(line_count);
  std::vector<char> has_tokens(line_count, 0);
  std::vector<std::string> values;

  // Groups are taken from the last token backwards; the tokens of a line number outside lines are
  // skipped.
  size_t t = tokens.size();
  while (t > 0) {
    const int line = tokens[t - 1].line;
    size_t first = t;  // tokens [first, t) belong to this line
    while (first > 0 && tokens[first - 1].line == line) --first;
    if (line < 0 || static_cast<size_t>(line) >= line_count) {
      t = first;
      continue;
    }
    const auto index = static_cast<size_t>(line);
    has_tokens[index] = 1;
    values.assign(t - first, std::string());
    // Values are asked for from the line's last token to its first. The first empty conditional
    // value removes the line, and the tokens left of it are never evaluated.
    for (size_t k = t; k > first; --k) {
      const TIndexObj& token = tokens[k - 1];
      std::string value = evaluate(token.id);
      if (value.empty() && token.id < 0) {
        removed[index] = 1;
        break;
      }
      values[k - 1 - first] = std::move(value);
    }
    if (!removed[index]) {
      const std::string& source = lines[index];
      std::string& out = filled[index];
      size_t pos = 0;
      for (size_t k = first; k < t; ++k) {
        // Positions are 1-based: a token at position 2 of "ab" with value "X" gives "aXb". A
        // position of 0 or less counts as 1, and one past the end appends after the text.
        size_t at = tokens[k].position > 0 ? static_cast<size_t>(tokens[k].position - 1) : 0;
        if (at > source.size()) at = source.size();
        if (at < pos) at = pos;
        out.append(source, pos, at - pos);
        AppendValue(out, values[k - first]);
        pos = at;
      }
      out.append(source, pos, std::string::npos);
    }
    t = first;
  }

  std::string text;
  for (size_t i = 0; i < line_count; ++i) {
    if (removed[i]) continue;
    text.append(has_tokens[i] ? filled[i] : lines[i]);
    text.append("\r\n");
  }
  // With every line removed the text is already empty and nothing is cut.
  if (strip_final_break && text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

// The sign is ignored, so the conditional form counts too; ids 51 to 61.
bool IsPredicateField(int id) {
  const int a = std::abs(id);
  return a >= kFirstPredicateFieldId && a <= kLastPredicateFieldId;
}

// Returns a fixed non-empty word when the predicate holds and the empty text otherwise, which is
// what EvaluateSectionLines treats as false for a negative id. The sign of id is ignored, and any
// non-predicate id gives the empty text.
std::string PredicateFieldValue(int id, const TFileMergeInfo& info, bool image_name_if_no_info) {
  const int n = info.picture_count;
  const int pages = info.page_count;
  const int c = info.current_page;
  const int p = info.pictures_per_page;
  const TPictureItem* picture = info.FieldPicture();
  switch (std::abs(id)) {
    case fidIsSinglePage:
      return pages <= 1 ? "SinglePage" : "";
    case fidIsMultiPage:
      return pages > 1 ? "MultiPage" : "";
    case fidIsMultiItem: {
      // Needs more pictures than pages. E.g. 7 pictures at 3 per page on 3 pages give IsMultiItem
      // on pages 1 and 2, but not on page 3, where 7 % 3 == 1 leaves one picture.
      if (n <= pages) return "";
      // The last page of a multi-page album must hold more than one picture.
      if (c == pages && pages >= 2 && p > 0 && n % p == 1) return "";
      return "IsMultiItem";
    }
    case fidIsFirstPage:
      return pages > 1 && c == 1 ? "FirstPage" : "";
    case fidIsMiddlePage:
      return pages > 1 && c > 1 && c < pages ? "MiddlePage" : "";
    case fidIsLastPage:
      return pages > 1 && c == pages ? "LastPage" : "";
    case fidIsImageFile:
      // A picture with zero width and height fails here, and a square one is neither Landscape nor
      // Portrait below.
      return picture != nullptr && picture->fldImageWidth + picture->fldImageHeight > 0
                 ? "ImageFile"
                 : "";
    case fidIsHtmlFile:
      return picture != nullptr && IsHtmlFileExt(picture->fldFileType) ? "HtmlFile" : "";
    case fidIsLandscape:
      return picture != nullptr && picture->fldImageHeight < picture->fldImageWidth ? "Landscape"
                                                                                    : "";
    case fidIsPortrait:
      return picture != nullptr && picture->fldImageWidth < picture->fldImageHeight ? "Portrait"
                                                                                    : "";
    case fidIsNoItemInfo:
      return !image_name_if_no_info && (picture == nullptr || picture->fldDescription.empty())
                 ? "NoItemInfo"
                 : "";
    default:
      return "";
  }
}

// Only the negative navigation ids can be empty; any other id returns false. With 3 pages,
// _PageNext is empty on page 3, _PagePrev on page 1, and _PageFirst and _PageLast only when there
// is at most one page.
bool ConditionalNavigationIsEmpty(int id, const TFileMergeInfo& info) {
  switch (id) {
    case -fidPageNext:
      return info.current_page >= info.page_count;
    case -fidPagePrev:
      return info.current_page <= 1;
    case -fidPageFirst:
    case -fidPageLast:
      return info.page_count <= 1;
    default:
      return false;
  }
}

}  // namespace pictavo
