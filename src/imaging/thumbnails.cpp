/*
 * Runs the thumbnail generator's batch around one shared TJwImageConv. ApplyThumbnailSettings and
 * ThumbnailSettingsOf copy the dialog's settings into and out of the converter, and
 * ListThumbnailFiles picks a folder's files by a file type choice. MakeThumbnails resolves and
 * creates the destination and stores it in the converter before anything else. Only then does it
 * drop the batch's own products (WithoutBatchProducts), ask before originals would be overwritten
 * (WouldReplaceOriginals) and convert. For the conversion it swaps the converter's error and
 * notice handlers for ones that report through the user interface, and it restores them
 * afterwards.
 */
#include "imaging/thumbnails.h"

#include <algorithm>
#include <cmath>

#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "platform/wildcard.h"

namespace pictavo {
namespace {

// Shown whenever a batch ends, whether by cancelling or after converting.
constexpr char kReadyText[] = "Ready (press F1 for Help)";
constexpr char kOverwriteQuestion[] = "Are you sure you want to overwrite the original pictures?";

// The "All images" choice: index 0 of kFileMasks and the fallback that ThumbnailFileMasks uses for
// an index outside its range; no GIF mask appears here or below.
constexpr char kAllImageMasks[] =
    "*.jpg;*.jpeg;*.jpe;*.jps;*.jpc;*.j2k;*.jp2;*.png;*.tif;*.tiff;*.fax;*.tga;*.icb;*.pix;*.vda;"
    "*.vst;*.win;*.targa;*.emf;*.wmf;*.bmp;*.dib;*.rle;*.pbm;*.pgm;*.ppm;*.pcx;*.ico;*.cur;*.wbmp;"
    "*.heic;*.heif";

// Indexed by the file type choice; its 11 entries match the 0..10 range that ThumbnailFileMasks
// checks, so adding a choice means changing both.
const char* const kFileMasks[] = {
    kAllImageMasks,
    "*.jpg;*.jpeg;*.jpe;*.jps;*.png",
    "*.jpg;*.jpeg;*.jpe;*.jps;*.jpc;*.j2k;*.jp2",
    "*.pbm;*.pgm;*.ppm",
    "*.png",
    "*.tif;*.tiff;*.fax",
    "*.tga;*.targa;*.vda;*.vst",
    "*.emf",
    "*.wmf",
    "*.bmp;*.dib;*.rle",
    "*.pcx",
};

// nearbyint uses the current rounding mode, which by default sends halves to the even number: 45
// gives 0.5 and then 0; 135 gives 1.5, then 2 and 180; -100 gives about -1.11, then -1 and -90.
double RoundToQuarter(double degrees) {
  return std::nearbyint(degrees / 90.0) * 90.0;
}

// A prefix, suffix or another folder sets the batch's products apart from
// the originals; with "Add nothing" (or a renaming pattern) in the pictures'
// own folder, an existing destination may be any picture.
bool ProductsStandApart(const TJwImageConv& converter, const std::string& source,
                        const std::string& dest) {
  // Prefix or suffix modes stand apart in any folder; otherwise only a different folder does.
  // Folders are compared without trailing slashes, so "a/" and "a" count as the same folder.
  TAddSubName mode = EffectiveAddSubName(converter.NamingOptions());
  if (mode == adPrefix || mode == adSuffix) return true;
  return ExcludeTrailingSlash(FolderPart(dest)) != ExcludeTrailingSlash(FolderPart(source));
}

}  // namespace

// Works in two passes. The first collects every destination that differs from its own file,
// numbered 1-based as in the batch. The second drops each file found among them. Example with
// prefix "tn_": beach.jpg becomes tn_beach.jpg, so a tn_beach.jpg in the same list is dropped.
std::vector<std::string> WithoutBatchProducts(const TJwImageConv& converter,
                                              const std::vector<std::string>& files) {
  const TAddSubName mode = EffectiveAddSubName(converter.NamingOptions());
  if (mode == adNothing) return files;  // nothing tells products from originals
  std::vector<std::string> made;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string dest = converter.DestinationName(files[i], static_cast<int>(i + 1), true);
    if (dest != files[i]) made.push_back(dest);
  }
  std::vector<std::string> sources;
  for (const std::string& file : files) {
    // What another file of the batch becomes, or a file that already carries
    // the prefix or suffix where the products go (tn_beach.jpg).
    bool product = std::find(made.begin(), made.end(), file) != made.end();
    // Only prefix and suffix modes can recognise a file by its own name: its destination, numbered
    // 0, is the file itself.
    if ((mode == adPrefix || mode == adSuffix) &&
        converter.DestinationName(file, 0, true) == file) {
      product = true;
    }
    if (!product) sources.push_back(file);
  }
  return sources;
}

// Returns at the first file that meets any of the three tests; an empty list gives false.
bool WouldReplaceOriginals(const TJwImageConv& converter, const std::vector<std::string>& files) {
  const bool named_apart = EffectiveAddSubName(converter.NamingOptions()) != adNothing ||
                           !converter.DestFolder().empty();
  for (size_t i = 0; i < files.size(); ++i) {
    // The generator's own rule: JPEG (and PNG kept as PNG) files written
    // without a prefix, suffix or other folder replace their originals.
    std::string ext = FileExtLower(files[i]);
    // FileExtLower makes "JPG" count as well; other JPEG extensions such as "jpeg" are caught only
    // by the destination test below.
    if (!named_apart &&
        (ext == "jpg" || (ext == "png" && converter.OutputFormat == kOutputWebOrJpeg))) {
      return true;
    }
    std::string dest = converter.DestinationName(files[i], static_cast<int>(i + 1), true);
    if (dest == files[i]) return true;
    // Any other existing file in the way that is not recognisably an earlier
    // product (X.jpg beside X.bmp with "Add nothing").
    if (FileExists(dest) && !ProductsStandApart(converter, files[i], dest)) return true;
  }
  return false;
}

// The same values as TThumbnailSettings' defaults (150 by 150, "tn_", reduce, auto-detect), so a
// converter set up here matches unread settings.
void InitThumbnailConverter(TJwImageConv& converter) {
  converter.OutputFormat = kOutputWebOrJpeg;
  converter.AddSubName = adAutoDetect;
  converter.MaxWidth = 150;
  converter.MaxHeight = 150;
  converter.ResizeMode = scReduce;
  converter.SubName = "tn_";
}

// A Resize or AppendToName outside its enum range, or a filter index ResampleFilterFromIndex
// rejects, leaves the converter's current value in place. The lossless block comes last so that it
// overrides the values set just before it.
void ApplyThumbnailSettings(const TThumbnailSettings& s, TJwImageConv& converter) {
  converter.SetDestFolder(s.SaveFolder);
  converter.SubName = s.ThumbPrefix;
  converter.OutputFormat = s.ConvertPngToJpeg ? kOutputJpeg : kOutputWebOrJpeg;
  if (s.Resize >= scNone && s.Resize <= scFill)
    converter.ResizeMode = static_cast<TResizeMode>(s.Resize);
  if (s.AppendToName >= adAutoDetect && s.AppendToName <= adRename) {
    converter.AddSubName = static_cast<TAddSubName>(s.AppendToName);
  }
  converter.MaxWidth = s.MaxWidth;
  converter.MaxHeight = s.MaxHeight;
  converter.JpgLossless = s.ResizeAlgorithm == kLosslessAlgorithm;
  // A negative ResizeAlgorithm means smart resampling; lossless sets it too.
  converter.SmartResample = converter.JpgLossless || s.ResizeAlgorithm < 0;
  if (converter.JpgLossless) {
    converter.ImageResampleFilter = TResampleFilter::Lanczos3;
  } else if (auto filter = ResampleFilterFromIndex(s.ResizeAlgorithm)) {
    converter.ImageResampleFilter = *filter;
  }
  converter.SetJpgQuality(s.JpgQuality);
  converter.SetImageBrightness(s.Brightness);
  converter.SetImageContrast(s.Contrast);
  converter.SetImageSharpness(s.Sharpness);
  converter.SetImageRotate(s.Rotate);
  if (converter.JpgLossless) {
    // The lossless state: nothing but quarter turns.
    converter.ResizeMode = scNone;
    converter.SetJpgQuality(100);
    converter.SetImageBrightness(0);
    converter.SetImageContrast(0);
    converter.SetImageSharpness(0);
    // The rotation is rounded from what the converter stored after SetImageRotate, not from
    // s.Rotate.
    converter.SetImageRotate(RoundToQuarter(converter.ImageRotate()));
  }
}

// OpenFolder stays empty because the converter holds no look-in folder. Lossless is tested before
// smart because a lossless converter also has SmartResample set; in that order 12 comes back,
// which is what ApplyThumbnailSettings reads.
TThumbnailSettings ThumbnailSettingsOf(const TJwImageConv& c, int filter_index) {
  TThumbnailSettings s;
  s.SaveFolder = c.DestFolder();
  s.ThumbPrefix = c.SubName;
  s.ConvertPngToJpeg = c.OutputFormat == kOutputJpeg;
  s.Resize = c.ResizeMode;
  s.AppendToName = c.AddSubName;
  s.FilterIndex = filter_index;
  s.MaxHeight = c.MaxHeight;
  s.MaxWidth = c.MaxWidth;
  s.ResizeAlgorithm = c.JpgLossless     ? kLosslessAlgorithm
                      : c.SmartResample ? -1
                                        : ResampleFilterIndex(c.ImageResampleFilter);
  s.JpgQuality = c.JpgQuality();
  s.Brightness = c.ImageBrightness();
  s.Contrast = c.ImageContrast();
  s.Sharpness = c.ImageSharpness();
  s.Rotate = c.ImageRotate();
  return s;
}

std::string ThumbnailFileMasks(int filter_index) {
  if (filter_index < 0 || filter_index > 10) filter_index = 0;
  return kFileMasks[filter_index];
}

// The break lists a file once even when several masks match it; names are sorted without regard to
// case.
std::vector<std::string> ListThumbnailFiles(const std::string& folder, int filter_index) {
  std::vector<std::string> masks = SplitMasks(ThumbnailFileMasks(filter_index));
  std::vector<std::string> names;
  for (const TFolderEntry& entry : ReadFolder(folder)) {
    if (!entry.is_regular) continue;  // folders, FIFOs, sockets, devices
    for (const std::string& mask : masks) {
      if (MatchMask(mask, entry.name)) {
        names.push_back(entry.name);
        break;
      }
    }
  }
  SortNoCase(names);
  return names;
}

std::string ResolveThumbnailFolder(const std::string& save_in, const std::string& look_in) {
  if (save_in.empty()) return {};
  return ExcludeTrailingSlash(AbsolutePath(save_in, look_in));
}

// Both early returns (the folder cannot be created, or the question is not answered Yes) come
// before the handlers are swapped, so nothing needs restoring on those paths.
TThumbnailBatchResult MakeThumbnails(TJwImageConv& converter, const std::string& look_in_folder,
                                     const std::vector<std::string>& file_names, TUserInterface& ui,
                                     int ahead, const TThumbnailProgress& progress) {
  TThumbnailBatchResult result;
  ui.ProcessEvents();

  // The destination of this batch.
  std::string folder = ResolveThumbnailFolder(converter.DestFolder(), look_in_folder);
  if (!folder.empty() && !FolderExists(folder)) {
    if (!ForceFolders(folder)) {
      std::string text = kDestFolderCannotBeCreated;
      // The folder takes the place of the message's "%s".
      text.replace(text.find("%s"), 2, folder);
      ui.ShowError(text);
      result.folder_failed = true;
      return result;
    }
    result.folder_created = true;
  }
  converter.SetResolvedDestFolder(folder);

  ui.ShowStatus("Creating thumbnails..");
  std::vector<std::string> files;
  // Files are joined to the folder, sorted and then stripped of products. As a result n, the
  // "(i/n)" status and the progress count cover only the pictures that will be converted.
  for (const std::string& name : file_names) files.push_back(JoinPath(look_in_folder, name));
  SortNoCase(files);
  files = WithoutBatchProducts(converter, files);
  const int n = static_cast<int>(files.size());

  // Any answer but Yes cancels before a file is written.
  if (n > 0 && WouldReplaceOriginals(converter, files)) {
    if (ui.Ask(kOverwriteQuestion, false) != TAnswer::Yes) {
      ui.ShowStatus(kReadyText);
      result.cancelled = true;
      return result;
    }
  }

  // Errors of the batch are shown as they come; the batch goes on.
  TJwImageConv::TErrorHandler saved = converter.OnError;
  converter.OnError = [&ui](const std::string& message, bool&) {
    ui.ShowError("Error - " + message);
  };
  // Notices (a size clamped to the limits) go to the status bar.
  auto saved_notice = converter.OnNotice;
  // A notice handler already set by the caller is kept; the status bar is used only when there is
  // none.
  if (!converter.OnNotice) {
    converter.OnNotice = [&ui](const std::string& text) { ui.ShowStatus(text); };
  }
  converter.ClearStop();
  std::vector<std::string> produced;
  TConvertJob job;
  job.converter = &converter;
  job.produced = n >= 2 ? &produced : nullptr;
  // The first callback runs before each file, and returning false stops the batch there. The
  // second runs after each file and counts it as created when its result is not empty.
  ConvertBatch(
      files, &job, 1, true, ahead,
      [&](size_t i) {
        if (progress && !progress(static_cast<int>(i), n)) {
          result.stopped = true;
          return false;
        }
        ui.ShowStatus("(" + std::to_string(i + 1) + "/" + std::to_string(n) + ") Processing " +
                      NamePart(files[i]) + "...");
        ui.ProcessEvents();
        return true;
      },
      [&](size_t, const TConvertJob* done) {
        if (!done[0].result.empty()) ++result.created;
      });
  // Runs after a stopped batch as well, since stopping only ends ConvertBatch.
  converter.OnError = saved;
  converter.OnNotice = saved_notice;

  ui.ShowStatus(kReadyText);
  // "1 thumbnail created", "3 thumbnails created"; zero counts as an error, including for an empty
  // or fully stopped batch.
  if (result.created > 0) {
    ui.ShowMessage(std::to_string(result.created) +
                   (result.created == 1 ? " thumbnail created" : " thumbnails created"));
  } else {
    ui.ShowError("No thumbnails created");
  }
  return result;
}

}  // namespace pictavo
