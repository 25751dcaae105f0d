/*
 * Locates the first album-options comment in a template and reads its key=value lines in two ways.
 * At pick time, LoadTemplateOptions takes each value as the untrimmed rest of its line and writes
 * it into the window state. At build time, ApplyAlbumOptions strips the block, reads trimmed and
 * macro-expanded values through TOptionLines, and fills the TAlbumOptionsBuild kept across the
 * build's templates as well as the converters. Both readers pass picture folder and filter values
 * through the same steps: they confine them to the template's folder or the samples folder, then
 * apply them to the window and its host. The host's picture list is refreshed once, after both the
 * folder and the filter have been applied.
 */
#include "template/album_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "imaging/image_conv.h"
#include "pictures/html_title.h"
#include "pictures/picture_item.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "settings/album_settings_file.h"
#include "settings/window_state.h"
#include "template/bm_search.h"
#include "template/color_value.h"
#include "template/ignore_fields.h"
#include "template/text_to_bool.h"

namespace pictavo {
namespace {

// Built on the first call and reused for every later search.
const TBmPattern& BlockStartPattern() {
  static const TBmPattern pattern = MakeBmPattern("<!--album-options", true, false);
  return pattern;
}

const TBmPattern& BlockEndPattern() {
  static const TBmPattern pattern = MakeBmPattern("-->", false, false);
  return pattern;
}

// CR and LF both count, so CR LF, LF and lone CR endings all split lines.
bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Offset just after needle where it stands right after a line break (any
// case), or npos. The options text begins with a line break, so the first
// line counts too.
size_t FindAfterLineBreak(std::string_view text, std::string_view needle) {
  // The pattern is built on each call because the needle varies; a pattern that reports itself not
  // valid finds nothing.
  const TBmPattern pattern = MakeBmPattern(needle, true, true);
  if (!pattern.valid) return std::string_view::npos;
  size_t from = 0;
  while (true) {
    const size_t pos = BmFind(pattern, text, from);
    if (pos == std::string_view::npos) return pos;
    // A match at offset 0 is rejected because nothing precedes it; OptionsText prepends CR LF so a
    // real first line still passes. Example: text "\r\nfolder=x" and needle "folder=" match at 2,
    // text[1] is LF, so 9 is returned.
    if (pos > 0 && IsLineBreak(text[pos - 1])) return pos + needle.size();
    // Resumes one past a match that stands mid-line (as in "xfolder="), so a later match at a line
    // start can still be found.
    from = pos + 1;
  }
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  // BmSearch's result is used as a 1-based position, with 0 or below meaning no match, as
  // ExpandThumbSpecs also reads it.
  return BmSearch(needle, text, 1, true, true) > 0;
}

// The options text split into lines once, for the build-time reading.
class TOptionLines {
 public:
  // Splits the text once so each Find only scans lines; folders_ is held by reference, so the
  // folders must outlive this object.
  TOptionLines(std::string_view options_text, const TPathMacroFolders& folders)
      : lines_(SplitLines(options_text)), folders_(folders) {}

  // The first line whose text before its first "=" equals key wins; that text is not trimmed, so
  // "folder =" never matches "folder". Lines without "=" are skipped.
  std::optional<std::string> Find(std::string_view key) const {
    for (const std::string& line : lines_) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (EqualsNoCase(std::string_view(line).substr(0, eq), key)) {
        return ExpandPathMacros(Trim(std::string_view(line).substr(eq + 1)), folders_);
      }
    }
    return std::nullopt;
  }
  // The value, "" when absent.
  std::string Get(std::string_view key) const { return Find(key).value_or(std::string()); }

 private:
  std::vector<std::string> lines_;
  // A reference: in BuildOptionValue the object lives only for that one call.
  const TPathMacroFolders& folders_;
};

// A pictures-per-page value into the box: 0 empties it, a positive number
// is written, an empty value empties it when empty_clears, anything else
// leaves it.
void ApplyPicsPerPage(TWindowState& window, std::string_view value, bool empty_clears) {
  // An absent key reaches here as "" from its caller, so empty_clears decides whether a key that
  // is missing or written empty clears the box.
  if (value.empty()) {
    if (empty_clears) window.edtMaxImages.clear();
    return;
  }
  const std::optional<int> n = OptionInteger(value);
  // Example: "12" writes "12", "0" clears the box, and "-3" or "abc" leave it as it is.
  if (!n || *n < 0) return;
  window.edtMaxImages = *n == 0 ? std::string() : std::to_string(*n);
}

bool SameFolder(std::string_view a, std::string_view b) {
  // Only a trailing slash is ignored, and case counts: "/a/b/" equals "/a/b", but "/a/B" does not.
  return ExcludeTrailingSlash(a) == ExcludeTrailingSlash(b);
}

bool IsFolder(const std::string& path) {
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void UntickPickManually(TAlbumOptionsContext& context) {
  // The host is told only when the box actually changes, so the mode switch runs at most once.
  if (!context.window.cbxPickManually) return;
  context.window.cbxPickManually = false;
  context.host.PickManuallyUnticked();
}

// The folder and filter values of a template's options that it may use:
// folder only inside the template's folder or the samples folder, a filter
// only as names (a "/" would reach into other folders). The others are
// emptied, with a line through the context's log.
void ConfineFolderAndFilter(TAlbumOptionsContext& context, const std::string& template_folder,
                            std::string& folder, std::string& include) {
  if (!folder.empty() && !TemplateMayUsePictureFolder(folder, template_folder, context.folders)) {
    if (context.log_line) {
      context.log_line("! Not used: picture folder \"" + folder +
                       "\" of the template's options lies outside the template's folder and "
                       "the samples folder");
    }
    folder.clear();
  }
  // Any "/" rejects the whole filter, not just the part with the slash.
  if (include.find('/') != std::string::npos) {
    if (context.log_line) {
      context.log_line("! Not used: picture filter \"" + include +
                       "\" of the template's options names a folder");
    }
    include.clear();
  }
}

// The picture folder and filter of the options (folder mode). subfolders_given:
// the options set the include-subfolders box themselves, so showing the folder
// does not untick it. Returns true when the picture list must be rebuilt.
bool ApplyFolderAndFilter(TAlbumOptionsContext& context, const std::string& folder,
                          const std::string& include, bool subfolders_given) {
  TWindowState& window = context.window;
  bool rebuild = false;
  // A folder moves the tree only if manual picking is off, the path is an existing directory and
  // it differs from the one shown; otherwise nothing changes and no rebuild is asked for.
  if (!folder.empty() && !window.cbxPickManually && IsFolder(folder) &&
      !SameFolder(folder, window.vclShellTree)) {
    window.vclShellTree = folder;
    context.host.FolderShown(folder);
    // Without an includesubfolders key, switching folders unticks the subfolder box.
    if (!subfolders_given) window.cbxIncludeSubFolders = false;
    rebuild = true;
  }
  if (!include.empty()) {
    // A filter forces automatic picking. Hand-excluded pictures are checked before they are
    // cleared, so a rebuild is asked for only when some existed.
    UntickPickManually(context);
    if (context.host.HasHandExcludedPictures()) rebuild = true;
    context.host.ClearHandExcludedPictures();
    // The comparison ignores case, so "*.JPG" against "*.jpg" fires no change.
    if (!EqualsNoCase(include, window.cmbFileFilters)) {
      window.cmbFileFilters = include;
      context.host.PictureFilterChanged();
    }
  }
  return rebuild;
}

void SetColor(uint32_t& button, const std::optional<std::string>& value) {
  if (!value) return;
  // An absent value or text that ColorFromText rejects leaves the button's colour.
  if (auto color = ColorFromText(*value)) button = *color;
}

}  // namespace

// ---- the block and its values

bool TemplateMayUsePictureFolder(const std::string& folder, const std::string& template_folder,
                                 const TPathMacroFolders& folders) {
  return IsInsideAnyFolder(folder, {template_folder, folders.samples});
}

std::optional<TOptionsBlock> FindOptionsBlock(std::string_view text) {
  // Only the first block counts; a later block stays in the text.
  const size_t start = BmFind(BlockStartPattern(), text, 0);
  if (start == std::string_view::npos) return std::nullopt;
  TOptionsBlock block;
  block.start = start;
  block.content_start = start + BlockStartPattern().pattern.size();
  const size_t close = BmFind(BlockEndPattern(), text, block.content_start);
  // An opening with no "-->" after it counts as no block at all.
  if (close == std::string_view::npos) return std::nullopt;
  block.content_end = close;
  // 3 is the length of "-->".
  block.end = close + 3;
  return block;
}

std::string OptionsText(std::string_view text) {
  const auto block = FindOptionsBlock(text);
  if (!block) return std::string();
  // The leading CR LF puts a line break before the first line, which FindAfterLineBreak needs.
  std::string options = "\r\n";
  options.append(text.substr(block->content_start, block->content_end - block->content_start));
  return options;
}

bool HasOptionLine(std::string_view options_text, std::string_view key) {
  // The "=" is part of the needle, so "folder" never matches a "folders=" line.
  return FindAfterLineBreak(options_text, std::string(key) + "=") != std::string_view::npos;
}

std::optional<std::string> PickOptionValue(std::string_view options_text, std::string_view key) {
  const size_t begin = FindAfterLineBreak(options_text, std::string(key) + "=");
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = begin;
  while (end < options_text.size() && !IsLineBreak(options_text[end])) ++end;
  return std::string(options_text.substr(begin, end - begin));
}

std::optional<std::string> BuildOptionValue(std::string_view options_text, std::string_view key,
                                            const TPathMacroFolders& folders) {
  // A new TOptionLines splits the whole text again on every call.
  return TOptionLines(options_text, folders).Find(key);
}

// ---- value helpers

std::string ExpandThumbSpecs(std::string_view value, std::string_view prefix) {
  static const std::string_view kMacro = "{THUMBSPECS}";
  const std::ptrdiff_t pos = BmSearchUpper(kMacro, value, 1);
  // pos is 1-based; 0 or below means no macro, and the value is returned as it is.
  if (pos <= 0) return std::string(value);
  std::string replacement;
  if (prefix.empty()) {
    replacement.clear();
  } else if (prefix.size() > 1 && (prefix[0] == '-' || prefix[0] == '.' || prefix[0] == '_')) {
    replacement = "*" + std::string(prefix) + ".*";
  } else {
    replacement = std::string(prefix) + "*.*";
  }
  std::string result(value);
  // Only the first occurrence is replaced.
  result.replace(static_cast<size_t>(pos - 1), kMacro.size(), replacement);
  return result;
}

std::optional<int> OptionInteger(std::string_view value) {
  std::string text = Trim(value);
  std::string_view digits = text;
  // One leading "+" is dropped. A "-" is left for from_chars, which accepts a minus sign for int.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  // After a removed "+" a digit must follow, so "+-5" and "+ 4" fail while "-5" passes.
  if (digits.empty() || (digits.size() < text.size() && (digits[0] < '0' || digits[0] > '9'))) {
    return std::nullopt;
  }
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Trailing text or overflow fails: "12px" and "99999999999" both give nullopt.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::pair<int, int> ParseMaxSize(std::string_view value, int default_width) {
  // Examples with default 150: "200x150" gives {200,150}, "200" gives {200,200}, "x90" gives
  // {150,90}; a negative width falls back to the default and a negative height to the width.
  const size_t x = value.find_first_of("xX");
  const std::optional<int> w = OptionInteger(value.substr(0, x));
  const int width = w && *w >= 0 ? *w : default_width;
  if (x == std::string_view::npos) return {width, width};
  const std::optional<int> h = OptionInteger(value.substr(x + 1));
  return {width, h && *h >= 0 ? *h : width};
}

std::vector<std::string> BuildPageNames(std::string_view value, size_t insert_pos,
                                        const std::vector<TPictureItem>& pictures,
                                        const std::string& output_folder,
                                        const std::string& page_ext, bool lowercase_urls) {
  std::vector<std::string> names;
  // taken and next_number are keyed through key_of, so with lowercase_urls, names that differ only
  // in case count as repeats.
  std::unordered_set<std::string> taken;   // names given, in the form compared
  std::map<std::string, int> next_number;  // per unnumbered name: the counter to try first
  // Clamped so that substr below cannot throw.
  insert_pos = std::min(insert_pos, value.size());
  auto key_of = [&](const std::string& name) { return lowercase_urls ? FoldCase(name) : name; };
  for (const TPictureItem& picture : pictures) {
    // Pictures that are not included get no name, so names follow the included pictures only.
    if (!picture.Included()) continue;
    std::string name(value.substr(0, insert_pos));
    name += picture.fldFileName;
    // Example: value "page_.html", insert_pos 5 and fldFileName "cat" give "page_cat.html".
    name += value.substr(insert_pos);
    // A picture name is never a numbering pattern, so the name is joined to
    // the output folder directly.
    std::string path =
        IsAbsolutePath(name) ? AbsolutePath(name) : AbsolutePath(name, output_folder);
    const std::string ext = FileExt(path);
    if (ext.empty() || !IsHtmlFileExt(ext)) {
      // Example: page_ext "html" turns "/out/a.txt" into "/out/a.txt.html" and "/out/page." into
      // "/out/page.html".
      if (path.empty() || path.back() != '.') path += '.';
      path += page_ext;
    }
    // Lower-case URLs change the page's own name, never the folders above it:
    // on Linux those are case-sensitive and already exist as they are.
    if (lowercase_urls) path = FolderPart(path) + FoldCase(NamePart(path));
    std::string candidate = path;
    if (taken.contains(key_of(candidate))) {
      // The number goes before the last dot of the name part only; a dot in a folder name is not
      // used, and a name without a dot gets the number at its end.
      const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
      size_t dot = path.rfind('.');
      if (dot == std::string::npos || dot < name_start) dot = path.size();
      // The counter is kept per base name, so a third "cat.html" starts at 03 instead of trying 02
      // again. Example: three pictures named cat give cat.html, cat02.html and cat03.html.
      int& n = next_number.try_emplace(key_of(path), 2).first->second;
      do {
        // {:02d} gives 02 to 99, then 100 and up.
        candidate = path.substr(0, dot) + fmt::format("{:02d}", n) + path.substr(dot);
        ++n;
      } while (taken.contains(key_of(candidate)));
    }
    taken.insert(key_of(candidate));
    names.push_back(std::move(candidate));
  }
  return names;
}

// ---- picking a template

void LoadTemplateOptions(std::string_view template_text, bool apply_page_look,
                         TAlbumOptionsContext& context) {
  TWindowState& window = context.window;
  TAlbumOptionsWindow& host = context.host;
  window.TemplateOptionsText.clear();
  window.TemplateInfo.clear();
  window.ThumbPrefix.clear();
  // An empty list resets the ignored fields of the previous template.
  ApplyIgnoreFields(window, "");
  window.OptionsLoadedAt = std::chrono::system_clock::now();

  if (!FindOptionsBlock(template_text)) return;
  std::string options = OptionsText(template_text);
  // The wizard may edit options in place before they are stored and read, so TemplateOptionsText
  // and every value below see the completed text.
  if (context.complete_fields) context.complete_fields(options);
  window.TemplateOptionsText = options;

  auto value = [&](std::string_view key) { return PickOptionValue(options, key); };
  auto with_macros = [&](std::string_view key) -> std::optional<std::string> {
    auto v = value(key);
    if (v) v = ExpandPathMacros(*v, context.folders);
    return v;
  };

  // Upload settings.
  if (FindAfterLineBreak(options, "ftp_") != std::string_view::npos) {
    window.cmbProfileName.clear();
    window.cmbProfileNameIndex = -1;
    if (auto v = with_macros("ftp_host")) {
      // The login in the panel belongs to the host it was given for: a
      // template that names another host never inherits it.
      if (!EqualsNoCase(Trim(*v), Trim(window.edtHostName))) {
        window.edtUserId.clear();
        window.edtPassword.clear();
      }
      window.edtHostName = *v;
    }
    if (auto v = value("ftp_userid")) window.edtUserId = *v;
    if (auto v = value("ftp_password")) window.edtPassword = *v;
    if (auto v = with_macros("ftp_htmldir")) window.edtHtmlFolder = *v;
    if (auto v = with_macros("ftp_imagedir")) window.edtMediaFolder = *v;
  }

  // Picture selection.
  const std::string subfolders = value("includesubfolders").value_or("");
  if (!subfolders.empty()) window.cbxIncludeSubFolders = TextToBool(subfolders, true);
  std::string folder = with_macros("folder").value_or("");
  std::string no_filter;
  // The folder is confined on its own; the empty filter makes the filter check pass.
  ConfineFolderAndFilter(context, context.TemplateFolder, folder, no_filter);
  if (!folder.empty()) UntickPickManually(context);
  // The folder is applied with no filter, so the filter steps are skipped here; the filter follows
  // separately below.
  bool rebuild = ApplyFolderAndFilter(context, folder, std::string(), !subfolders.empty());
  if (!window.cbxPickManually) {
    // An absent key gives "tn_" here, while the build-time reading gives "".
    window.ThumbPrefix = value("thumbprefix").value_or("tn_");
    std::string include = ExpandThumbSpecs(value("include").value_or(""), window.ThumbPrefix);
    std::string no_folder;
    ConfineFolderAndFilter(context, context.TemplateFolder, no_folder, include);
    if (ApplyFolderAndFilter(context, std::string(), include, true)) rebuild = true;
    // The list is refreshed once, after both the folder and the filter, using the window's current
    // values.
    if (rebuild) host.RefreshPictureList(window.vclShellTree, window.cmbFileFilters);
    std::string exclude = ExpandThumbSpecs(value("exclude").value_or(""), window.ThumbPrefix);
    // While album settings load, an empty exclude falls back to the box's existing filters so they
    // are applied again.
    if (context.SettingsLoading && exclude.empty()) exclude = window.edtExclusionFilters;
    if (!exclude.empty()) {
      window.edtExclusionFilters = exclude;
      host.ApplyExclusionFilters(exclude, false);
    }
    const std::string sort = value("sort").value_or("");
    // The result is ignored; an unknown caption simply selects nothing.
    if (!sort.empty()) host.SelectSortEntry(sort);
  }

  // Album file name.
  std::string output_name = with_macros("outputname").value_or("");
  if (output_name.find('/') != std::string::npos) {
    // The album folder a template names must lie inside the albums folder:
    // pages are never written into folders such as ~/.config.
    const std::string output_folder = ExcludeTrailingSlash(FolderPart(output_name));
    // When the albums folder is empty the folder is neither checked nor used, and nothing is
    // logged; the output dir is filled only if it was empty. The name part is kept in every case.
    if (!context.folders.album.empty() && !ConfinedPath(context.folders.album, output_folder)) {
      if (context.log_line) {
        context.log_line("! The template's output folder \"" + output_folder +
                         "\" lies outside the albums folder: it is not used");
      }
    } else if (window.edtOutputDir.empty() && !context.folders.album.empty()) {
      window.edtOutputDir = output_folder;
    }
    output_name = NamePart(output_name);
  }
  if (!output_name.empty()) window.edtOutputName = output_name;

  // Pictures per page: loading album settings keeps a filled box.
  if (!(context.SettingsLoading && !window.edtMaxImages.empty())) {
    // An absent key passes the box's own value back in, so a number is rewritten as it is, "0"
    // clears the box and other text leaves it.
    ApplyPicsPerPage(window, value("picsperpage").value_or(window.edtMaxImages), true);
  }

  if (apply_page_look) {
    if (auto v = value("backimage")) host.SelectBackgroundImage(*v);
    SetColor(window.btnBackgroundColor, value("backcolor"));
    SetColor(window.btnTextColor, value("textcolor"));
    SetColor(window.btnLinkColor, value("linkcolor"));
    SetColor(window.btnVLinkColor, value("vlinkcolor"));
  }

  window.TemplateInfo =
      ReplaceAll(ReplaceAll(value("info").value_or(""), "^P", "\r\n"), "^p", "\r\n");
  ApplyIgnoreFields(window, value("ignorefields").value_or(""));
  if (TextToBool(value("autoshowinfo").value_or(""), true))
    host.ShowTemplateInfo(window.TemplateInfo);
}

// ---- build time

void TAlbumOptionsBuild::Clear() {
  // NamedTexts and the two converter pointers are not reset; they stay as the build set them.
  FtpInfos.clear();
  PageNames.reset();
  TemplatePageNames.reset();
  ChainTemplates.clear();
  MergeName.clear();
  QualityOrSharpnessSet = false;
  ImageConverterChanged = false;
}

TTemplateOptions ApplyAlbumOptions(std::string_view template_text, const TApplyOptionsInput& input,
                                   TAlbumOptionsBuild& build, TAlbumOptionsContext& context) {
  TWindowState& window = context.window;
  TAlbumOptionsWindow& host = context.host;
  TTemplateOptions result;
  // The merge name and the page names belong to one template: a chained
  // template without options must not inherit its parent's.
  build.MergeName.clear();
  build.TemplatePageNames.reset();

  const auto block = FindOptionsBlock(template_text);
  // Without a block the text is returned unchanged and no FTP record is pushed.
  if (!block) {
    result.Text = std::string(template_text);
    return result;
  }
  const std::string options =
      input.OptionsFromWindow ? window.TemplateOptionsText : OptionsText(template_text);
  result.Text = std::string(template_text.substr(0, block->start));
  // The block and one line break after it are cut out, so no empty line is left where it stood.
  result.Text.append(template_text.substr(SkipOneLineBreak(template_text, block->end)));

  const TOptionLines opts(options, context.folders);
  // Tells an empty "picsperpage=" line, which clears the box, from an absent key, which leaves it.
  const bool has_pics_line = HasOptionLine(options, "picsperpage");

  // FTP record.
  TFtpInfoRec rec = build.FtpInfos.empty() ? TFtpInfoRec{} : build.FtpInfos.back().Info;
  rec.AutoConnect = TextToBool(opts.Get("ftp_autoconnect"), true);
  rec.PassiveMode = TextToBool(opts.Get("ftp_passivemode"), false);
  // Pairs each key with its record field and its window box through member pointers, so the loops
  // below handle all five alike.
  struct TFtpKey {
    const char* key;
    std::string TFtpInfoRec::*field;
    std::string TWindowState::*box;
  };
  static const TFtpKey kFtpKeys[] = {
      {"ftp_host", &TFtpInfoRec::Host, &TWindowState::edtHostName},
      {"ftp_userid", &TFtpInfoRec::UserId, &TWindowState::edtUserId},
      {"ftp_password", &TFtpInfoRec::Password, &TWindowState::edtPassword},
      {"ftp_htmldir", &TFtpInfoRec::HtmlDir, &TWindowState::edtHtmlFolder},
      {"ftp_imagedir", &TFtpInfoRec::ImageDir, &TWindowState::edtMediaFolder},
  };
  bool any_ftp_value = false;
  for (const TFtpKey& k : kFtpKeys) {
    // A key that is present overwrites its field even when empty, but only a non-empty value
    // counts as FTP settings.
    if (auto v = opts.Find(k.key)) {
      rec.*k.field = *v;
      if (!v->empty()) any_ftp_value = true;
    }
  }
  if (any_ftp_value) {
    if (input.OptionsFromWindow) {
      // The window's boxes, which the pick filled from these same options, replace all five fields
      // and PassiveMode, including boxes that are empty.
      rec.PassiveMode = window.cbxPassiveMode;
      for (const TFtpKey& k : kFtpKeys) rec.*k.field = window.*k.box;
    } else {
      window.cmbProfileName.clear();
      window.cmbProfileNameIndex = -1;
      window.cbxPassiveMode = rec.PassiveMode;
      // Only non-empty record values are written to the boxes, so a box is never emptied here.
      for (const TFtpKey& k : kFtpKeys) {
        if (!(rec.*k.field).empty()) window.*k.box = rec.*k.field;
      }
    }
  }
  // One record is pushed for each template that has a block.
  build.FtpInfos.push_back(TFtpInfoObj{rec});

  // Chained and merged templates, named texts.
  if (std::string chain = opts.Get("templatebuild"); !chain.empty()) build.ChainTemplates = chain;
  build.MergeName = opts.Get("merge");
  if (const std::string variables = opts.Get("variables");
      !variables.empty() && build.NamedTexts != nullptr) {
    std::vector<std::string_view> definitions;
    std::string_view rest = variables;
    // Either a single "name:text" or several "{name:text}" groups. Example: "{a:1}{b:2}" gives
    // "a:1" and "b:2"; an unclosed "{" ends the list, and text outside the braces is dropped.
    if (rest[0] != '{') {
      definitions.push_back(rest);
    } else {
      while (true) {
        const size_t open = rest.find('{');
        if (open == std::string_view::npos) break;
        const size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;
        definitions.push_back(rest.substr(open + 1, close - open - 1));
        rest.remove_prefix(close + 1);
      }
    }
    for (std::string_view definition : definitions) {
      // Split at the first colon, so the text may hold colons. Example: "title: My Album" gives
      // "title" and "My Album"; a definition with an empty name or text is skipped.
      const size_t colon = definition.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name = Trim(definition.substr(0, colon));
      std::string text = Trim(definition.substr(colon + 1));
      if (!name.empty() && !text.empty()) build.NamedTexts->Add(std::move(name), std::move(text));
    }
  }

  // Picture selection, unless the window's own values (from the pick) count.
  if (!input.OptionsFromWindow) {
    const std::string subfolders = opts.Get("includesubfolders");
    if (!subfolders.empty()) window.cbxIncludeSubFolders = TextToBool(subfolders, true);
    // Falls back to the template file's folder when the context gives none.
    const std::string template_folder = !context.TemplateFolder.empty()
                                            ? context.TemplateFolder
                                            : ExcludeTrailingSlash(FolderPart(input.TemplatePath));
    std::string folder = opts.Get("folder");
    std::string no_filter;
    ConfineFolderAndFilter(context, template_folder, folder, no_filter);
    if (!folder.empty()) UntickPickManually(context);
    // "" when absent; an empty prefix keeps the thumbnail converter's SubName below.
    window.ThumbPrefix = opts.Get("thumbprefix");
    if (!window.cbxPickManually) {
      std::string include = ExpandThumbSpecs(opts.Get("include"), window.ThumbPrefix);
      std::string no_folder;
      ConfineFolderAndFilter(context, template_folder, no_folder, include);
      bool rebuild = ApplyFolderAndFilter(context, folder, std::string(), !subfolders.empty());
      if (ApplyFolderAndFilter(context, std::string(), include, true)) rebuild = true;
      if (rebuild) host.RefreshPictureList(window.vclShellTree, window.cmbFileFilters);
    }
    // Exclusions apply even while picking manually, and pass true for re_include, unlike at pick
    // time.
    const std::string exclude = ExpandThumbSpecs(opts.Get("exclude"), window.ThumbPrefix);
    if (!exclude.empty()) {
      window.edtExclusionFilters = exclude;
      host.ApplyExclusionFilters(exclude, true);
    }
    if (const std::string sort = opts.Get("sort"); !sort.empty()) host.SelectSortEntry(sort);
    ApplyPicsPerPage(window, opts.Get("picsperpage"), has_pics_line);
  }

  // Thumbnails.
  if (TJwImageConv* thumbs = build.ThumbConverter) {
    if (!window.ThumbPrefix.empty()) thumbs->SubName = window.ThumbPrefix;
    if (const std::string size = opts.Get("thumbmaxsize"); !size.empty()) {
      // The default width is 150 for thumbnails. Overwrite is forced so existing thumbnails are
      // remade with the new settings.
      std::tie(thumbs->MaxWidth, thumbs->MaxHeight) = ParseMaxSize(size, 150);
      thumbs->Overwrite = true;
    }
    if (const std::string v = opts.Get("thumbsharpness"); !v.empty()) {
      // Text that is not a number gives sharpness 0 and quality 80.
      thumbs->SetImageSharpness(OptionInteger(v).value_or(0));
      thumbs->Overwrite = true;
    }
    if (const std::string v = opts.Get("thumbquality"); !v.empty()) {
      thumbs->SetJpgQuality(OptionInteger(v).value_or(80));
      thumbs->Overwrite = true;
    }
    if (const std::string v = opts.Get("thumboverwrite"); !v.empty()) {
      // Read after the forcing steps, so an explicit thumboverwrite has the last word; the current
      // value is passed as TextToBool's second argument.
      thumbs->Overwrite = TextToBool(v, thumbs->Overwrite);
      result.ThumbOverwriteGiven = true;
    }
  } else if (!opts.Get("thumboverwrite").empty()) {
    // Recorded even without a converter.
    result.ThumbOverwriteGiven = true;
  }

  // Processed pictures.
  if (TJwImageConv* images = build.ImageConverter) {
    // The old settings are taken before any key applies, to detect a real change below; Overwrite
    // is not part of the comparison.
    const std::string old_prefix = images->SubName;
    const int old_width = images->MaxWidth, old_height = images->MaxHeight;
    const int old_sharpness = images->ImageSharpness(), old_quality = images->JpgQuality();
    if (const std::string v = opts.Get("imageprefix"); !v.empty()) images->SubName = v;
    if (const std::string size = opts.Get("imagemaxsize"); !size.empty()) {
      std::tie(images->MaxWidth, images->MaxHeight) = ParseMaxSize(size, 600);
      images->Overwrite = true;
    }
    if (const std::string v = opts.Get("imagesharpness"); !v.empty()) {
      images->SetImageSharpness(OptionInteger(v).value_or(0));
      images->Overwrite = true;
      build.QualityOrSharpnessSet = true;
    }
    if (const std::string v = opts.Get("imagequality"); !v.empty()) {
      images->SetJpgQuality(OptionInteger(v).value_or(80));
      images->Overwrite = true;
      build.QualityOrSharpnessSet = true;
    }
    if (const std::string v = opts.Get("imageoverwrite"); !v.empty()) {
      images->Overwrite = TextToBool(v, images->Overwrite);
    }
    if (images->SubName != old_prefix || images->MaxWidth != old_width ||
        images->MaxHeight != old_height || images->ImageSharpness() != old_sharpness ||
        images->JpgQuality() != old_quality) {
      build.ImageConverterChanged = true;
    }
  } else if (!opts.Get("imagesharpness").empty() || !opts.Get("imagequality").empty()) {
    // Set even without a converter, matching the converter case.
    build.QualityOrSharpnessSet = true;
  }

  // Responsive pictures (widths and WebP copies, double-size thumbnails).
  if (const std::string v = opts.Get("responsiveimages"); !v.empty()) result.ResponsiveImages = v;

  // Iteration and contents page.
  if (const std::string v = opts.Get("iterategrid"); !v.empty())
    result.IterateGrid = TextToBool(v, false);
  if (const std::string v = opts.Get("iscontentspage"); !v.empty()) {
    result.IsContentsPage = TextToBool(v, true);
  }

  // Output name.
  if (std::string value = opts.Get("outputname"); !value.empty()) {
    // In the main build, when the output dir is set, the folder part is dropped: at pick time it
    // was moved into edtOutputDir. Sub-builds keep it.
    if (!input.SubBuild && value.find('/') != std::string::npos && !window.edtOutputDir.empty()) {
      value = NamePart(value);
    }
    size_t image_pos = std::string::npos;
    if (ContainsNoCase(value, "{albumname}")) {
      // "{albumname}" anywhere replaces the whole value with the window's output name, lower-cased
      // with that option.
      value = window.cbxLowercaseURLs ? FoldCase(window.edtOutputName) : window.edtOutputName;
    } else {
      const std::ptrdiff_t w = BmSearch("{imagename}", value, 1, true, false);
      // BmSearch's 1-based position becomes a 0-based offset.
      if (w > 0) image_pos = static_cast<size_t>(w - 1);
    }
    if (image_pos == std::string::npos) {
      if (!value.empty()) {
        result.OutputName = ResolveSettingsPath(value, input.OutputFolder, input.PageExt, false);
      }
    } else {
      // 11 is the length of "{imagename}".
      value.erase(image_pos, 11);
      // A null picture list yields no page names.
      static const std::vector<TPictureItem> kNoPictures;
      build.TemplatePageNames =
          BuildPageNames(value, image_pos, input.Pictures ? *input.Pictures : kNoPictures,
                         input.OutputFolder, input.PageExt, window.cbxLowercaseURLs);
      // The first template of the build that names pages after pictures
      // makes the album's picture pages.
      if (!build.PageNames) build.PageNames = build.TemplatePageNames;
      if (!build.TemplatePageNames->empty()) {
        result.OutputName = build.TemplatePageNames->front();
        // Each picture gets its own page, so one picture per page; with no included pictures,
        // OutputName stays empty and falls back below.
        window.edtMaxImages = "1";
      }
    }
    if (result.OutputName.empty()) {
      result.OutputName = NamePart(input.TemplatePath);
      // Falls back to the template file's name without a leading "_": "_index.html" becomes
      // "index.html".
      if (!result.OutputName.empty() && result.OutputName[0] == '_') result.OutputName.erase(0, 1);
    }
    // Without an outputname key, the default true and an empty OutputName stay.
    result.NoOutputName = result.OutputName.empty();
  }
  return result;
}

}  // namespace pictavo
