/*
 * Builds the name lists the main window's boxes offer: template and background names read from a
 * folder and sorted case-insensitively, and the fixed character-set entries.
 */
#include "app/window_lists.h"

#include <algorithm>

#include "pictures/enh_file_list.h"
#include "platform/case_fold.h"
#include "settings/program_options.h"
#include "template/character_sets.h"

namespace pictavo {

// Semicolon-separated wildcard patterns, handed to the file list as its filter.
const char kTemplateFilter[] =
    "*.htm;*.html;*.asp;*.css;*.php;*.php3;*.php4;*.cfm;*.phtml;*.shtml;*.xml;*.hta;*.htt;*.js;"
    "*.vb";

namespace {

std::vector<std::string> SortedNames(const std::string& folder, const char* filter,
                                     bool skip_underscore) {
  std::vector<std::string> names;
  // An empty folder gives an empty list without reading any folder.
  if (folder.empty()) return names;
  // Listed unsorted; the case-insensitive sort below sets the order.
  TEnhFileList list(folder, filter, false, TFileListSort::None);
  for (size_t i = 0; i < list.Count(); ++i) {
    const std::string& name = list.Entry(i);
    if (skip_underscore && !name.empty() && name[0] == '_') continue;
    names.push_back(name);
  }
  // Names equal after case folding fall back to a plain byte comparison, so "A.jpg" sorts before
  // "a.jpg" and the order never depends on listing order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string fa = FoldCase(a), fb = FoldCase(b);
    return fa != fb ? fa < fb : a < b;
  });
  return names;
}

}  // namespace

std::vector<std::string> TemplateNames(const std::string& folder) {
  return SortedNames(folder, kTemplateFilter, true);
}

std::vector<std::string> BackgroundNames(const std::string& folder) {
  return SortedNames(folder, kDefaultPictureFilter, false);
}

const std::vector<std::string>& CharacterSetItems() {
  // Built once, on the first call, from the character-set table.
  static const std::vector<std::string> kItems = [] {
    std::vector<std::string> items;
    for (const TCharacterSet& set : kCharacterSets) items.emplace_back(set.item);
    return items;
  }();
  return kItems;
}

}  // namespace pictavo
