#include "app/window_lists.h"

#include <algorithm>

#include "pictures/enh_file_list.h"
#include "platform/case_fold.h"
#include "settings/program_options.h"

namespace pictavo {

const char kTemplateFilter[] =
    "*.htm;*.html;*.asp;*.css;*.php;*.php3;*.php4;*.cfm;*.phtml;*.shtml;*.xml;*.hta;*.htt;*.js;"
    "*.vb";

namespace {

std::vector<std::string> SortedNames(const std::string& folder, const char* filter,
                                     bool skip_underscore) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  TEnhFileList list(folder, filter, false, TFileListSort::None);
  for (size_t i = 0; i < list.Count(); ++i) {
    const std::string& name = list.Entry(i);
    if (skip_underscore && !name.empty() && name[0] == '_') continue;
    names.push_back(name);
  }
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
  static const std::vector<std::string> kItems = {"[Omit]",
                                                  "Default encoding",
                                                  "Latin 1 (Western/West European)",
                                                  "Latin 2 (Central and East European)",
                                                  "Latin 3 (South European, Maltese and Esperanto)",
                                                  "Latin 4 (North European)",
                                                  "Latin/Cyrillic (Slavic languages)",
                                                  "Latin/Arabic",
                                                  "Latin/Greek (modern Greek)",
                                                  "Latin/Hebrew (Hebrew and Yiddish)",
                                                  "Latin 5 (Turkish)",
                                                  "Latin 6 (Nordic: S\u00e1mi, Inuit, Icelandic)",
                                                  "Latin/Thai",
                                                  "Latin 7 (Baltic Rim)",
                                                  "Latin 8 (Celtic)",
                                                  "Latin 9 (\"Euro\")",
                                                  "Japanese (SHIFT_JIS)",
                                                  "Japanese (EUC-JP)"};
  return kItems;
}

}  // namespace pictavo
