#include "imaging/image_conv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <thread>

#include "imaging/adjust.h"
#include "imaging/metadata_privacy.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/worker_pool.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"

namespace pictavo {
namespace {

using TBytes = std::span<const uint8_t>;

TBytes AsBytes(const std::string& s) {
  return TBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An element of the picture's symmetry group: an optional left-right mirror
// followed by a number of clockwise quarter turns.
struct TTurn {
  bool mirror = false;
  int quarters = 0;  // 0..3
};

TTurn Then(TTurn first, TTurn second) {
  // mirror^a turn^k mirror^b turn^m = mirror^(a+b) turn^(m + (b ? -k : k))
  int k = second.mirror ? -first.quarters : first.quarters;
  return {first.mirror != second.mirror, ((k + second.quarters) % 4 + 4) % 4};
}

// What makes a picture with that EXIF orientation stand upright.
TTurn OrientationTurn(int orientation) {
  switch (orientation) {
    case 2:
      return {true, 0};
    case 3:
      return {false, 2};
    case 4:
      return {true, 2};
    case 5:
      return {true, 3};
    case 6:
      return {false, 1};
    case 7:
      return {true, 1};
    case 8:
      return {false, 3};
    default:
      return {false, 0};
  }
}

TJpegTransform TurnTransform(TTurn turn) {
  if (!turn.mirror) {
    static const TJpegTransform kTurns[] = {TJpegTransform::None, TJpegTransform::Rotate90,
                                            TJpegTransform::Rotate180, TJpegTransform::Rotate270};
    return kTurns[turn.quarters];
  }
  static const TJpegTransform kMirrors[] = {
      TJpegTransform::FlipHorizontal, TJpegTransform::Transverse, TJpegTransform::FlipVertical,
      TJpegTransform::Transpose};
  return kMirrors[turn.quarters];
}

// The format the bytes really are (a PNG named ".jpg" is a PNG), else the
// type the name claims.
TImageFileType ActualType(TBytes bytes, TImageFileType claimed) {
  TImageFileType detected = DetectImageType(bytes);
  return detected != iftUnknown ? detected : claimed;
}

int JpegOrientation(TBytes bytes, TImageFileType actual) {
  return actual == iftJpeg ? ReadJpegExifInfo(bytes).orientation : 1;
}

double RoundToQuarter(double degrees) {
  return std::nearbyint(degrees / 90.0) * 90.0;
}

// What the chain does with a picture shown as w x h: the target size of the
// resampling, whether it enlarges, and the size the picture has when it is
// resampled (turned first when it is not enlarged). Every size stays within
// the converter's output limits.
struct TChainPlan {
  int base_w = 0, base_h = 0;  // the picture as resampled (after an early turn)
  int target_w = 0, target_h = 0;
  bool enlarged = false;
};

TChainPlan PlanChain(const TJwImageConv& conv, int w, int h) {
  TChainPlan plan;
  int tw = w, th = h;
  FitImageSize(tw, th, conv.ResizeMode, conv.MaxWidth, conv.MaxHeight);
  plan.enlarged = tw > w || th > h;
  const double rotate = conv.ImageRotate();
  if (!plan.enlarged && rotate != 0) {
    int rw, rh;
    RotatedSize(w, h, rotate, rw, rh);
    w = rw;
    h = rh;
    tw = w;
    th = h;
    FitImageSize(tw, th, conv.ResizeMode, conv.MaxWidth, conv.MaxHeight);
  }
  if (plan.enlarged && rotate != 0) {
    // The turn comes after the enlargement: the turned result must fit.
    int rw, rh;
    RotatedSize(tw, th, rotate, rw, rh);
    int cw = rw, ch = rh;
    if (ClampImageSize(cw, ch, conv.MaxOutputSide, conv.MaxOutputPixels)) {
      const double r = std::min(static_cast<double>(cw) / rw, static_cast<double>(ch) / rh);
      tw = std::max(1, static_cast<int>(std::floor(tw * r)));
      th = std::max(1, static_cast<int>(std::floor(th * r)));
    }
  } else {
    ClampImageSize(tw, th, conv.MaxOutputSide, conv.MaxOutputPixels);
  }
  plan.base_w = w;
  plan.base_h = h;
  plan.target_w = tw;
  plan.target_h = th;
  return plan;
}

// The size a picture of shown size w x h must at least be decoded at (in
// shown orientation) for the chain of conv: 0 x 0 for the full size. A JPEG
// decoder keeps the full size unless the target is a quarter or less, and
// decodes a picture over its limit at the reduced scale that still serves
// the target.
void ChainDecodeTarget(const TJwImageConv& conv, int w, int h, int& out_w, int& out_h) {
  out_w = out_h = 0;
  if (w <= 0 || h <= 0) return;
  TChainPlan plan = PlanChain(conv, w, h);
  double scale = std::max(static_cast<double>(plan.target_w) / plan.base_w,
                          static_cast<double>(plan.target_h) / plan.base_h);
  if (scale >= 1) return;  // the full size is needed
  out_w = std::max(1, static_cast<int>(std::ceil(w * scale)));
  out_h = std::max(1, static_cast<int>(std::ceil(h * scale)));
}

// The name with n put before its extension's dot.
std::string NumberedName(const std::string& path, int n) {
  std::string ext = FileExt(path);
  if (ext.empty()) return path + std::to_string(n);
  return path.substr(0, path.size() - ext.size() - 1) + std::to_string(n) + "." + ext;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Output formats that are written with the transparency of the picture.
bool KeepsAlpha(TImageFileType out_type) {
  return out_type == iftPng;
}

// The report of a picture that could not be decoded: "too large" with its
// size for one over the limits, else "file corrupted".
std::string DecodeFailure(const std::string& source, const ECodec& error) {
  if (const auto* big = dynamic_cast<const EPictureTooLarge*>(&error)) {
    std::string text = kFileTooLarge;
    text.replace(text.find("%d"), 2, std::to_string(big->width));
    text.replace(text.find("%d"), 2, std::to_string(big->height));
    return source + text;
  }
  return source + kFileCorrupted;
}

// Depth to write: grey or black and white only when the source had it and
// the processed picture still is.
void ChooseDepth(const TRaster& image, int source_bits, int source_samples,
                 TEncodeOptions& options) {
  options.bits_per_sample = 8;
  options.samples_per_pixel = 3;
  if (source_samples != 1) return;
  bool grey = true, bilevel = true;
  const uint8_t* p = image.pixels.data();
  size_t n = image.pixels.size();
  for (size_t i = 0; i + 2 < n && grey; i += 3) {
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) grey = false;
    if (p[i] != 0 && p[i] != 255) bilevel = false;
  }
  if (!grey) return;
  options.samples_per_pixel = 1;
  if (source_bits == 1 && bilevel) options.bits_per_sample = 1;
}

bool IsIccMarker(const TJpegMarker& m) {
  return m.code == 0xE2 && m.data.size() >= 12 &&
         std::memcmp(m.data.data(), "ICC_PROFILE\0", 12) == 0;
}

// The source's extra markers, kept or dropped by the EXIF policy; a kept EXIF
// block says orientation 1 when the pixels were turned upright. The decoded
// pixels are sRGB, so the source's colour profile never comes along; without
// keep_location the location data and serial numbers stay behind.
std::vector<TJpegMarker> KeptMarkers(TBytes bytes, bool keep, int orientation, bool keep_location) {
  if (!keep) return {};
  std::vector<TJpegMarker> kept;
  for (TJpegMarker& m : ReadJpegMarkers(bytes)) {
    if (IsIccMarker(m)) continue;
    if (!keep_location && !StripMarkerLocation(m)) continue;
    bool exif =
        m.code == 0xE1 && m.data.size() >= 6 && std::memcmp(m.data.data(), "Exif\0\0", 6) == 0;
    if (exif && orientation != 1 && !SetExifOrientation(m.data, 1)) continue;  // unfixable
    kept.push_back(std::move(m));
  }
  return kept;
}

// JPEG bytes as published: without location data unless it is kept.
std::vector<uint8_t> PublishedJpeg(std::vector<uint8_t> jpeg, bool keep_location,
                                   const std::string& source) {
  if (keep_location) return jpeg;
  std::optional<std::vector<uint8_t>> clean = StripJpegLocation(jpeg);
  if (!clean) throw ECodec(source + ": JPEG: damaged marker segments");
  return std::move(*clean);
}

bool KeepExif(TSaveExif policy, const TRaster& result) {
  if (policy == seTrue) return true;
  if (policy == seFalse) return false;
  return std::max(result.width, result.height) > kExifThumbnailMaxSide;
}

}  // namespace

TRaster LoadOrientedImage(TBytes bytes, TImageFileType type, const TDecodeOptions& options,
                          TImageHeader* header, int* orientation) {
  TImageFileType actual = ActualType(bytes, type);
  int orient = JpegOrientation(bytes, actual);
  TDecodeOptions opts = options;
  if (orient >= 5 && orient <= 8) std::swap(opts.target_width, opts.target_height);
  TRaster raster = DecodeImage(bytes, type, opts, header);
  ApplyOrientation(raster, orient);
  if (orientation) *orientation = orient;
  return raster;
}

// ---- properties

void TJwImageConv::SetDestFolder(const std::string& folder) {
  dest_folder_ = folder;
  resolved_dest_folder_ = IsAbsolutePath(folder) ? folder : std::string();
}

void TJwImageConv::SetJpgQuality(int quality) {
  if (quality >= 1 && quality <= 100) jpg_quality_ = quality;
}
void TJwImageConv::SetImageBrightness(int value) {
  if (value >= -100 && value <= 100) brightness_ = value;
}
void TJwImageConv::SetImageContrast(int value) {
  if (value >= -100 && value <= 100) contrast_ = value;
}
void TJwImageConv::SetImageSharpness(int value) {
  if (value >= -100 && value <= 100) sharpness_ = value;
}
void TJwImageConv::SetImageRotate(double degrees) {
  if (degrees >= -360 && degrees <= 360) rotate_ = degrees;
}

TNamingOptions TJwImageConv::NamingOptions() const {
  TNamingOptions o;
  o.output_format = OutputFormat;
  o.add_sub_name = AddSubName;
  o.sub_name = SubName;
  o.dest_folder = dest_folder_;
  o.resolved_dest_folder = resolved_dest_folder_;
  o.lowercase_name = LowercaseName;
  o.date_format = DateFormat;
  o.names = DestinationNames;
  return o;
}

std::string TJwImageConv::DestinationName(const std::string& source, int number,
                                          bool with_folder) const {
  return pictavo::DestinationName(NamingOptions(), source, number, with_folder);
}

std::string TJwImageConv::ExpandFields(const std::string& text, bool for_file_name,
                                       const std::string& source, const TExifInfo* exif) const {
  TFieldSource fields;
  fields.file_name = source;
  fields.date_format = DateFormat;
  fields.exif = exif;
  return pictavo::ExpandFields(text, for_file_name, fields);
}

TResampleFilter TJwImageConv::EffectiveFilter(TImageFileType source_type,
                                              int64_t source_file_size) const {
  return EffectiveResampleFilter(SmartResample || JpgLossless, ImageResampleFilter,
                                 source_type == iftJpeg, source_file_size, rotate_);
}

bool TJwImageConv::OnlyReduces(TImageFileType source_type, int64_t source_file_size) const {
  // The smart choice of filter sharpens what a softer filter reduced.
  const bool smart_sharpening =
      (SmartResample || JpgLossless) &&
      EffectiveFilter(source_type, source_file_size) != TResampleFilter::Lanczos3;
  return brightness_ == 0 && contrast_ == 0 && rotate_ == 0 && sharpness_ == 0 && !smart_sharpening;
}

void TJwImageConv::Notice(const std::string& text) {
  if (text.empty() || text == last_notice_) return;
  last_notice_ = text;
  if (OnNotice) {
    OnNotice(text);
  } else if (ui) {
    ui->ShowStatus(text);
  }
}

void TJwImageConv::Report(const std::string& message) {
  if (OnError) {
    bool stop = false;
    OnError(message, stop);
    if (stop) stop_requested_ = true;
  } else if (ui) {
    ui->ShowError(message);
  }
}

// ---- the processing chain

void TJwImageConv::ProcessPicture(TRaster& image, int full_width, int full_height,
                                  TImageFileType source_type, int64_t source_file_size,
                                  TWorkerPool* pool) const {
  if (image.empty()) return;
  int w = full_width > 0 ? full_width : image.width;
  int h = full_height > 0 ? full_height : image.height;
  TChainPlan plan = PlanChain(*this, w, h);
  const size_t count = static_cast<size_t>(image.width) * image.height;
  const bool with_alpha = image.alpha.size() == count;

  if (brightness_ != 0) AdjustBrightness(image, brightness_);
  if (contrast_ != 0) AdjustContrast(image, contrast_);

  // A picture that keeps its transparency is turned and resampled with its
  // colours premultiplied by their alpha (so transparent pixels lend no
  // colour to their neighbours), its alpha alongside as a grey picture.
  TRaster alpha;
  if (with_alpha) {
    alpha = TRaster(image.width, image.height);
    for (size_t i = 0; i < count; ++i) {
      const int a = image.alpha[i];
      uint8_t* c = &image.pixels[i * 3];
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>((c[k] * a + 127) / 255);
      std::memset(&alpha.pixels[i * 3], a, 3);
    }
    image.alpha.clear();
  }
  // Areas a turn uncovers are the opaque background.
  auto turn = [&](TRaster& r, bool is_alpha) {
    r = Rotate(r, rotate_, is_alpha ? TRgb{255, 255, 255} : Background, pool);
  };
  TResampleFilter filter = EffectiveFilter(source_type, source_file_size);
  auto resample = [&](TRaster& r) {
    if (plan.target_w != r.width || plan.target_h != r.height) {
      r = Resample(r, plan.target_w, plan.target_h, filter, pool);
    }
  };

  if (!plan.enlarged && rotate_ != 0) {
    turn(image, false);
    if (with_alpha) turn(alpha, true);
  }
  bool reduced = !plan.enlarged && (plan.target_w < plan.base_w || plan.target_h < plan.base_h);
  resample(image);
  if (with_alpha) resample(alpha);
  if (plan.enlarged && rotate_ != 0) {
    turn(image, false);
    if (with_alpha) turn(alpha, true);
  }

  if (sharpness_ != 0) {
    Sharpen(image, sharpness_, pool);
  } else if (reduced && (SmartResample || JpgLossless) && filter != TResampleFilter::Lanczos3) {
    Sharpen(image, 20, pool);
  }

  if (with_alpha) {
    const size_t n = static_cast<size_t>(image.width) * image.height;
    image.alpha.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const int a = alpha.pixels[i * 3];
      image.alpha[i] = static_cast<uint8_t>(a);
      uint8_t* c = &image.pixels[i * 3];
      for (int k = 0; k < 3; ++k) {
        c[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c[k] * 255 + a / 2) / a));
      }
    }
  }
}

void ComposeKeptAlpha(TRaster& image, TRgb background) {
  const size_t count = static_cast<size_t>(image.width) * image.height;
  if (image.alpha.size() != count) {
    image.alpha.clear();
    return;
  }
  const uint8_t bg[3] = {background.r, background.g, background.b};
  for (size_t i = 0; i < count; ++i) {
    const int a = image.alpha[i];
    uint8_t* c = &image.pixels[i * 3];
    for (int k = 0; k < 3; ++k) {
      c[k] = static_cast<uint8_t>((c[k] * a + bg[k] * (255 - a) + 127) / 255);
    }
  }
  image.alpha.clear();
}

void TJwImageConv::OutputSize(int width, int height, int& out_width, int& out_height) const {
  TChainPlan plan = PlanChain(*this, width, height);
  out_width = plan.target_w;
  out_height = plan.target_h;
  if (plan.enlarged && rotate_ != 0)
    RotatedSize(plan.target_w, plan.target_h, rotate_, out_width, out_height);
}

std::string TJwImageConv::SizeLimitNotice() const {
  if (ResizeMode == scNone) return {};
  const bool over_side = MaxWidth > MaxOutputSide || MaxHeight > MaxOutputSide;
  const bool over_pixels =
      MaxWidth > 0 && MaxHeight > 0 && static_cast<int64_t>(MaxWidth) * MaxHeight > MaxOutputPixels;
  if (!over_side && !over_pixels) return {};
  return fmt::format(
      "Picture size {} x {} is over the limit of {} pixels a side and {} megapixels; pictures "
      "are made smaller",
      MaxWidth, MaxHeight, MaxOutputSide, MaxOutputPixels / 1'000'000);
}

// ---- conversion

std::string TJwImageConv::ConvertLossless(const std::string& source, const std::string& dest,
                                          TBytes bytes, std::vector<std::string>* produced) {
  rotate_ = RoundToQuarter(rotate_);
  int quarters = ((static_cast<int>(rotate_) / 90) % 4 + 4) % 4;
  int orientation = JpegOrientation(bytes, ActualType(bytes, iftJpeg));
  TTurn turn = Then(OrientationTurn(orientation), TTurn{false, quarters});
  std::vector<uint8_t> out;
  if (!turn.mirror && turn.quarters == 0) {
    if (orientation == 1) {
      // Nothing to turn: a copy of the source.
      if (EqualsNoCase(dest, source)) return dest;
      // A copy made before (perhaps with its location data) is replaced by a
      // clean one.
      if (FileExists(dest) && KeepLocation) return dest;
      if (KeepLocation) {
        CopyFileAtomic(source, dest, 0644);  // a picture the album shows
      } else {
        WriteFileAtomic(dest, AsText(PublishedJpeg({bytes.begin(), bytes.end()}, false, source)));
      }
      if (produced) produced->push_back(dest);
      return dest;
    }
    out.assign(bytes.begin(), bytes.end());
  } else {
    out = TransformJpeg(bytes, TurnTransform(turn), source);
  }
  if (orientation != 1) SetJpegExifOrientation(out, 1);
  out = PublishedJpeg(std::move(out), KeepLocation, source);
  WriteFileAtomic(dest, AsText(out));
  if (produced) produced->push_back(dest);
  return dest;
}

namespace {

// Reads the source, decodes it once at the reduced JPEG scale that serves the
// largest output, and runs each converter's chain and encoder. Touches no
// converter state and writes no file, so it may run on any thread.
// The picture conv makes of `source` when source must stay as it is for a
// further output. A chain that starts by resampling (no brightness,
// contrast, transparency or turn before it) reads the source where it lies;
// the rest of the chain then finds the picture at its target size and
// leaves out the resampling, so the result is the one of a copy processed
// as a whole, without the copy of the full picture.
TRaster ProcessedCopy(const TJwImageConv& conv, const TRaster& source, int full_width,
                      int full_height, TImageFileType type, int64_t file_size, TWorkerPool* pool) {
  const int w = full_width > 0 ? full_width : source.width;
  const int h = full_height > 0 ? full_height : source.height;
  const TChainPlan plan = PlanChain(conv, w, h);
  const bool resamples_first = conv.ImageBrightness() == 0 && conv.ImageContrast() == 0 &&
                               source.alpha.empty() && (plan.enlarged || conv.ImageRotate() == 0) &&
                               (plan.target_w != source.width || plan.target_h != source.height);
  if (!resamples_first || source.empty()) {
    TRaster image = source;
    conv.ProcessPicture(image, w, h, type, file_size, pool);
    return image;
  }
  TRaster image =
      Resample(source, plan.target_w, plan.target_h, conv.EffectiveFilter(type, file_size), pool);
  conv.ProcessPicture(image, w, h, type, file_size, pool);
  return image;
}

TSourceWork MakeOutputs(const std::string& source, TImageFileType type,
                        const std::vector<const TJwImageConv*>& convs,
                        const std::vector<TImageFileType>& out_types, TWorkerPool* pool) {
  TSourceWork work;
  work.outputs.resize(convs.size());
  auto fail_all = [&](const std::string& message) {
    for (TMadeOutput& out : work.outputs) out.error = message;
  };
  if (convs.empty()) return work;
  std::string why;
  std::optional<std::string> bytes = ReadRegularFile(source, kMaxPictureBytes, why);
  if (!bytes) {
    fail_all(source + ": " + why);
    return work;
  }
  TBytes data = AsBytes(*bytes);
  work.file_size = static_cast<int64_t>(bytes->size());

  TRaster picture;
  int orientation = 1;
  TImageFileType actual = ActualType(data, type);
  try {
    TDecodeOptions options;
    options.file_name = source;
    options.background = convs.front()->Background;
    options.max_pixels = convs.front()->MaxPixels;
    for (const TJwImageConv* c : convs)
      options.max_pixels = std::min(options.max_pixels, c->MaxPixels);
    for (TImageFileType out_type : out_types) options.keep_alpha |= KeepsAlpha(out_type);
    std::optional<TImageHeader> head = ReadImageHeader(data, actual);
    if (head) {
      int orient = JpegOrientation(data, actual);
      int w = head->width, h = head->height;
      if (orient >= 5 && orient <= 8) std::swap(w, h);
      bool full = false;
      for (const TJwImageConv* c : convs) {
        int tw, th;
        ChainDecodeTarget(*c, w, h, tw, th);
        if (tw == 0) full = true;
        options.target_width = std::max(options.target_width, tw);
        options.target_height = std::max(options.target_height, th);
      }
      if (full) options.target_width = options.target_height = 0;
    }
    picture = LoadOrientedImage(data, type, options, &work.header, &orientation);
    if (picture.empty()) throw ECodec("empty picture");
  } catch (const ECodec& e) {
    fail_all(DecodeFailure(source, e));
    return work;
  } catch (const std::bad_alloc&) {
    fail_all(source + kFileCorrupted);
    return work;
  }
  work.have_header = true;
  work.shown_width = work.header.width;
  work.shown_height = work.header.height;
  if (orientation >= 5 && orientation <= 8) std::swap(work.shown_width, work.shown_height);

  const bool had_alpha = !picture.alpha.empty();
  for (size_t i = 0; i < convs.size(); ++i) {
    const TJwImageConv& conv = *convs[i];
    TMadeOutput& out = work.outputs[i];
    try {
      TRaster image;
      if (i + 1 == convs.size()) {
        image = std::move(picture);
        // Transparency stays only where the output can hold it; elsewhere it
        // is composed onto this converter's background first, as always.
        if (!KeepsAlpha(out_types[i])) ComposeKeptAlpha(image, conv.Background);
        conv.ProcessPicture(image, work.shown_width, work.shown_height, type, work.file_size, pool);
      } else if (picture.alpha.empty()) {
        // The picture serves the next outputs as well: it is read, not copied.
        image = ProcessedCopy(conv, picture, work.shown_width, work.shown_height, type,
                              work.file_size, pool);
      } else {
        image = picture;
        if (!KeepsAlpha(out_types[i])) ComposeKeptAlpha(image, conv.Background);
        conv.ProcessPicture(image, work.shown_width, work.shown_height, type, work.file_size, pool);
      }
      if (conv.OnPictureMade)
        conv.OnPictureMade(image, !had_alpha && conv.OnlyReduces(type, work.file_size));
      TEncodeOptions save;
      save.quality = conv.JpgLossless ? 100 : conv.JpgQuality();
      ChooseDepth(image, work.header.bits_per_sample, work.header.samples_per_pixel, save);
      if (actual == iftJpeg && type == iftJpeg && out_types[i] == iftJpeg) {
        save.jpeg_markers =
            KeptMarkers(data, KeepExif(conv.SaveExif, image), orientation, conv.KeepLocation);
      }
      out.bytes = EncodeImage(image, out_types[i], save);
      out.ok = true;
    } catch (const std::bad_alloc&) {
      out.error = source + kFileCorrupted;
    } catch (const std::exception& e) {
      out.error = e.what();
    }
  }
  return work;
}

bool UnsupportedSource(TImageFileType type) {
  return type == iftUnknown || type == iftGif;
}

}  // namespace

// Naming, the destination folder, the overwrite rules and the lossless path
// of one output. Returns true when the output needs the pixel work, with its
// destination in dest; otherwise the job is finished (result or report).
bool TJwImageConv::PlanOutput(const std::string& source, int number,
                              std::vector<std::string>* produced, std::string& dest,
                              std::string& result) {
  result.clear();
  try {
    // A prefix, suffix or pattern with "/" (or a name "..") would write
    // outside the destination folder: refused, nothing is written.
    const std::string name = DestinationName(source, number, false);
    if (!IsSafeNameSegment(name)) {
      std::string text = kNameLeavesFolder;
      text.replace(text.find("%s"), 2, name);
      throw EPictavo(text);
    }
    dest = DestinationName(source, number, true);
    std::string folder = FolderPart(dest);
    if (!folder.empty() && !FolderExists(folder) && !ForceFolders(folder)) {
      std::string text = kDestFolderCannotBeCreated;
      text.replace(text.find("%s"), 2, ExcludeTrailingSlash(folder));
      throw EPictavo(text);
    }
    if (EqualsNoCase(dest, source) || FileExists(dest)) {
      // Without the overwrite flag an existing product is reused, but only
      // one made from this source as it is now, with these settings.
      if (!Overwrite && (EqualsNoCase(dest, source) || IsFreshProduct(source, dest))) {
        result = dest;
        return false;
      }
      if (produced && Contains(*produced, dest)) {
        std::string base = dest;
        for (int n = 1;; ++n) {
          dest = NumberedName(base, n);
          if (!Contains(*produced, dest)) break;
        }
      }
    }
    if (UsesLosslessPath(source, dest)) {
      std::string why;
      std::optional<std::string> bytes = ReadRegularFile(source, kMaxPictureBytes, why);
      if (!bytes) {
        Report(source + ": " + why);
        return false;
      }
      try {
        result = ConvertLossless(source, dest, AsBytes(*bytes), produced);
      } catch (const ECodec& e) {
        Report(DecodeFailure(source, e));
      }
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Report(e.what());
    return false;
  }
}

bool TJwImageConv::IsFreshProduct(const std::string& source, const std::string& product) const {
  std::optional<TFileStat> src = StatPath(source);
  std::optional<TFileStat> made = StatPath(product);
  if (!src || !made || !src->is_regular || !made->is_regular) return false;
  if (made->mtime < src->mtime || (made->mtime == src->mtime && made->mtime_nsec < src->mtime_nsec))
    return false;
  // The size these settings make of the source, in its shown orientation.
  std::optional<std::string> head = ReadFileHead(source, 256 * 1024);
  std::optional<std::string> product_head = ReadFileHead(product, 256 * 1024);
  if (!head || !product_head) return false;
  TImageFileType type = ActualType(AsBytes(*head), ImageTypeFromExt(source));
  std::optional<TImageHeader> sh = ReadImageHeader(AsBytes(*head), type);
  std::optional<TImageHeader> ph = ReadImageHeader(
      AsBytes(*product_head), ActualType(AsBytes(*product_head), ImageTypeFromExt(product)));
  if (!sh || !ph) return false;
  int w = sh->width, h = sh->height;
  int orientation = JpegOrientation(AsBytes(*head), type);
  if (orientation >= 5 && orientation <= 8) std::swap(w, h);
  if (UsesLosslessPath(source, product)) {
    // Quarter turns only (edges may be trimmed to whole blocks).
    int quarters = ((static_cast<int>(RoundToQuarter(rotate_)) / 90) % 4 + 4) % 4;
    if (quarters % 2 == 1) std::swap(w, h);
    return std::abs(ph->width - w) < 16 && std::abs(ph->height - h) < 16;
  }
  int ow, oh;
  OutputSize(w, h, ow, oh);
  return ph->width == ow && ph->height == oh;
}

bool TJwImageConv::UsesLosslessPath(const std::string& source, const std::string& dest) const {
  return JpgLossless && ImageTypeFromExt(source) == iftJpeg && ImageTypeFromExt(dest) == iftJpeg;
}

void ConvertSourceOnce(const std::string& source, TConvertJob* jobs, size_t job_count) {
  FinishSource(source, jobs, job_count, nullptr);
}

// Plans every job of a source, uses the pixel work done ahead where it
// matches (work may be null), makes the rest now, then writes and reports.
void FinishSource(const std::string& source, TConvertJob* jobs, size_t job_count,
                  TPreparedSource* prepared) {
  for (size_t i = 0; i < job_count; ++i) jobs[i].result.clear();
  if (!FileExists(source)) {
    std::optional<TFileStat> st = StatPath(source);
    if (st && !st->is_dir) {
      for (size_t i = 0; i < job_count; ++i) jobs[i].converter->Report(source + kNotRegularFile);
    }
    return;
  }
  for (size_t i = 0; i < job_count; ++i) {
    jobs[i].converter->Notice(jobs[i].converter->SizeLimitNotice());
  }
  TImageFileType type = ImageTypeFromExt(source);
  if (UnsupportedSource(type)) {
    for (size_t i = 0; i < job_count; ++i) {
      jobs[i].converter->Report(source + kFileFormatNotSupported);
    }
    return;
  }
  std::vector<std::string> dests(job_count);
  std::vector<size_t> pending;
  for (size_t i = 0; i < job_count; ++i) {
    if (jobs[i].converter->PlanOutput(source, jobs[i].number, jobs[i].produced, dests[i],
                                      jobs[i].result)) {
      pending.push_back(i);
    }
  }
  if (pending.empty()) return;

  // The work done ahead serves the jobs it was made for (same output type);
  // the others are made here with one more decode.
  TSourceWork ahead;
  std::vector<int> ahead_index(job_count, -1);
  bool have_ahead = false;
  if (prepared && prepared->work.valid()) {
    try {
      ahead = prepared->work.get();
      have_ahead = true;
    } catch (const std::exception&) {
      have_ahead = false;  // made again below, where its errors are reported
    }
  }
  if (have_ahead) {
    for (size_t i : pending) {
      for (size_t k = 0; k < prepared->job_index.size(); ++k) {
        if (prepared->job_index[k] == i && k < ahead.outputs.size() &&
            prepared->out_types[k] == ImageTypeFromExt(dests[i])) {
          ahead_index[i] = static_cast<int>(k);
        }
      }
    }
  }
  std::vector<const TJwImageConv*> convs;
  std::vector<TImageFileType> out_types;
  std::vector<size_t> now_jobs;
  for (size_t i : pending) {
    if (ahead_index[i] >= 0) continue;
    convs.push_back(jobs[i].converter);
    out_types.push_back(ImageTypeFromExt(dests[i]));
    now_jobs.push_back(i);
  }
  TSourceWork now;
  if (!convs.empty()) now = MakeOutputs(source, type, convs, out_types, nullptr);

  for (size_t i : pending) {
    TJwImageConv& conv = *jobs[i].converter;
    TSourceWork* work = &ahead;
    size_t k = 0;
    if (ahead_index[i] >= 0) {
      k = static_cast<size_t>(ahead_index[i]);
    } else {
      work = &now;
      k = static_cast<size_t>(std::find(now_jobs.begin(), now_jobs.end(), i) - now_jobs.begin());
    }
    if (work->have_header) {
      conv.source_width_ = work->shown_width;
      conv.source_height_ = work->shown_height;
      conv.source_bits_ = work->header.bits_per_sample;
      conv.source_samples_ = work->header.samples_per_pixel;
    }
    conv.source_type_ = type;
    conv.source_file_size_ = work->file_size;
    TMadeOutput& out = work->outputs[k];
    if (!out.ok) {
      conv.Report(out.error);
      continue;
    }
    try {
      WriteFileAtomic(dests[i], AsText(out.bytes));
      if (jobs[i].produced) jobs[i].produced->push_back(dests[i]);
      jobs[i].result = dests[i];
    } catch (const std::exception& e) {
      conv.Report(e.what());
    }
  }
}

std::string TJwImageConv::ConvertFile(const std::string& source, int number,
                                      std::vector<std::string>* produced) {
  TConvertJob job;
  job.converter = this;
  job.number = number;
  job.produced = produced;
  ConvertSourceOnce(source, &job, 1);
  return job.result;
}

std::pair<std::string, std::string> ConvertPair(const std::string& source,
                                                TJwImageConv& picture_converter,
                                                TJwImageConv& thumbnail_converter) {
  TConvertJob jobs[2];
  jobs[0].converter = &picture_converter;
  jobs[1].converter = &thumbnail_converter;
  ConvertSourceOnce(source, jobs, 2);
  return {jobs[0].result, jobs[1].result};
}

// ---- batches with work ahead

TPreparedSource PrepareSource(const std::string& source, const TConvertJob* jobs,
                              size_t job_count) {
  TPreparedSource prepared;
  if (!FileExists(source)) return prepared;
  TImageFileType type = ImageTypeFromExt(source);
  if (UnsupportedSource(type)) return prepared;
  auto copies = std::make_shared<std::vector<TJwImageConv>>();
  copies->reserve(job_count);
  for (size_t i = 0; i < job_count; ++i) {
    const TJwImageConv& conv = *jobs[i].converter;
    std::string dest = conv.DestinationName(source, jobs[i].number, true);
    if (!IsSafeNameSegment(conv.DestinationName(source, jobs[i].number, false))) continue;
    bool reused =
        EqualsNoCase(dest, source) || (FileExists(dest) && conv.IsFreshProduct(source, dest));
    if (reused && !conv.Overwrite) continue;  // reused as it is
    if (conv.UsesLosslessPath(source, dest)) continue;
    copies->push_back(conv);
    copies->back().OnError = nullptr;
    copies->back().OnPictureMade = nullptr;
    prepared.job_index.push_back(i);
    prepared.out_types.push_back(ImageTypeFromExt(dest));
  }
  if (copies->empty()) return prepared;
  std::vector<TImageFileType> out_types = prepared.out_types;
  prepared.work = std::async(std::launch::async, [source, type, copies, out_types] {
    std::vector<const TJwImageConv*> convs;
    for (const TJwImageConv& c : *copies) convs.push_back(&c);
    TWorkerPool inline_pool(1);  // this thread is one of several workers
    return MakeOutputs(source, type, convs, out_types, &inline_pool);
  });
  return prepared;
}

void ConvertBatch(const std::vector<std::string>& sources, TConvertJob* jobs, size_t job_count,
                  bool number_sources, int ahead,
                  const std::function<bool(size_t index)>& before_each,
                  const std::function<void(size_t index, const TConvertJob* jobs)>& after_each) {
  if (ahead < 1) ahead = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::deque<TPreparedSource> queue;
  size_t next = 0;
  auto set_numbers = [&](size_t index) {
    for (size_t j = 0; j < job_count; ++j) {
      jobs[j].number = number_sources ? static_cast<int>(index + 1) : 0;
    }
  };
  for (size_t i = 0; i < sources.size(); ++i) {
    // Keep up to `ahead` sources in work (the one finished next included).
    while (ahead > 1 && next < sources.size() && next < i + static_cast<size_t>(ahead)) {
      set_numbers(next);
      queue.push_back(PrepareSource(sources[next], jobs, job_count));
      ++next;
    }
    set_numbers(i);
    if (before_each && !before_each(i)) break;
    TPreparedSource prepared;
    if (!queue.empty()) {
      prepared = std::move(queue.front());
      queue.pop_front();
    }
    FinishSource(sources[i], jobs, job_count, ahead > 1 ? &prepared : nullptr);
    if (after_each) after_each(i, jobs);
    bool stop = false;
    for (size_t j = 0; j < job_count; ++j) stop = stop || jobs[j].converter->StopRequested();
    if (stop) break;
  }
  // Work still in flight is waited for (and dropped) by the futures.
}

void CopyPictureToAlbum(const std::string& source, const std::string& dest, bool keep_location) {
  std::optional<std::string> head = keep_location ? std::nullopt : ReadFileHead(source, 16);
  if (!head || DetectImageType(AsBytes(*head)) != iftJpeg) {
    CopyFileAtomic(source, dest, 0644);  // a picture the album shows
    return;
  }
  std::string why;
  std::optional<std::string> bytes = ReadRegularFile(source, kMaxPictureBytes, why);
  if (!bytes) throw EPictavo(source + ": " + why);
  std::optional<std::vector<uint8_t>> clean = StripJpegLocation(AsBytes(*bytes));
  if (!clean) throw EPictavo(source + kFileCorrupted);
  WriteFileAtomic(dest, AsText(*clean));
}

// ---- preview

std::vector<uint8_t> TJwImageConv::RenderPreview(const std::string& file_name,
                                                 const std::optional<TPictureRect>& selection) {
  std::string bytes = ReadFileBytes(file_name, kMaxPictureBytes);
  TBytes data = AsBytes(bytes);
  TImageFileType type = ImageTypeFromExt(file_name);
  TImageFileType actual = ActualType(data, type);
  TImageFileType out_type = EffectiveOutputType(OutputFormat, type);
  if (out_type == iftGif || !CanEncode(out_type)) out_type = iftPng;

  std::vector<uint8_t> out;
  if (JpgLossless && actual == iftJpeg && out_type == iftJpeg && !selection) {
    double turned = RoundToQuarter(rotate_);
    int quarters = ((static_cast<int>(turned) / 90) % 4 + 4) % 4;
    int orientation = JpegOrientation(data, actual);
    TTurn turn = Then(OrientationTurn(orientation), TTurn{false, quarters});
    if (!turn.mirror && turn.quarters == 0) {
      out.assign(data.begin(), data.end());
    } else {
      out = TransformJpeg(data, TurnTransform(turn), file_name);
    }
    if (orientation != 1) SetJpegExifOrientation(out, 1);
    out = PublishedJpeg(std::move(out), KeepLocation, file_name);
    preview_size_ = static_cast<int64_t>(out.size());
    return out;
  }

  TDecodeOptions options;
  options.file_name = file_name;
  options.background = Background;
  options.max_pixels = MaxPixels;
  options.keep_alpha = KeepsAlpha(out_type) && !selection;
  int orientation = 1;
  TImageHeader header;
  TRaster image;
  try {
    if (!selection) {
      std::optional<TImageHeader> head = ReadImageHeader(data, actual);
      if (head) {
        int orient = JpegOrientation(data, actual);
        int w = head->width, h = head->height;
        if (orient >= 5 && orient <= 8) std::swap(w, h);
        ChainDecodeTarget(*this, w, h, options.target_width, options.target_height);
      }
    }
    image = LoadOrientedImage(data, type, options, &header, &orientation);
  } catch (const ECodec& e) {
    throw EPictavo(DecodeFailure(file_name, e));
  }
  int full_w = header.width, full_h = header.height;
  if (orientation >= 5 && orientation <= 8) std::swap(full_w, full_h);
  if (selection) {
    int left = std::clamp(selection->left, 0, image.width);
    int top = std::clamp(selection->top, 0, image.height);
    int width = std::clamp(selection->width, 0, image.width - left);
    int height = std::clamp(selection->height, 0, image.height - top);
    if (width > 0 && height > 0) {
      TRaster part(width, height);
      for (int y = 0; y < height; ++y) {
        std::memcpy(part.row(y), image.row(top + y) + static_cast<size_t>(left) * 3,
                    static_cast<size_t>(width) * 3);
      }
      image = std::move(part);
    }
    full_w = image.width;
    full_h = image.height;
  }
  source_width_ = full_w;
  source_height_ = full_h;
  source_bits_ = header.bits_per_sample;
  source_samples_ = header.samples_per_pixel;
  source_type_ = type;
  source_file_size_ = static_cast<int64_t>(bytes.size());
  ProcessPicture(image, full_w, full_h, type, source_file_size_);

  TEncodeOptions save;
  save.quality = JpgLossless ? 100 : jpg_quality_;
  ChooseDepth(image, header.bits_per_sample, header.samples_per_pixel, save);
  if (actual == iftJpeg && out_type == iftJpeg) {
    save.jpeg_markers = KeptMarkers(data, KeepExif(SaveExif, image), orientation, KeepLocation);
  }
  out = EncodeImage(image, out_type, save);
  preview_size_ = static_cast<int64_t>(out.size());
  return out;
}

}  // namespace pictavo
