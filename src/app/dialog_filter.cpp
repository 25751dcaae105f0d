#include "app/dialog_filter.h"

namespace pictavo {

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> DialogNameFilters(const std::string& filter) {
  std::vector<std::string> result;
  if (filter.empty()) return result;
  const std::vector<std::string> parts = Split(filter, '|');
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string caption = Trim(parts[i]);
    std::string masks;
    if (i + 1 < parts.size()) {
      for (const std::string& mask : Split(parts[i + 1], ';')) {
        std::string m = Trim(mask);
        // Parentheses would end the dialog's pattern list early.
        if (m.empty() || m.find_first_of("()") != std::string::npos) continue;
        if (m == "*.*") m = "*";
        if (!masks.empty()) masks += ' ';
        masks += m;
      }
    }
    if (masks.empty()) masks = "*";
    // The dialog reads the patterns from the last parentheses: a caption that
    // shows its masks already loses them, and the real masks follow.
    if (!caption.empty() && caption.back() == ')') {
      const size_t open = caption.rfind('(');
      if (open != std::string::npos) caption = Trim(caption.substr(0, open));
    }
    if (caption.empty()) caption = "Files";
    result.push_back(caption + " (" + masks + ")");
  }
  return result;
}

}  // namespace pictavo
