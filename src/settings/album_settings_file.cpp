/*
 * Album settings files are INI text read and written through TIniData: keys of section "Settings"
 * map to TAlbumSettings fields, and section "IgnoreImages" holds a counted list. Reading starts
 * from given defaults, so missing or malformed keys keep them. Writing first parses any existing
 * file, so keys this code does not know survive the rewrite. Multi-line text values are flattened
 * to "^P" markers on save and expanded on load. ResolveSettingsPath picks a file name, numbering
 * "%d"-style patterns until a name is free, and a sibling ".fls" file holds a picture list.
 */
#include "settings/album_settings_file.h"

#include <cerrno>
#include <cstdlib>

#include "platform/case_fold.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/text_lines.h"
#include "settings/ram_ini_file.h"

namespace pictavo {

namespace {

const char kSettings[] = "Settings";
const char kIgnore[] = "IgnoreImages";

std::string WithExt(const std::string& name, const std::string& ext) {
  return name + "." + ext;
}

// True when name has no extension, or when add_ext is set and its extension differs from ext
// ignoring case; e.g. "a.txt" with ext "ini" needs one only when add_ext is set.
bool NeedsExt(const std::string& name, const std::string& ext, bool add_ext) {
  std::string e = FileExt(name);
  return e.empty() || (add_ext && !EqualsNoCase(e, ext));
}

}  // namespace

// Expands printf-like integer conversions: "%%" gives "%", "%[0][width][.precision]d" (or "D")
// gives n, and other text is copied. A "%" without a valid conversion, including a trailing one,
// gives nullopt, and whether it fails depends only on pattern, never on n. E.g. "pic%03d" with 7
// gives "pic007", and "%5.3d" with -4 gives " -004".
std::optional<std::string> FormatNumberPattern(const std::string& pattern, int n) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    ++i;
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      continue;
    }
    // Optional width, optional "." and precision, then "d".
    size_t width = 0, precision = 0;
    // A leading '0' asks for zero padding up to width, but only when no precision is given; with a
    // precision the width is padded with spaces.
    bool zero = false;
    if (i < pattern.size() && pattern[i] == '0') zero = true;
    // Width and precision stop growing once they reach 100, so a fourth digit is left unread where
    // 'd' is expected and the pattern is refused, e.g. "%1000d".
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 100)
      width = width * 10 + static_cast<size_t>(pattern[i++] - '0');
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && precision < 100)
        precision = precision * 10 + static_cast<size_t>(pattern[i++] - '0');
    }
    if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'D')) return std::nullopt;
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Precision counts digits without the sign, so the minus is added after zero-filling.
    if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
    if (n < 0) digits.insert(0, "-");
    if (digits.size() < width)
      digits.insert(0, width - digits.size(), zero && precision == 0 ? '0' : ' ');
    out += digits;
  }
  return out;
}

// Relative names are resolved against folder when one is given. A name with a number pattern is
// tried for n = 1, 2, ... and the first path that does not exist is returned; a name without one
// gets ext when it has no extension.
std::string ResolveSettingsPath(const std::string& name, const std::string& folder,
                                const std::string& ext, bool add_ext) {
  std::string prefix, base = name;
  if (!folder.empty() && !IsAbsolutePath(name)) {
    std::string joined = AbsolutePath(name, folder);
    prefix = FolderPart(joined);
    base = NamePart(joined);
  }
  if (base.find('%') != std::string::npos) {
    // Formatting with 0 only validates the pattern: an invalid one returns name untouched, and a
    // valid one guarantees the dereferences in the loop succeed.
    auto zero = FormatNumberPattern(base, 0);
    if (!zero) return name;
    // Whether to append ext is decided once from the zero-numbered name, so every candidate is
    // treated alike.
    bool needs_ext = NeedsExt(*zero, ext, add_ext);
    std::string previous;
    for (int n = 1; n < 1000000; ++n) {
      std::string candidate = *FormatNumberPattern(base, n);
      if (needs_ext) candidate = WithExt(candidate, ext);
      candidate = prefix + candidate;
      // A pattern with only "%%" escapes yields the same candidate for every n; comparing with the
      // previous one stops there instead of probing a million names.
      if (candidate == previous || !FileExists(candidate)) return candidate;
      previous = candidate;
    }
    // Reached only when every numbered name up to 999999 exists; the last one tried is returned.
    return previous;
  }
  if (FileExt(base).empty()) base = WithExt(base, ext);
  std::string result = prefix + base;
  // With add_ext, "album.txt" for ext "ini" becomes "album.txt.ini" unless "album.txt" already
  // exists, in which case the existing name is kept.
  if (add_ext && !EqualsNoCase(FileExt(result), ext) && !FileExists(result))
    result = WithExt(result, ext);
  return result;
}

// CR, LF and CRLF each become a single "^P", so a value fits on one INI line; e.g. "a\r\nb\nc"
// gives "a^Pb^Pc".
std::string EncodeSettingValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += "^P";
    } else {
      out += c;
    }
  }
  return out;
}

// Both "^P" and "^p" become CRLF, so a lone LF saved earlier comes back as CRLF, and literal "^P"
// text in a value also becomes a line break.
std::string DecodeSettingValue(const std::string& value) {
  std::string out = ReplaceAll(value, "^P", "\r\n");
  return ReplaceAll(out, "^p", "\r\n");
}

// Copies d and overrides each field whose key is present in section "Settings"; quotes around
// values are dropped before parsing.
TAlbumSettings AlbumSettingsFromIni(const TIniData& ini, const TAlbumSettings& d) {
  TAlbumSettings s = d;
  auto text = [&](const char* key, std::string& field) {
    if (auto v = ini.Value(kSettings, key)) field = DecodeSettingValue(DropQuotes(*v));
  };
  // Accepts only a whole-string decimal in INT32_MIN..UINT32_MAX; empty, partly numeric or
  // out-of-range text leaves the field as it was. field may be any integer type, hence the cast to
  // its own type.
  auto integer = [&](const char* key, auto& field) {
    auto v = ini.Value(kSettings, key);
    if (!v) return;
    std::string t = DropQuotes(*v);
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || errno || *end || n < INT32_MIN || n > UINT32_MAX) return;
    field = static_cast<std::remove_reference_t<decltype(field)>>(n);
  };
  // Goes through integer, so any nonzero number is true and non-numeric text keeps the current
  // value.
  auto boolean = [&](const char* key, bool& field) {
    int n = field ? 1 : 0;
    integer(key, n);
    field = n != 0;
  };
  boolean("PickManual", s.PickManual);
  text("PictureFilter", s.PictureFilter);
  text("ExclusionFilters", s.ExclusionFilters);
  boolean("IncludeSubFolders", s.IncludeSubFolders);
  text("PictureFolder", s.PictureFolder);
  text("SortColumn", s.SortColumn);
  boolean("CustomOrder", s.CustomOrder);
  text("Template", s.Template);
  text("OutputName", s.OutputName);
  text("OutputDir", s.OutputDir);
  text("CharSet", s.CharSet);
  text("BackgroundImage", s.BackgroundImage);
  integer("BackgroundColor", s.BackgroundColor);
  integer("TextColor", s.TextColor);
  integer("LinkColor", s.LinkColor);
  integer("VLinkColor", s.VLinkColor);
  text("PageTitle", s.PageTitle);
  text("PageDescription", s.PageDescription);
  text("PageKeywords", s.PageKeywords);
  text("BaseUrl", s.BaseUrl);
  // MaxImages is read as text, so it is unquoted and decoded; a present but invalid value
  // (non-numeric, negative or too large) sets 0 instead of keeping the default, while an empty or
  // absent one keeps it.
  std::string max_images;
  text("MaxImages", max_images);
  {
    char* end = nullptr;
    long n = std::strtol(max_images.c_str(), &end, 10);
    if (!max_images.empty())
      s.MaxImages = *end == '\0' && n >= 0 && n < INT32_MAX ? static_cast<int>(n) : 0;
  }
  // The list is replaced only when the section exists; Ignore_1..Ignore_N are read for N from
  // IgnoreCount, missing keys are skipped, and a non-numeric count gives an empty list. Entries
  // are taken verbatim, without unquoting or decoding.
  if (ini.HasSection(kIgnore)) {
    s.IgnoreImages.clear();
    auto count = ini.Value(kIgnore, "IgnoreCount");
    long n = count ? std::strtol(count->c_str(), nullptr, 10) : 0;
    for (long i = 1; i <= n && i <= 1000000; ++i)
      if (auto v = ini.Value(kIgnore, "Ignore_" + std::to_string(i))) s.IgnoreImages.push_back(*v);
  }
  return s;
}

// Writes every field into section "Settings" of ini, leaving its other keys and sections as they
// are; values pass through EncodeSettingValue and booleans become "1" or "0".
void AlbumSettingsToIni(const TAlbumSettings& s, TIniData& ini) {
  auto put = [&](const char* key, const std::string& value) {
    ini.SetValue(kSettings, key, EncodeSettingValue(value));
  };
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  put("Version", "2");
  put("PickManual", flag(s.PickManual));
  put("PictureFilter", s.PictureFilter);
  put("ExclusionFilters", s.ExclusionFilters);
  // Subfolders are stored as off whenever pictures are picked manually.
  put("IncludeSubFolders", flag(s.IncludeSubFolders && !s.PickManual));
  put("PictureFolder", s.PictureFolder);
  put("SortColumn", s.SortColumn);
  put("CustomOrder", flag(s.CustomOrder));
  put("Template", s.Template);
  put("OutputName", s.OutputName);
  put("OutputDir", s.OutputDir);
  put("CharSet", s.CharSet);
  put("BackgroundImage", s.BackgroundImage);
  put("BackgroundColor", std::to_string(s.BackgroundColor));
  put("TextColor", std::to_string(s.TextColor));
  put("LinkColor", std::to_string(s.LinkColor));
  put("VLinkColor", std::to_string(s.VLinkColor));
  put("PageTitle", s.PageTitle);
  put("PageDescription", s.PageDescription);
  put("PageKeywords", s.PageKeywords);
  put("BaseUrl", s.BaseUrl);
  put("MaxImages", std::to_string(s.MaxImages));
  // Erasing first means no Ignore_N keys beyond the new count remain from a longer earlier list.
  ini.EraseSection(kIgnore);
  ini.SetValue(kIgnore, "IgnoreCount", std::to_string(s.IgnoreImages.size()));
  for (size_t i = 0; i < s.IgnoreImages.size(); ++i)
    ini.SetValue(kIgnore, "Ignore_" + std::to_string(i + 1), s.IgnoreImages[i]);
}

// A missing or unreadable file yields an empty ini, so ReadAlbumSettingsFile then returns the
// defaults unchanged.
TIniData ReadAlbumSettingsIni(const std::string& path) {
  TIniData ini;
  if (auto bytes = TryReadFileBytes(path)) ini.Parse(DecodeLegacyText(*bytes));
  return ini;
}

TAlbumSettings ReadAlbumSettingsFile(const std::string& path, const TAlbumSettings& defaults) {
  return AlbumSettingsFromIni(ReadAlbumSettingsIni(path), defaults);
}

// Merges settings into the existing file's keys and writes the result atomically with mode 0644. A
// path that exists but is not a regular file, or a file that cannot be read or is read-only, is
// refused; each EPictavo from these steps is rethrown as one message naming the path.
void WriteAlbumSettingsFile(const std::string& path, const TAlbumSettings& settings) {
  try {
    TIniData ini;
    std::optional<TFileStat> st = StatPath(path);
    if (st && !st->is_regular) throw EPictavo("not a regular file");
    if (FileExists(path)) {
      // A file that cannot be read is not replaced: its other keys would be lost.
      auto bytes = TryReadFileBytes(path);
      if (!bytes || IsReadOnly(path)) throw EPictavo("not writable");
      ini.Parse(DecodeLegacyText(*bytes));
    }
    AlbumSettingsToIni(settings, ini);
    WriteFileAtomic(path, ini.Serialize(), 0644);
  } catch (const EPictavo&) {
    throw EPictavo("Unable to write to " + path);
  }
}

// The picture list sits beside the settings file with extension "fls".
std::string PictureListFileName(const std::string& settings_path) {
  return ChangeFileExt(settings_path, "fls");
}

std::optional<std::vector<std::string>> ReadPictureListFile(const std::string& path) {
  auto bytes = TryReadFileBytes(path);
  if (!bytes) return std::nullopt;
  // nullopt for an unreadable file lets callers tell it apart from an empty list.
  return SplitLines(DecodeLegacyText(*bytes));
}

// A null lines pointer removes any existing list file; otherwise the lines are joined with CRLF
// and written atomically.
void WritePictureListFile(const std::string& path, const std::vector<std::string>* lines) {
  if (!lines) {
    if (FileExists(path)) DeleteFile(path);
    return;
  }
  WriteFileAtomic(path, JoinLinesCrLf(*lines), 0644);
}

}  // namespace pictavo
