#include "imaging/responsive_images.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>

#include "imaging/codecs/codec.h"
#include "imaging/exif.h"
#include "imaging/fit_image_size.h"
#include "imaging/image_conv.h"
#include "imaging/image_obj.h"
#include "imaging/product_manifest.h"
#include "imaging/resample.h"
#include "imaging/webp_codec.h"
#include "pictures/image_info.h"
#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace pictavo {

namespace {

std::string LowerWord(std::string_view text) {
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

// The widths of a list ("640, 1280 1920"): sorted, each once, within the
// limits; nullopt when the text holds anything but numbers and separators.
std::optional<std::vector<int>> ParseWidthList(std::string_view text) {
  std::vector<int> widths;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ',' || c == ' ' || c == '\t' || c == ';') {
      ++i;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (value < 1'000'000) value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (value >= kMinResponsiveWidth && value <= kMaxResponsiveWidth)
      widths.push_back(static_cast<int>(value));
  }
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  if (widths.size() > kMaxResponsiveWidths) widths.resize(kMaxResponsiveWidths);
  if (widths.empty()) return std::nullopt;
  return widths;
}

// One copy to make: its converter (limits set for it), file and size.
struct TVariantJob {
  TJwImageConv converter;
  std::string path;
  int width = 0, height = 0;
  bool webp = false;
  std::string settings;
  bool needed = false;
  bool made = false;
};

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool UpToDate(TProductManifests* products, const TVariantJob& job, const std::string& source) {
  if (products == nullptr) return FileExists(job.path);
  return products->IsUpToDate(job.path, source, job.settings);
}

}  // namespace

std::optional<TResponsiveOptions> ParseResponsiveOption(
    std::string_view value, const std::optional<TResponsiveOptions>& current) {
  const std::string word = LowerWord(value);
  if (word.empty()) return current;
  if (word == "yes" || word == "true" || word == "on" || word == "1")
    return current ? current : TResponsiveOptions{};
  if (word == "no" || word == "false" || word == "off" || word == "0") return std::nullopt;
  std::optional<std::vector<int>> widths = ParseWidthList(value);
  if (!widths) return current;
  TResponsiveOptions options = current.value_or(TResponsiveOptions{});
  options.widths = std::move(*widths);
  return options;
}

std::vector<int> VariantWidths(const std::vector<int>& widths, int source_width) {
  std::vector<int> result;
  if (source_width <= 0) return result;
  bool wider = false;
  for (int w : widths) {
    if (w <= 0) continue;
    if (w < source_width)
      result.push_back(w);
    else
      wider = true;
  }
  if (wider) result.push_back(source_width);
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

std::string VariantName(const std::string& display_name, int width, const std::string& ext) {
  std::string stem = NameWithoutExt(display_name);
  if (width <= 0) return stem + "@2x." + ext;
  return stem + "-" + std::to_string(width) + "." + ext;
}

std::string VariantSettings(const TJwImageConv& converter, const TResponsiveOptions& options,
                            int width, const std::string& ext) {
  std::string s = ProductSettings(converter) + " responsive 1 widths=";
  for (size_t i = 0; i < options.widths.size(); ++i) {
    if (i > 0) s += ',';
    s += std::to_string(options.widths[i]);
  }
  s += " webp=" + std::to_string(options.webp ? 1 : 0);
  s += " webpquality=" + std::to_string(options.webp_quality);
  s += " double=" + std::to_string(options.double_size ? 1 : 0);
  s += " own=" + std::to_string(width) + " ext=" + ext;
  return s;
}

TResponsiveSet MakeResponsiveSet(const std::string& source, const TDisplayCopy& display,
                                 const std::string& folder, const TJwImageConv& converter,
                                 const TResponsiveOptions& options, TProductManifests* products) {
  TResponsiveSet set;
  if (folder.empty() || display.path.empty() || !IsAbsolutePath(folder)) return set;
  const std::string display_name = NamePart(display.path);
  // The display copy must be one of this folder's files: copies are made
  // beside it and nowhere else.
  const std::optional<std::string> display_in_folder = ConfinedPath(folder, display_name);
  if (!display_in_folder || RealPathOf(*display_in_folder) != RealPathOf(display.path)) return set;
  const bool known_display = display.width > 0 && display.height > 0;
  // The display copy's own pixels serve every copy no wider than it, which
  // are all the widths (a thumbnail's double-size copy needs the source).
  const TRaster* base = options.double_size || !known_display ? nullptr : display.image;
  if (base != nullptr && (base->width != display.width || base->height != display.height))
    base = nullptr;

  // A larger picture that is the source only reduced serves a thumbnail's
  // double-size copy when the copy is smaller still (it then has the size
  // the source would give).
  const TRaster* stand_in = options.double_size ? display.source_image : nullptr;
  if (stand_in != nullptr) {
    int w = stand_in->width, h = stand_in->height;
    const bool reduces =
        !stand_in->empty() && converter.MaxWidth > 0 && converter.MaxHeight > 0 &&
        FitImageSize(w, h, scReduce, converter.MaxWidth * 2, converter.MaxHeight * 2) &&
        (w < stand_in->width || h < stand_in->height);
    if (!reduces) stand_in = nullptr;
  }
  const TRaster* pixels_at_hand = base != nullptr ? base : stand_in;

  std::optional<TFileStat> source_before = StatPath(source);
  if (!source_before) return set;
  std::optional<std::string> bytes;
  TImageFileType actual = ImageTypeFromExt(source);
  int shown_w = 0, shown_h = 0;
  if (pixels_at_hand != nullptr) {
    shown_w = pixels_at_hand->width;
    shown_h = pixels_at_hand->height;
  } else {
    std::string why;
    bytes = ReadRegularFile(source, kMaxPictureBytes, why);
    if (!bytes) return set;
    const std::span<const uint8_t> data = AsBytes(*bytes);
    const TImageFileType detected = DetectImageType(data);
    if (detected != iftUnknown) actual = detected;
    // Animations stay as they are; formats without a decoder have no copies.
    if (actual == iftGif || !CanDecode(actual)) return set;
    std::optional<TImageHeader> header = ReadImageHeader(data, actual);
    if (!header || header->width <= 0 || header->height <= 0) return set;
    shown_w = header->width;
    shown_h = header->height;
    const int orientation = actual == iftJpeg ? ReadJpegExifInfo(data).orientation : 1;
    if (orientation >= 5 && orientation <= 8) std::swap(shown_w, shown_h);
  }

  // Plan the copies.
  std::vector<TVariantJob> jobs;
  bool display_closes = false;
  auto add_job = [&](const TJwImageConv& conv, int width, const std::string& ext, bool webp) {
    std::optional<std::string> path = ConfinedPath(folder, VariantName(display_name, width, ext));
    if (!path) return;
    TVariantJob job{conv, *path};
    conv.OutputSize(shown_w, shown_h, job.width, job.height);
    if (job.width <= 0 || job.height <= 0) return;
    job.webp = webp;
    job.settings = VariantSettings(converter, options, width, ext);
    jobs.push_back(std::move(job));
  };
  if (options.double_size) {
    int single_w = 0, single_h = 0;
    converter.OutputSize(shown_w, shown_h, single_w, single_h);
    TJwImageConv conv = converter;
    conv.ResizeMode = scReduce;
    conv.MaxWidth = converter.MaxWidth > 0 ? converter.MaxWidth * 2 : 0;
    conv.MaxHeight = converter.MaxHeight > 0 ? converter.MaxHeight * 2 : 0;
    int double_w = 0, double_h = 0;
    conv.OutputSize(shown_w, shown_h, double_w, double_h);
    if (double_w > single_w) add_job(conv, 0, "jpg", false);
  } else {
    const int widest = known_display ? std::min(display.width, shown_w) : shown_w;
    for (int width : VariantWidths(options.widths, widest)) {
      TJwImageConv conv = converter;
      conv.ResizeMode = scReduce;
      conv.MaxWidth = width;
      conv.MaxHeight = 0;
      // The copy as wide as the display copy is the display copy, in both
      // lists: a browser that shows WebP shows JPEG as well, and a WebP twin
      // of the largest picture would cost more to make than all the others.
      if (known_display && width == display.width) {
        display_closes = true;
        continue;
      }
      add_job(conv, width, "jpg", false);
      if (options.webp) add_job(conv, width, "webp", true);
    }
  }

  // Make the ones that are not up to date, all from one decode (or from the
  // display copy's pixels).
  int target_w = 0, target_h = 0;
  bool any = false;
  for (TVariantJob& job : jobs) {
    job.needed = !UpToDate(products, job, source);
    if (job.needed) {
      any = true;
      target_w = std::max(target_w, job.width);
      target_h = std::max(target_h, job.height);
    }
  }
  if (any) {
    try {
      TRaster decoded;
      if (pixels_at_hand == nullptr) {
        TDecodeOptions decode;
        decode.file_name = source;
        decode.background = converter.Background;
        decode.max_pixels = converter.MaxPixels;
        decode.target_width = target_w;
        decode.target_height = target_h;
        decoded = LoadOrientedImage(AsBytes(*bytes), actual, decode);
        if (decoded.empty()) throw ECodec("empty picture");
      }
      const TResampleFilter filter =
          converter.EffectiveFilter(actual, static_cast<int64_t>(source_before->size));
      // A width's JPEG and WebP copies share one resampled picture.
      TRaster image;
      int image_max_w = -1, image_max_h = -1;
      for (TVariantJob& job : jobs) {
        if (!job.needed) continue;
        try {
          if (job.converter.MaxWidth != image_max_w || job.converter.MaxHeight != image_max_h) {
            image_max_w = image_max_h = -1;
            if (base != nullptr) {
              // The display copy went through the whole chain already: only
              // its size changes.
              if (job.width != base->width || job.height != base->height)
                image = Resample(*base, job.width, job.height, filter);
            } else {
              image = stand_in != nullptr ? *stand_in : decoded;
              job.converter.ProcessPicture(image, shown_w, shown_h, actual,
                                           static_cast<int64_t>(source_before->size));
            }
            image_max_w = job.converter.MaxWidth;
            image_max_h = job.converter.MaxHeight;
          }
          const bool whole_base =
              base != nullptr && job.width == base->width && job.height == base->height;
          const TRaster& pixels = whole_base ? *base : image;
          std::vector<uint8_t> out;
          if (job.webp) {
            out = EncodeWebp(pixels, options.webp_quality);
          } else {
            TEncodeOptions save;
            save.quality = converter.JpgQuality();
            out = EncodeImage(pixels, iftJpeg, save);
          }
          WriteGeneratedFile(
              job.path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
          job.width = pixels.width;
          job.height = pixels.height;
          job.made = true;
          if (products != nullptr) products->Record(job.path, source, source_before, job.settings);
        } catch (const std::exception&) {
          if (products != nullptr) products->Forget(job.path);
        }
      }
    } catch (const std::exception&) {
      // An unreadable picture has no copies; the page keeps its display copy.
    }
  }
  for (const TVariantJob& job : jobs) {
    if (job.needed && !job.made) continue;
    (job.webp ? set.webp : set.jpeg).push_back({job.path, job.width, job.height});
  }
  // The display copy closes the lists when the widths reach it (the WebP
  // list only when it has copies below it).
  if (display_closes) {
    const TImageVariant closing{display.path, display.width, display.height};
    set.jpeg.push_back(closing);
    if (!set.webp.empty()) set.webp.push_back(closing);
  }
  return set;
}

}  // namespace pictavo
