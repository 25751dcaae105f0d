/*
 * Builds the plain texts the thumbnail window shows or copies: size details and a caption, an HTML
 * image tag, the check for characters typed into the prefix box, a rotation snapped to quarter
 * turns, and a properties text read from the file system. The functions share no state, and each
 * one can be called on its own. The number format is only used for values of 10000 and more,
 * through Number.
 */
#include "app/thumbnail_texts.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "template/url_path.h"

namespace pictavo {
namespace {

// Values below 10000 keep their plain digits, so 9999 stays "9999", while 12345 goes through
// FormatInteger and gets the separator.
std::string Number(int64_t value, const TNumberFormat& format) {
  return value >= 10000 ? FormatInteger(value, format) : std::to_string(value);
}

// Builds an ls-style text from the nine low mode bits. Shifts 6, 3 and 0 pick the owner, group and
// other triplets. Within each triplet, read is the bit at shift+2, write at shift+1 and execute at
// shift. For example, a folder with mode 0755 gives "drwxr-xr-x". Set-id and sticky bits are not
// shown.
std::string Permissions(mode_t mode, bool is_dir) {
  std::string text = is_dir ? "d" : "-";
  const char letters[] = "rwx";
  for (int shift = 6; shift >= 0; shift -= 3) {
    for (int bit = 0; bit < 3; ++bit) {
      text += (mode >> (shift + 2 - bit)) & 1 ? letters[bit] : '-';
    }
  }
  return text;
}

}  // namespace

std::string ThumbnailDetails(int width, int height, int64_t bytes, const TNumberFormat& format) {
  std::string text = Number(width, format) + " x " + Number(height, format) + " pixels";
  // Above 99999 the count is shown in whole kilobytes, truncated, so 150000 bytes give "146 KB". A
  // negative count adds nothing, and the text then ends at "pixels".
  if (bytes > 99999) {
    text += ";  " + Number(bytes / 1024, format) + " KB";
  } else if (bytes >= 0) {
    text += ";  " + Number(bytes, format) + " Bytes";
  }
  return text;
}

std::string ThumbnailCaption(const std::string& title_base, const std::string& name,
                             const std::string& details) {
  if (name.empty()) return title_base;
  if (details.empty()) return title_base + " - " + name;
  return title_base + " - " + name + "  (" + details + ")";
}

std::string ImageTagText(const std::string& file_name, int width, int height) {
  return "<img src=\"" + PathToUrl(NamePart(file_name)) + "\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" border=\"0\" alt=\"\">";
}

bool PrefixCharAccepted(const std::string& current_text, char typed) {
  // A second '*' is refused once the text already holds one.
  if (typed == '?') return true;
  if (typed == '*') return current_text.find('*') == std::string::npos;
  // strchr finds the string's terminating NUL when typed is '\0', so the explicit test is what
  // lets '\0' through.
  return std::strchr("\"/:<>\\|", typed) == nullptr || typed == '\0';
}

int NearestQuarterTurn(double degrees) {
  // nearbyint follows the current rounding mode. Under the default round-to-nearest-even, 0.5
  // gives 0 and 1.5 gives 2, so 45 -> 0, 135 -> 180 and -100 -> -90.
  return static_cast<int>(std::nearbyint(degrees / 90.0)) * 90;
}

std::string FilePropertiesText(const std::string& path, const TNumberFormat& format) {
  std::optional<TFileStat> st = StatPath(path);
  // A path that StatPath cannot read gives an empty text, and callers test for that.
  if (!st) return {};
  const std::string clean = ExcludeTrailingSlash(path);
  std::string text = "Name: " + NamePart(clean) + "\n";
  text += "Folder: " + ExcludeTrailingSlash(FolderPart(clean)) + "\n";
  if (st->is_dir) {
    text += "Type: Folder\n";
  } else {
    const std::string ext = FileExt(clean);
    text += "Type: " + (ext.empty() ? std::string("File") : ext + " file") + "\n";
    // Only files get a size line; folders skip it.
    text += "Size: " + FormatInteger(st->size, format) + " bytes\n";
  }
  std::tm local{};
  // The 32-byte buffer holds the 19 characters of "YYYY-MM-DD HH:MM:SS" plus the terminator.
  localtime_r(&st->mtime, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  text += std::string("Modified: ") + date + "\n";
  text +=
      "Permissions: " + Permissions(st->mode, st->is_dir) + (st->read_only ? " (read-only)" : "");
  return text;
}

}  // namespace pictavo
