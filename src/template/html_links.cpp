#include "template/html_links.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "template/bm_search.h"
#include "template/url_path.h"

namespace pictavo {

namespace {

constexpr size_t npos = std::string_view::npos;

struct TLinkAttribute {
  TBmPattern pattern;  // the lower-case attribute name
  bool media = false;
  bool candidate_list = false;  // a SRCSET list: "url descriptor, url descriptor ..."
};

struct TLinkTag {
  std::string_view name;
  std::vector<TLinkAttribute> attributes;
};

TLinkAttribute Attribute(std::string_view name, bool media, bool candidate_list = false) {
  return TLinkAttribute{MakeBmPattern(name, true, true), media, candidate_list};
}

const TLinkAttribute& StyleAttribute() {
  static const TLinkAttribute style = Attribute("style", true);
  return style;
}

const std::vector<TLinkTag>& LinkTable() {
  static const std::vector<TLinkTag> table = [] {
    const std::vector<TLinkAttribute> href = {Attribute("href", false)};
    const std::vector<TLinkAttribute> codebase = {Attribute("codebase", false)};
    const std::vector<TLinkAttribute> background = {Attribute("background", true)};
    const std::vector<TLinkAttribute> media_src = {Attribute("src", true)};
    const std::vector<TLinkAttribute> frame_src = {Attribute("src", false)};
    const std::vector<TLinkAttribute> img = {
        Attribute("src", true),  Attribute("lowsrc", true),       Attribute("dynsrc", true),
        Attribute("vrml", true), Attribute("srcset", true, true), Attribute("usemap", false)};
    const std::vector<TLinkAttribute> source = {Attribute("src", true),
                                                Attribute("srcset", true, true)};
    const std::vector<TLinkAttribute> video = {Attribute("poster", true), Attribute("src", true)};
    return std::vector<TLinkTag>{
        {"a", href},          {"area", href},         {"applet", codebase}, {"object", codebase},
        {"body", background}, {"table", background},  {"td", background},   {"th", background},
        {"tr", background},   {"bgsound", media_src}, {"embed", media_src}, {"sound", media_src},
        {"frame", frame_src}, {"iframe", frame_src},  {"img", img},         {"source", source},
        {"video", video},     {"audio", media_src},   {"track", media_src}, {"link", href},
        {"script", frame_src}};
  }();
  return table;
}

char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i])) return false;
  }
  return true;
}

const TLinkTag* FindLinkTag(std::string_view name) {
  for (const TLinkTag& tag : LinkTable()) {
    if (EqualsAsciiNoCase(tag.name, name)) return &tag;
  }
  return nullptr;
}

// The white space that ends a tag name: blank, CR or LF (not the tab).
bool IsTagBlank(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// Characters of code 32 or below.
bool IsSpaceOrControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The value of one attribute in tag, which runs from the tag name to the tag
// end (excluded): [begin, end) of the value, or nullopt when the tag has no
// such attribute with a value. The attribute name counts only as a whole
// name outside quoted values, so SRC is not found inside LOWSRC or inside
// alt="src".
std::optional<std::pair<size_t, size_t>> FindAttributeValue(std::string_view tag, size_t from,
                                                            const TLinkAttribute& attribute,
                                                            bool cut_anchor = true) {
  const size_t length = attribute.pattern.pattern.size();
  // Quote state of the text before `scan`: a quote opens a value only where
  // it follows "=" (white space between allowed).
  size_t scan = from;
  char quote = 0;
  char last_visible = 0;
  for (size_t pos = BmFind(attribute.pattern, tag, from); pos != npos;
       pos = BmFind(attribute.pattern, tag, pos + 1)) {
    for (; scan < pos; ++scan) {
      const char c = tag[scan];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && last_visible == '=') {
        quote = c;
      }
      if (!IsSpaceOrControl(c)) last_visible = c;
    }
    if (quote != 0) continue;
    const char before = tag[pos - 1];  // from > 0: the tag name comes first
    if (!IsSpaceOrControl(before) && before != '"' && before != '\'') continue;
    size_t p = pos + length;
    while (p < tag.size() && IsSpaceOrControl(tag[p])) ++p;
    if (p >= tag.size() || tag[p] != '=') continue;  // a name without a value
    while (p < tag.size() && (tag[p] == '=' || IsSpaceOrControl(tag[p]))) ++p;
    size_t begin = p;
    size_t end = p;
    if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
      begin = p + 1;
      end = std::min(tag.find(tag[p], begin), tag.size());
    } else {
      while (end < tag.size() && !IsSpaceOrControl(tag[end])) ++end;
    }
    if (cut_anchor) {
      const size_t cut = tag.substr(begin, end - begin).find_first_of("#?");
      if (cut != npos) end = begin + cut;
    }
    return std::make_pair(begin, end);
  }
  return std::nullopt;
}

// A value the scanners leave as written: empty, a field ("{..."), a
// completion-wizard marker ("^...") or inline data ("data:...").
bool IsLeftAlone(std::string_view value) {
  return value.empty() || value.front() == '{' || value.front() == '^' ||
         (value.size() >= 5 && EqualsAsciiNoCase(value.substr(0, 5), "data:"));
}

// One link inside a longer text (a candidate of a SRCSET list, a url() of a
// style sheet): the part before its anchor or query is the link; the rest
// stays. The new text of the value, or nullopt when it stays as written.
std::optional<std::string> RewriteEmbeddedLink(std::string_view value, bool media,
                                               const THtmlLinkInfo& info, bool collect_only) {
  if (IsLeftAlone(value)) return std::nullopt;
  const size_t cut = std::min(value.find_first_of("#?"), value.size());
  if (cut == 0) return std::nullopt;
  std::optional<std::string> link = RewriteLink(value.substr(0, cut), media, info, collect_only);
  if (!link) return std::nullopt;
  link->append(value.substr(cut));
  return link;
}

// A SRCSET value: candidates separated by ",", each a URL and optional
// descriptors ("a.jpg 1x, b.jpg 2x").
std::optional<std::string> RewriteCandidateList(std::string_view value, bool media,
                                                const THtmlLinkInfo& info, bool collect_only) {
  std::string out;
  bool changed = false;
  size_t pos = 0;
  while (pos < value.size()) {
    const size_t start = pos;
    while (pos < value.size() && (IsSpaceOrControl(value[pos]) || value[pos] == ',')) ++pos;
    out.append(value.substr(start, pos - start));
    size_t url_end = pos;
    while (url_end < value.size() && !IsSpaceOrControl(value[url_end])) ++url_end;
    // A URL may not end with a comma; one that does ends its candidate.
    size_t url_stop = url_end;
    while (url_stop > pos && value[url_stop - 1] == ',') --url_stop;
    const std::string_view url = value.substr(pos, url_stop - pos);
    if (auto link = RewriteEmbeddedLink(url, media, info, collect_only)) {
      out.append(*link);
      changed = true;
    } else {
      out.append(url);
    }
    pos = url_stop;
    if (url_stop == url_end) {
      // The descriptors, up to the comma that ends the candidate.
      const size_t comma = std::min(value.find(',', pos), value.size());
      out.append(value.substr(pos, comma - pos));
      pos = comma;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

// Rewrites the links of the <style> blocks of text.
void ScanStyleBlocks(std::string& text, const THtmlLinkInfo& info, bool collect_only) {
  static const TBmPattern open = MakeBmPattern("<style", true, true);
  static const TBmPattern close = MakeBmPattern("</style", true, true);
  size_t pos = 0;
  while ((pos = BmFind(open, text, pos)) != npos) {
    const size_t after = pos + 6;
    if (after >= text.size() || (text[after] != '>' && !IsSpaceOrControl(text[after]))) {
      pos = after;
      continue;
    }
    const size_t begin = text.find('>', after);
    if (begin == npos) return;
    size_t end = BmFind(close, text, begin + 1);
    if (end == npos) end = text.size();
    const std::string css = text.substr(begin + 1, end - begin - 1);
    std::string scanned = ScanCssLinks(css, info, collect_only);
    if (!collect_only && scanned != css) text.replace(begin + 1, css.size(), scanned);
    pos = begin + 1 + scanned.size();
  }
}

// Examines the tag whose "<" is at lt, whose name ends at the blank at
// name_end and whose ">" is at tag_end (moved when a value changes length).
// True when the tag was handled (protected or in the link table).
bool ExamineTag(std::string& text, size_t lt, size_t name_end, size_t& tag_end,
                const THtmlLinkInfo& info, bool collect_only) {
  if (text[lt + 1] == '*') {
    if (!collect_only) {
      text.erase(lt + 1, 1);
      --tag_end;
    }
    return true;
  }
  size_t from = name_end;
  while (from < tag_end && IsSpaceOrControl(text[from])) ++from;
  auto replace_value = [&](size_t begin, size_t end, const std::string& link) {
    text.replace(begin, end - begin, link);
    tag_end = tag_end - (end - begin) + link.size();
  };
  // A STYLE attribute of any tag is a small style sheet.
  if (const auto style = FindAttributeValue(std::string_view(text).substr(0, tag_end), from,
                                            StyleAttribute(), false)) {
    const auto [begin, end] = *style;
    const std::string css = text.substr(begin, end - begin);
    const std::string scanned = ScanCssLinks(css, info, collect_only);
    if (!collect_only && scanned != css) replace_value(begin, end, scanned);
  }
  const TLinkTag* tag = FindLinkTag(std::string_view(text).substr(lt + 1, name_end - lt - 1));
  if (tag == nullptr) return false;
  for (const TLinkAttribute& attribute : tag->attributes) {
    const auto found = FindAttributeValue(std::string_view(text).substr(0, tag_end), from,
                                          attribute, !attribute.candidate_list);
    if (!found) continue;
    const auto [begin, end] = *found;
    const std::string_view value = std::string_view(text).substr(begin, end - begin);
    if (IsLeftAlone(value)) continue;
    const std::optional<std::string> link =
        attribute.candidate_list ? RewriteCandidateList(value, attribute.media, info, collect_only)
                                 : RewriteLink(value, attribute.media, info, collect_only);
    if (!link) continue;
    replace_value(begin, end, *link);
  }
  return true;
}

// True when a lower-cased link would lose the file the link names: the path
// as written exists and the lower-cased one does not.
bool LowerCaseLosesFile(const std::string& link, const std::string& lowered,
                        const std::string& anchor) {
  const std::string target = AbsolutePath(UrlToPath(link), anchor);
  const std::string lowered_target = AbsolutePath(UrlToPath(lowered), anchor);
  return target != lowered_target && StatPath(target).has_value() &&
         !StatPath(lowered_target).has_value();
}

}  // namespace

bool TReferencedFiles::Add(const std::string& path, bool media) {
  if (!index_.insert(path).second) return false;
  items_.push_back(TReferencedFile{path, media});
  return true;
}

void TReferencedFiles::Clear() {
  items_.clear();
  index_.clear();
}

bool IsExternalLink(std::string_view value) {
  static constexpr std::string_view kSchemes[] = {"ftp",    "gopher",      "http",   "mailto",
                                                  "news",   "nntp",        "newsrc", "nethelp",
                                                  "telnet", "view-source", "wais"};
  for (std::string_view scheme : kSchemes) {
    if (value.size() > scheme.size() && value[scheme.size()] == ':' &&
        EqualsAsciiNoCase(value.substr(0, scheme.size()), scheme)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> RewriteLink(std::string_view value, bool media,
                                       const THtmlLinkInfo& info, bool collect_only) {
  if (IsExternalLink(value)) return std::nullopt;
  const std::string path = UrlToPath(value);
  if (path.empty() || path == "..") return std::nullopt;
  const std::string full = AbsolutePath(path, info.template_folder);
  if (info.belongs_to_album && !info.belongs_to_album(full)) {
    // Not the album's: neither listed nor pointed at from the album's folder.
    if (info.on_outside_file) info.on_outside_file(full);
    return std::nullopt;
  }
  if (info.referenced_files != nullptr) info.referenced_files->Add(full, media);
  if (collect_only) return std::nullopt;

  std::string base = media && !info.media_folder.empty() ? info.media_folder : info.album_folder;
  if (!base.empty()) base = IncludeTrailingSlash(base);
  std::string link;
  if (info.publish) {
    // The remote form: a web path, never a "file:" URL.
    std::string remote =
        info.keep_folders ? RelativePath(info.template_folder, full) : base + NamePart(path);
    std::replace(remote.begin(), remote.end(), ' ', '_');
    link = EscapeUrl(remote);
  } else if (!base.empty()) {
    link = PathToUrl(info.relative ? RelativePath(base, full) : base + NamePart(path));
  } else {
    link = PathToUrl(info.relative ? RelativePath(info.template_folder, full) : full);
  }
  if (link.empty()) return std::nullopt;  // the link names its own folder: keep it

  if (info.lower_case) {
    std::string lowered = LowerAscii(link);
    // Linux names are case-sensitive: a local link must still reach its file.
    const std::string& anchor = base.empty() ? info.template_folder : base;
    if (info.publish || !LowerCaseLosesFile(link, lowered, anchor)) link = std::move(lowered);
  }
  if (link == value) return std::nullopt;
  return link;
}

std::string ScanCssLinks(std::string_view css, const THtmlLinkInfo& info, bool collect_only) {
  std::string out;
  out.reserve(css.size());
  auto starts_with = [&](size_t i, std::string_view word) {
    return css.size() - i >= word.size() && EqualsAsciiNoCase(css.substr(i, word.size()), word);
  };
  auto skip_blanks = [&](size_t i) {
    while (i < css.size() && IsSpaceOrControl(css[i])) ++i;
    return i;
  };
  // The value that starts at i (after "url(" or "@import"): [begin, end) and
  // the position after it, or nullopt when it is not closed.
  struct TValue {
    size_t begin, end, next;
  };
  auto value_at = [&](size_t i, bool in_url) -> std::optional<TValue> {
    i = skip_blanks(i);
    if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
      const size_t close = css.find(css[i], i + 1);
      if (close == npos) return std::nullopt;
      return TValue{i + 1, close, close + 1};
    }
    if (!in_url) return std::nullopt;
    const size_t close = css.find(')', i);
    if (close == npos) return std::nullopt;
    size_t end = close;
    while (end > i && IsSpaceOrControl(css[end - 1])) --end;
    return TValue{i, end, end};
  };
  size_t copied = 0;
  size_t i = 0;
  while (i < css.size()) {
    bool media = true;
    std::optional<TValue> value;
    const bool word_start = i == 0 || !(std::isalnum(static_cast<unsigned char>(css[i - 1])) ||
                                        css[i - 1] == '-' || css[i - 1] == '_');
    if (word_start && starts_with(i, "url(")) {
      value = value_at(i + 4, true);
    } else if (starts_with(i, "@import")) {
      media = false;
      size_t j = skip_blanks(i + 7);
      value = starts_with(j, "url(") ? value_at(j + 4, true) : value_at(j, false);
    }
    if (!value) {
      ++i;
      continue;
    }
    const std::string_view link_text = css.substr(value->begin, value->end - value->begin);
    if (auto link = RewriteEmbeddedLink(link_text, media, info, collect_only)) {
      out.append(css.substr(copied, value->begin - copied));
      out.append(*link);
      copied = value->end;
    }
    i = std::max(value->next, i + 1);
  }
  out.append(css.substr(copied));
  return out;
}

std::string ScanHtmlLinks(std::string_view text, const THtmlLinkInfo& info, bool collect_only) {
  std::string out(text);
  ScanStyleBlocks(out, info, collect_only);
  size_t tag_end = npos;   // the ">" nearest after the current position
  size_t name_end = npos;  // the first blank, CR or LF after the current position, before tag_end
  for (size_t i = out.size(); i-- > 0;) {
    const char c = out[i];
    if (c == '>') {
      tag_end = i;
      name_end = npos;
    } else if (IsTagBlank(c)) {
      name_end = i;
    } else if (c == '<' && tag_end != npos && name_end != npos && tag_end - i > 5) {
      if (ExamineTag(out, i, name_end, tag_end, info, collect_only)) tag_end = npos;
    }
  }
  return out;  // collect mode changes nothing
}

}  // namespace pictavo
