#include "imaging/image_obj.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "imaging/product_manifest.h"
#include "platform/case_fold.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"

namespace pictavo {
namespace {

// Types the preview can show: only these are converted without force.
constexpr char kPreviewExtensions[] =
    ";jpg;jpeg;jpe;jps;tif;tiff;fax;png;bmp;pcx;emf;wmf;dib;rle;tga;icb;pix;vda;vst;win;targa;"
    "pbm;pgm;ppm;ico;cur;wbmp;heic;heif;";
constexpr char kJpegExtensions[] = ";jpg;jpeg;jpe;jps;";
// Types that are converted even when pictures are not processed: browsers
// cannot show them, and a copy would publish their location data.
constexpr char kAlwaysConverted[] = ";heic;heif;";

bool InList(const char* list, const std::string& ext) {
  return !ext.empty() && std::string(list).find(";" + ext + ";") != std::string::npos;
}

// A whole number, or nullopt when the text is not one.
std::optional<int> ParseNumber(std::string_view text) {
  std::string s(text);
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  s = s.substr(a, b - a + 1);
  char* end = nullptr;
  long value = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0' || value < -1000000000L || value > 1000000000L) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

bool OptionTrue(const std::string& text) {
  std::string t = LowerAscii(text);
  return t == "1" || t == "true" || t == "yes" || t == "on" || t == "y";
}

// The picture at path needs its pixels turned (EXIF orientation 2 to 8).
bool NeedsTurning(const std::string& path) {
  if (ImageTypeFromExt(path) != iftJpeg) return false;
  return ReadExifFile(path).orientation != 1;
}

// True when an object of source with these switches may convert it (the
// converter writes no GIF and no file of an unknown type).
bool MayConvert(const std::string& source, const TImageSwitches& switches) {
  if (!switches.process && !InList(kAlwaysConverted, FileExtLower(source))) return false;
  const TImageFileType type = ImageTypeFromExt(source);
  if (type == iftUnknown || type == iftGif) return false;
  return switches.force || InList(kPreviewExtensions, FileExtLower(source));
}

// The files an object of source, named after `named`, may write with one
// converter: its conversion, its copy of the source and its copy of a
// prepared file; "" for those it never writes. Always three entries, so
// that the entries of two names compare place by place.
void AddProducts(const TNamingOptions& options, const TImageSwitches& switches,
                 const std::string& source, const std::string& named,
                 std::vector<std::string>& out) {
  out.push_back(MayConvert(source, switches) ? DestinationNameAs(options, source, named, 0, true)
                                             : std::string());
  if (switches.copy) {
    const std::string folder = DestinationFolder(options, source);
    out.push_back(folder + NamePart(named));
    out.push_back(options.sub_name.empty()
                      ? std::string()
                      : folder + NamePart(DestinationNameAs(options, source, named, 0, false)));
  } else {
    out.push_back(std::string());
    out.push_back(std::string());
  }
}

bool SameFileState(const std::optional<TFileStat>& a, const std::optional<TFileStat>& b) {
  return a && b && a->size == b->size && a->mtime == b->mtime && a->mtime_nsec == b->mtime_nsec;
}

// The folder a converter writes into, absolute; "" when it has none.
std::string ImageFolderOf(const TJwImageConv& converter) {
  std::string folder = converter.ResolvedDestFolder();
  if (folder.empty()) folder = converter.DestFolder();
  return IsAbsolutePath(folder) ? folder : std::string();
}

}  // namespace

std::string ProductSettings(const TJwImageConv& c) {
  // The leading number goes up whenever the converter makes other pictures
  // of the same settings, so that products of an older program are made again.
  std::string s = "convert 2";  // 2: JPEGs decoded at a smaller DCT scale
  auto add = [&s](const char* key, auto value) {
    s += ' ';
    s += key;
    s += '=';
    s += std::to_string(value);
  };
  add("format", c.OutputFormat);
  add("smart", static_cast<int>(c.SmartResample));
  add("filter", static_cast<int>(c.ImageResampleFilter));
  add("mode", static_cast<int>(c.ResizeMode));
  add("width", c.MaxWidth);
  add("height", c.MaxHeight);
  add("quality", c.JpgQuality());
  add("lossless", static_cast<int>(c.JpgLossless));
  add("brightness", c.ImageBrightness());
  add("contrast", c.ImageContrast());
  add("sharpness", c.ImageSharpness());
  add("rotate", c.ImageRotate());
  add("exif", static_cast<int>(c.SaveExif));
  add("location", static_cast<int>(c.KeepLocation));
  add("background", (c.Background.r << 16) | (c.Background.g << 8) | c.Background.b);
  add("maxpixels", c.MaxPixels);
  add("maxside", c.MaxOutputSide);
  add("maxoutput", c.MaxOutputPixels);
  return s;
}

std::string CopyProductSettings(bool keep_location) {
  return keep_location ? "copy location=1" : "copy location=0";
}

std::string TImageObj::PreparedFile(const TJwImageConv& converter, const std::string& source) {
  if (converter.SubName.empty()) return source;
  return FolderPart(source) + NamePart(converter.DestinationName(source, 0, false));
}

TImageObj::TImageObj(const std::string& source, TJwImageConv& converter, bool process, bool force,
                     bool copy, bool overwrite, bool lower_case, TUserInterface* ui)
    : TImageObj(source, converter, TImageSwitches{process, force, copy, overwrite, lower_case},
                ui) {}

TImageObj::TImageObj(const std::string& source, TJwImageConv& converter,
                     const TImageSwitches& switches, TUserInterface* ui)
    : TImageObj(TDeferred{}, source, converter, switches, ui) {
  if (convert_) {
    BeginConvert();
    EndConvert(converter_->ConvertFile(source_, 0));
  }
  Finish();
}

TImageObj::TImageObj(TDeferred, const std::string& source, TJwImageConv& converter,
                     const TImageSwitches& switches, TUserInterface* ui)
    : source_(source), converter_(&converter), switches_(switches), ui_(ui) {
  // A forced remake makes every product again, over what stands there.
  const bool force_remake = switches_.products && switches_.products->ForceRemake();
  if (force_remake) switches_.overwrite = true;
  std::string prepared = PreparedFile(converter, source);
  // A file prepared earlier counts only when it was made from the source as
  // it is now and with these settings (a stale tn_x.jpg of another picture or
  // another size is made again).
  bool prepared_exists = !force_remake && prepared != source && FileExists(prepared) &&
                         converter.IsFreshProduct(source, prepared);
  prepared_ = prepared_exists ? prepared : source;
  named_ = NamedSource(converter.NamingOptions(), source);

  // 1. Nothing next to the source to link to: copy this one.
  if (!switches_.copy && !converter.SubName.empty() && !prepared_exists && !FileExists(source)) {
    switches_.copy = true;
  }

  // 2. Convert or not.
  linked_ = switches_.linked_from_outside && switches_.linked_from_outside->count(source) != 0;
  std::string ext = FileExtLower(source);
  if (InList(kAlwaysConverted, ext)) {
    convert_ = true;
  } else if (linked_) {
    // Only pixels decoded and encoded again leave a file that lies elsewhere.
    convert_ = MayConvert(source, switches_);
  } else if (!switches_.process) {
    convert_ = false;
  } else if (switches_.force) {
    convert_ = true;
  } else if (!InList(kPreviewExtensions, ext)) {
    convert_ = false;  // GIF, JPEG 2000 and the unknown stay as they are
  } else if (!InList(kJpegExtensions, ext)) {
    convert_ = true;
  } else {
    TImageInfo info;
    try {
      GetImageInfo(prepared_, info);
    } catch (const EPictavo&) {
      info.valid = false;
    }
    if (info.valid) {
      int w = info.width, h = info.height;
      convert_ = FitImageSize(w, h, converter.ResizeMode, converter.MaxWidth, converter.MaxHeight);
      // A JPEG whose EXIF says it must be turned is never linked or copied as
      // it stands while pictures are processed.
      if (!convert_ && NeedsTurning(prepared_)) convert_ = true;
    }
  }
  // The build never writes over its own source picture.
  if (convert_ && EqualsNoCase(converter.DestinationName(source, 0, true), source)) {
    convert_ = false;
  }
  // 3. A product made earlier from this source as it is now, with these
  // settings, and not changed since would be made again byte for byte: it
  // is kept.
  if (convert_ && switches_.products) {
    TNamingOptions naming = converter.NamingOptions();
    naming.lowercase_name = switches_.lower_case;
    product_ = DestinationName(naming, source, 0, true);
    if (!product_.empty() &&
        switches_.products->IsUpToDate(product_, source, ProductSettings(converter))) {
      convert_ = false;
      kept_ = true;
      image_path_ = product_;
    }
  }
}

void TImageObj::BeginConvert() {
  converter_->Overwrite = switches_.overwrite;
  converter_->LowercaseName = switches_.lower_case;
  if (switches_.products && !product_.empty()) {
    source_before_ = StatPath(source_);
    product_before_ = StatPath(product_);
  }
  if (ui_) ui_->ShowStatus("Processing \"" + NamePart(source_) + "\" ...");
  // The responsive copies of a picture are made from its display copy's
  // pixels while it is made, not from a second decode of the source.
  if (switches_.responsive && !switches_.responsive->double_size && switches_.copy) {
    converter_->OnPictureMade = [this](const TRaster& image, bool) {
      MakeCopies(TDisplayCopy(converter_->DestinationName(source_, 0, true), image.width,
                              image.height, &image));
    };
  }
}

bool TImageObj::WantsDoubleSize() const {
  return convert_ && switches_.copy && switches_.responsive && switches_.responsive->double_size;
}

void TImageObj::MakeCopies(const TDisplayCopy& display) {
  const std::string folder = ImageFolderOf(*converter_);
  if (folder.empty()) return;
  try {
    responsive_ = MakeResponsiveSet(source_, display, folder, *converter_, *switches_.responsive,
                                    switches_.products);
    responsive_options_ = *switches_.responsive;
  } catch (const std::exception&) {
    responsive_.reset();  // made again on first use
  }
}

void TImageObj::EndConvert(const std::string& result) {
  converter_->OnPictureMade = nullptr;
  image_path_ = result;
  converted_ = !result.empty();
  if (!converted_) responsive_.reset();
  if (switches_.products && !product_.empty()) {
    // Recorded only when this conversion wrote the product (an existing one
    // reused with overwrite off was not made with these settings for sure).
    const bool written = result == product_ && !SameFileState(product_before_, StatPath(result));
    if (written) {
      switches_.products->Record(product_, source_, source_before_, ProductSettings(*converter_));
    } else {
      switches_.products->Forget(product_);
    }
  }
  if (ui_) ui_->ShowStatus("\"" + NamePart(image_path_) + "\" created");
}

void TImageObj::Finish() {
  if (!convert_ && !kept_ && switches_.copy && !linked_) {
    const std::string& file = prepared_;
    std::string folder = DestinationFolder(converter_->NamingOptions(), source_);
    // The source itself is copied under the name the build gave it.
    std::string name = NamePart(file == source_ ? named_ : file);
    if (switches_.lower_case) name = FoldCase(name);
    std::string target = JoinPath(folder, name);
    if (switches_.overwrite || !FileExists(target)) {
      bool same_folder = ExcludeTrailingSlash(AbsolutePath(FolderPart(file))) ==
                         ExcludeTrailingSlash(AbsolutePath(folder));
      image_path_.clear();
      TProductManifests* products = switches_.products;
      const std::string copy_settings = CopyProductSettings(converter_->KeepLocation);
      if (!same_folder && products && products->IsUpToDate(target, file, copy_settings)) {
        image_path_ = target;  // copied by an earlier build, and nothing changed since
        kept_ = true;
      } else if (!same_folder && FileExists(file)) {
        const std::optional<TFileStat> before = products ? StatPath(file) : std::nullopt;
        try {
          ForceFolders(folder);
          // A picture the album shows: mode 0644, its location data dropped.
          CopyPictureToAlbum(file, target, converter_->KeepLocation);
          image_path_ = target;
          if (products) products->Record(target, file, before, copy_settings);
        } catch (const EPictavo&) {
          image_path_.clear();
          if (products) products->Forget(target);
        }
      }
    } else {
      image_path_ = target;
    }
  }
  if (image_path_.empty()) image_path_ = prepared_;
  Measure();
}

void TImageObj::Measure() {
  std::optional<TFileStat> st = StatPath(image_path_);
  if (!st) return;
  file_date_ = st->mtime;
  file_date_nsec_ = st->mtime_nsec;
  TImageInfo info;
  try {
    GetImageInfo(image_path_, info);
  } catch (const EPictavo&) {
    info = TImageInfo{};
    info.file_size = st->size;
  }
  width_ = info.width;
  height_ = info.height;
  file_size_ = info.file_size;
}

void TImageObj::Refresh() {
  std::optional<TFileStat> st = StatPath(image_path_);
  std::time_t date = st ? st->mtime : 0;
  int64_t nsec = st ? st->mtime_nsec : 0;
  if (date == file_date_ && nsec == file_date_nsec_) return;
  file_date_ = date;
  file_date_nsec_ = nsec;
  responsive_.reset();  // the copies follow the image
  if (!st) {
    width_ = height_ = 0;
    file_size_ = -1;
    return;
  }
  Measure();
}

const TResponsiveSet& TImageObj::Responsive(const TResponsiveOptions* options,
                                            const TJwImageConv& converter) {
  static const TResponsiveSet kNone;
  if (options == nullptr) return kNone;
  if (responsive_ && responsive_options_ == *options) return *responsive_;
  responsive_.emplace();
  responsive_options_ = *options;
  if (!switches_.copy || image_path_.empty()) return *responsive_;
  const std::string folder = ImageFolderOf(converter);
  if (folder.empty()) return *responsive_;
  *responsive_ = MakeResponsiveSet(source_, TDisplayCopy(image_path_, width_, height_), folder,
                                   converter, *options, switches_.products);
  return *responsive_;
}

std::pair<std::unique_ptr<TImageObj>, std::unique_ptr<TImageObj>> TImageObj::MakePair(
    const std::string& source, TJwImageConv& picture_converter,
    const TImageSwitches& picture_switches, TJwImageConv& thumbnail_converter,
    const TImageSwitches& thumbnail_switches, TUserInterface* ui) {
  std::unique_ptr<TImageObj> picture(
      new TImageObj(TDeferred{}, source, picture_converter, picture_switches, ui));
  std::unique_ptr<TImageObj> thumbnail(
      new TImageObj(TDeferred{}, source, thumbnail_converter, thumbnail_switches, ui));
  if (picture->convert_ && thumbnail->convert_ && &picture_converter != &thumbnail_converter) {
    picture->BeginConvert();
    thumbnail->BeginConvert();
    // The thumbnail's double-size copy is made from the picture's pixels
    // when those are the source only reduced (and still large enough).
    if (thumbnail->WantsDoubleSize()) {
      auto own = picture_converter.OnPictureMade;
      TImageObj* thumb = thumbnail.get();
      picture_converter.OnPictureMade = [own, thumb](const TRaster& image, bool only_reduced) {
        if (own) own(image, only_reduced);
        if (!only_reduced) return;
        TDisplayCopy display(thumb->converter_->DestinationName(thumb->source_, 0, true));
        display.source_image = &image;
        thumb->MakeCopies(display);
      };
    }
    auto [a, b] = ConvertPair(source, picture_converter, thumbnail_converter);
    picture->EndConvert(a);
    thumbnail->EndConvert(b);
  } else {
    for (TImageObj* obj : {picture.get(), thumbnail.get()}) {
      if (!obj->convert_) continue;
      obj->BeginConvert();
      obj->EndConvert(obj->converter_->ConvertFile(source, 0));
    }
  }
  picture->Finish();
  thumbnail->Finish();
  return {std::move(picture), std::move(thumbnail)};
}

// ---- distinct names for the pictures of a build

TDestinationNames AssignDestinationNames(const std::vector<std::string>& sources,
                                         const TJwImageConv& picture_converter,
                                         const TImageSwitches& picture_switches,
                                         const TJwImageConv& thumbnail_converter,
                                         const TImageSwitches& thumbnail_switches) {
  TNamingOptions picture = picture_converter.NamingOptions();
  picture.names.reset();
  picture.lowercase_name = picture_switches.lower_case;
  TNamingOptions thumbnail = thumbnail_converter.NamingOptions();
  thumbnail.names.reset();
  thumbnail.lowercase_name = thumbnail_switches.lower_case;
  auto products = [&](const std::string& source, const std::string& named) {
    std::vector<std::string> out;
    out.reserve(6);
    AddProducts(picture, picture_switches, source, named, out);
    AddProducts(thumbnail, thumbnail_switches, source, named, out);
    return out;
  };

  std::vector<std::string> list;
  std::unordered_set<std::string> seen;
  for (const std::string& source : sources) {
    if (seen.insert(source).second) list.push_back(source);
  }
  // Every file taken so far (folded) and the source it belongs to: the
  // sources themselves first, so that no product is written over another
  // picture of the album.
  std::unordered_map<std::string, size_t> owner;
  for (size_t i = 0; i < list.size(); ++i) owner.emplace(FoldCase(list[i]), i);
  auto is_free = [&](size_t i, const std::vector<std::string>& files,
                     const std::vector<bool>& named_part) {
    for (size_t k = 0; k < files.size(); ++k) {
      if (files[k].empty() || !named_part[k]) continue;
      auto found = owner.find(FoldCase(files[k]));
      if (found != owner.end() && found->second != i) return false;
    }
    return true;
  };
  auto take = [&](size_t i, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      if (!file.empty()) owner.emplace(FoldCase(file), i);
    }
  };

  // First every source that can keep its plain names, in album order.
  struct TPending {
    size_t index;
    std::vector<bool> named_part;  // the products whose name follows the picture's
  };
  std::vector<TPending> pending;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::vector<std::string> plain = products(list[i], list[i]);
    const std::vector<std::string> probe = products(list[i], DistinctName(list[i], 2));
    std::vector<bool> named_part(plain.size());
    for (size_t k = 0; k < plain.size(); ++k) named_part[k] = plain[k] != probe[k];
    if (is_free(i, plain, named_part)) {
      take(i, plain);
    } else {
      pending.push_back({i, std::move(named_part)});
    }
  }
  // Then the others, numbered.
  constexpr int kMostTries = 100000;
  TDestinationNames names;
  std::unordered_map<std::string, int> next_number;  // per folded name without extension
  for (const TPending& p : pending) {
    const std::string& source = list[p.index];
    int& n = next_number.try_emplace(FoldCase(NameWithoutExt(source)), 2).first->second;
    for (int tries = 0; tries < kMostTries; ++tries, ++n) {
      const std::string named = DistinctName(source, n);
      const std::vector<std::string> files = products(source, named);
      if (is_free(p.index, files, p.named_part)) {
        take(p.index, files);
        names.emplace(source, named);
        ++n;
        break;
      }
    }
  }
  return names;
}

// ---- build set-up

void ParseSizeOption(const std::string& text, int default_width, int& width, int& height) {
  size_t x = text.find_first_of("xX");
  std::string before = x == std::string::npos ? text : text.substr(0, x);
  std::string after = x == std::string::npos ? std::string() : text.substr(x + 1);
  width = ParseNumber(before).value_or(default_width);
  height = ParseNumber(after).value_or(width);
}

TBuildImageSetup SetupBuildConverters(const TBuildImageOptions& options,
                                      const TAlbumImageOptions& album,
                                      const std::string& output_folder, TJwImageConv& picture,
                                      TJwImageConv& thumbnail) {
  TBuildImageSetup setup;
  bool copy = options.CopyImages;
  bool process = options.AutomaticResize;
  std::string image_folder;
  if (copy) {
    image_folder = options.ImageFolder.empty()
                       ? IncludeTrailingSlash(output_folder)
                       : IncludeTrailingSlash(AbsolutePath(options.ImageFolder, output_folder));
    if (!ForceFolders(image_folder) || !CanCreateFileIn(image_folder)) {
      copy = false;
      process = false;
      image_folder.clear();
    }
  }
  setup.image_folder = image_folder;

  // The picture converter.
  picture.OutputFormat = kOutputJpeg;
  picture.SmartResample = true;
  picture.SubName = album.imageprefix.value_or("");
  picture.ResizeMode = scReduce;
  picture.MaxWidth = ParseNumber(options.ImageMaxWidth).value_or(0);
  picture.MaxHeight = ParseNumber(options.ImageMaxHeight).value_or(0);
  if (album.imagemaxsize)
    ParseSizeOption(*album.imagemaxsize, 600, picture.MaxWidth, picture.MaxHeight);
  picture.SetJpgQuality(80);
  if (album.imagequality) picture.SetJpgQuality(ParseNumber(*album.imagequality).value_or(80));
  picture.SetImageSharpness(0);
  if (album.imagesharpness)
    picture.SetImageSharpness(ParseNumber(*album.imagesharpness).value_or(0));
  picture.Overwrite = true;
  if (album.imageoverwrite) picture.Overwrite = OptionTrue(*album.imageoverwrite);
  picture.SetDestFolder(copy ? image_folder : std::string());

  // The thumbnail converter.
  thumbnail.OutputFormat = kOutputJpeg;
  thumbnail.SmartResample = true;
  thumbnail.SubName = album.thumbprefix.value_or("tn_");
  thumbnail.AddSubName = adAutoDetect;
  thumbnail.ResizeMode = scBestFit;
  thumbnail.MaxWidth = 150;
  thumbnail.MaxHeight = 150;
  if (album.thumbmaxsize) {
    ParseSizeOption(*album.thumbmaxsize, 150, thumbnail.MaxWidth, thumbnail.MaxHeight);
  }
  thumbnail.SetJpgQuality(80);
  if (album.thumbquality) thumbnail.SetJpgQuality(ParseNumber(*album.thumbquality).value_or(80));
  thumbnail.SetImageSharpness(0);
  if (album.thumbsharpness) {
    thumbnail.SetImageSharpness(ParseNumber(*album.thumbsharpness).value_or(0));
  }
  thumbnail.Overwrite = copy || album.thumbmaxsize || album.thumbsharpness || album.thumbquality;
  if (album.thumboverwrite) thumbnail.Overwrite = OptionTrue(*album.thumboverwrite);
  thumbnail.SetDestFolder(copy ? image_folder : std::string());

  bool force = album.imagesharpness.has_value() || album.imagequality.has_value();
  // The objects' overwrite switch: an album option that sets the converter's
  // flag decides; otherwise the program option, and for thumbnails only where
  // the converter's own rule allows it.
  bool picture_option =
      album.imagemaxsize || album.imagequality || album.imagesharpness || album.imageoverwrite;
  bool thumbnail_option =
      album.thumbmaxsize || album.thumbquality || album.thumbsharpness || album.thumboverwrite;
  bool picture_overwrite =
      picture_option ? picture.Overwrite : (options.OverwriteImages && picture.Overwrite);
  bool thumbnail_overwrite =
      thumbnail_option ? thumbnail.Overwrite : (options.OverwriteImages && thumbnail.Overwrite);
  setup.picture_switches = {process, force, copy, picture_overwrite, options.LowercaseUrls};
  setup.thumbnail_switches = {process, force, copy, thumbnail_overwrite, options.LowercaseUrls};
  return setup;
}

}  // namespace pictavo
