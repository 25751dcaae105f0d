/*
 * Turns a word selected in the information box into an address to open, trying in turn a mail
 * address around an "@", the value after "HREF", a text with a scheme, a path, and a dotted host.
 * Each step narrows one copy of the selection. The last check drops any result with no "/" and
 * fewer than two dots, so a plain word opens nothing.
 */
#include "app/info_box_links.h"

#include <algorithm>
#include <cctype>

#include "platform/case_fold.h"
#include "platform/paths.h"

namespace pictavo {

namespace {

bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsMailChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '/' || c == '@';
}

bool IsWebPageFile(const std::string& path) {
  static const char* const kExts[] = {"asp", "cfm", "css",   "htm",   "html",
                                      "hta", "htt", "phtml", "shtml", "xml"};
  const std::string ext = FileExtLower(path);
  return std::any_of(std::begin(kExts), std::end(kExts), [&](const char* e) { return ext == e; });
}

}  // namespace

std::string InfoBoxLinkTarget(const std::string& selection, const std::string& current_folder) {
  std::string s = selection;
  if (const size_t at = s.find('@'); at != std::string::npos) {
    size_t first = at, last = at;
    while (first > 0 && IsMailChar(s[first - 1])) --first;
    while (last + 1 < s.size() && IsMailChar(s[last + 1])) ++last;
    return "mailto:" + s.substr(first, last - first + 1);
  }

  bool from_href = false;
  if (const size_t gt = s.find('>'); gt != std::string::npos) s.resize(gt);
  const std::string upper = UpperAscii(s);
  // The search runs on the upper-cased copy, but the cut is made in s at the same place, so the
  // copy must keep s's length. The skip that follows passes "=" and quotes up to the value's first
  // letter, dot or slash.
  if (const size_t href = upper.find("HREF"); href != std::string::npos) {
    from_href = true;
    s = s.substr(href + 4);
    size_t start = 0;
    while (start < s.size() && !IsLetter(s[start]) && s[start] != '.' && s[start] != '/' &&
           s[start] != '\\')
      ++start;
    s = s.substr(start);
  }
  // The explicit length 14 keeps the leading NUL in the set; without it the string would end at
  // once.
  static const std::string kTrailing = std::string("\0\t\n\r \"(),.;>[]", 14);
  while (!s.empty() && kTrailing.find(s.back()) != std::string::npos) s.pop_back();

  std::string result;
  if (const size_t scheme_end = s.find("://"); scheme_end != std::string::npos && scheme_end >= 2) {
    size_t start = 0;
    while (start < scheme_end && !IsLetter(s[start])) ++start;
    result = LowerAscii(s.substr(start, scheme_end - start)) + s.substr(scheme_end);
  } else if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos) {
    std::replace(s.begin(), s.end(), '\\', '/');
    result = s;
    if (!IsAbsolutePath(result) && result.find("..") != std::string::npos)
      result = AbsolutePath(result, current_folder);
    if (IsWebPageFile(result) && !from_href)
      result = "file://" + (IsAbsolutePath(result) ? result : AbsolutePath(result, current_folder));
  } else {
    const auto dots = std::count(s.begin(), s.end(), '.');
    if (dots >= 2) {
      result = "http://" + s;
    } else if (dots == 1 && IsWebPageFile(s)) {
      result = "file://" + AbsolutePath(s, current_folder);
    } else {
      result = s;
    }
  }
  if (result.find('/') == std::string::npos && std::count(result.begin(), result.end(), '.') < 2)
    return {};
  return result;
}

}  // namespace pictavo
