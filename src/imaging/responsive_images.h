#pragma once
// Responsive pictures: besides the display copy a page links to, copies of
// the picture in several widths (so a phone loads a small one and a large
// screen a sharp one) and WebP copies beside the JPEGs; for a thumbnail, one
// copy of twice its size for high-density screens. All copies of a picture
// are made from one decode of its source, named after the display copy
// ("beach.jpg" -> "beach-640.jpg", "beach-640.webp"; "tn_beach.jpg" ->
// "tn_beach@2x.jpg"), written only into the display copy's own folder, and
// recorded in its product manifest so that an unchanged picture is not made
// again.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

class TJwImageConv;
class TProductManifests;
struct TRaster;

inline constexpr int kDefaultWebpQuality = 80;
// Widths outside these are left out of a width list.
inline constexpr int kMinResponsiveWidth = 16;
inline constexpr int kMaxResponsiveWidth = 8192;
// At most this many widths are taken from a list.
inline constexpr size_t kMaxResponsiveWidths = 8;

struct TResponsiveOptions {
  std::vector<int> widths{640, 1280, 1920, 2560};  // ascending, each once
  bool webp = true;
  int webp_quality = kDefaultWebpQuality;
  // A thumbnail's copy: one of twice the converter's limits instead of the
  // widths (no WebP).
  bool double_size = false;
  bool operator==(const TResponsiveOptions&) const = default;
};

// The value of the "responsiveimages" album option: a yes/no word, or a list
// of widths (numbers separated by commas or blanks, e.g. "480, 960, 1440"),
// which also means yes. nullopt: off. An empty or unreadable value keeps
// `current` (nullopt when it was off).
std::optional<TResponsiveOptions> ParseResponsiveOption(
    std::string_view value, const std::optional<TResponsiveOptions>& current);

// One made copy.
struct TImageVariant {
  std::string path;
  int width = 0;
  int height = 0;
  bool operator==(const TImageVariant&) const = default;
};

// The copies of one picture, narrowest first; empty lists when none could be
// made (the pages then use the display copy alone). When the widths reach
// the display copy's, the display copy itself closes both lists.
struct TResponsiveSet {
  std::vector<TImageVariant> jpeg;
  std::vector<TImageVariant> webp;  // WebP copies (and the closing display copy)
};

// The widths made of a picture at most source_width pixels wide: the listed
// widths below it, and that width in place of the wider ones (never wider
// than the source, nor than the display copy: its size is the largest the
// album publishes).
std::vector<int> VariantWidths(const std::vector<int>& widths, int source_width);

// The display copy the copies stand beside. With its size known, no copy is
// wider than it, and the JPEG of its own width is the display copy itself
// (no second file); with its pixels at hand (while it is being made), the
// copies are made from them instead of decoding the source again.
struct TDisplayCopy {
  TDisplayCopy(std::string path_) : path(std::move(path_)) {}  // NOLINT: a path alone
  TDisplayCopy(std::string path_, int width_, int height_, const TRaster* image_ = nullptr)
      : path(std::move(path_)), width(width_), height(height_), image(image_) {}
  std::string path;
  int width = 0, height = 0;  // 0: not known
  const TRaster* image = nullptr;
  // For a thumbnail's double-size copy: the source as decoded and only
  // reduced (another output's picture), used instead of decoding the source
  // when it is still larger than the copy.
  const TRaster* source_image = nullptr;
};

// The file name of a copy of display_name: "beach.jpg", 640, "webp" ->
// "beach-640.webp"; width 0 gives the double-size name ("tn_beach@2x.jpg").
std::string VariantName(const std::string& display_name, int width, const std::string& ext);

// The settings that shape a copy (its converter's, the widths, the WebP
// quality and the copy's own width and format): copies made with other
// settings are made again.
std::string VariantSettings(const TJwImageConv& converter, const TResponsiveOptions& options,
                            int width, const std::string& ext);

// Makes (or keeps, when products says they are up to date) the copies of
// source for the display copy, which must lie in folder; every copy is
// written in folder. converter: the converter that made the display copy
// (its chain settings, quality and limits are used). Never throws: what
// cannot be made is left out (and reported through the converter).
TResponsiveSet MakeResponsiveSet(const std::string& source, const TDisplayCopy& display,
                                 const std::string& folder, const TJwImageConv& converter,
                                 const TResponsiveOptions& options, TProductManifests* products);

}  // namespace pictavo
