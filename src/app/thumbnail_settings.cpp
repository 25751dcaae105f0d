/*
 * Reads and writes the Thumbnails section of a TRegOrIni store: the thumbnail generator's settings
 * and, when given, its window layout. It also picks the folder the generator shows first. Reading
 * uses the caller's values as defaults for most keys and corrects the resize algorithm stored by
 * older versions, judged by the store's SettingsVersion. Writing stores every key whatever the
 * version.
 */
#include "app/thumbnail_settings.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"

namespace pictavo {
namespace {

// Settings versions: up to 3000 the section had neither the file type choice
// nor the algorithm; before 3500 the algorithm list had one filter less, so
// 10 was the lossless choice.
constexpr int kVersionWithAlgorithm = 3000;
constexpr int kVersionWithTwelveFilters = 3500;
constexpr int kOldLosslessAlgorithm = 10;

}  // namespace

void ReadThumbnailSettings(TRegOrIni& store, TThumbnailSettings& s,
                           TThumbnailWindowSettings* window) {
  const char* const sec = kThumbnailsSection;
  if (window) {
    // WindowStored records whether a placement was read; the other window keys fall back to the
    // values already in window.
    window->WindowStored = store.ReadPlacement(sec, "Window", ppAll, window->Window);
    window->FilesViewStyle = store.ReadInteger(sec, "FilesViewStyle", window->FilesViewStyle);
    window->FilesArrangeIcons =
        store.ReadInteger(sec, "FilesArrangeIcons", window->FilesArrangeIcons);
    window->SplitterPos = store.ReadInteger(sec, "SplitterPos", window->SplitterPos);
  }
  s.OpenFolder = store.ReadString(sec, "OpenFolder", s.OpenFolder);
  s.SaveFolder = store.ReadString(sec, "SaveFolder", s.SaveFolder);
  s.ThumbPrefix = store.ReadString(sec, "ThumbPrefix", s.ThumbPrefix);
  s.ConvertPngToJpeg = store.ReadBool(sec, "ConvertPngToJpeg", s.ConvertPngToJpeg);
  s.Resize = store.ReadInteger(sec, "Resize", s.Resize);
  s.AppendToName = store.ReadInteger(sec, "AppendToName", s.AppendToName);
  const bool has_algorithm = store.SettingsVersion > kVersionWithAlgorithm;
  // Unlike the other keys, the default here is 0 rather than the caller's value, and settings of
  // version 3000 or earlier always give 0.
  s.FilterIndex = has_algorithm ? store.ReadInteger(sec, "FilterIndex", 0) : 0;
  s.MaxHeight = store.ReadInteger(sec, "MaxHeight", s.MaxHeight);
  s.MaxWidth = store.ReadInteger(sec, "MaxWidth", s.MaxWidth);
  // The value -1 stays when the settings come from before the algorithm key: at version 2900 the
  // key is never read.
  int algorithm = -1;
  if (has_algorithm) {
    algorithm = store.ReadInteger(sec, "ResizeAlgorithm", s.ResizeAlgorithm);
    // At version 3200 a stored 10 becomes kLosslessAlgorithm; at version 3600 a stored 10 stays
    // 10.
    if (store.SettingsVersion < kVersionWithTwelveFilters && algorithm == kOldLosslessAlgorithm)
      algorithm = kLosslessAlgorithm;
    // Any value outside -1 to kLosslessAlgorithm falls back to -1.
    if (algorithm < -1 || algorithm > kLosslessAlgorithm) algorithm = -1;
  }
  s.ResizeAlgorithm = algorithm;
  s.JpgQuality = store.ReadInteger(sec, "JpgQuality", s.JpgQuality);
  s.Brightness = store.ReadInteger(sec, "Brightness", s.Brightness);
  s.Contrast = store.ReadInteger(sec, "Contrast", s.Contrast);
  s.Sharpness = store.ReadInteger(sec, "Sharpness", s.Sharpness);
  s.Rotate = store.ReadFloat(sec, "Rotate", s.Rotate);
}

void WriteThumbnailSettings(TRegOrIni& store, const TThumbnailSettings& s,
                            const TThumbnailWindowSettings* window) {
  const char* const sec = kThumbnailsSection;
  if (window) {
    // A maximised window writes only ppState, so the normal bounds stored earlier stay as they
    // were.
    store.WritePlacement(sec, "Window", window->Maximized ? ppState : ppAll, window->Window);
    store.WriteInteger(sec, "FilesViewStyle", window->FilesViewStyle);
    store.WriteInteger(sec, "FilesArrangeIcons", window->FilesArrangeIcons);
    store.WriteInteger(sec, "SplitterPos", window->SplitterPos);
  }
  store.WriteString(sec, "OpenFolder", s.OpenFolder);
  store.WriteString(sec, "SaveFolder", s.SaveFolder);
  store.WriteString(sec, "ThumbPrefix", s.ThumbPrefix);
  store.WriteBool(sec, "ConvertPngToJpeg", s.ConvertPngToJpeg);
  store.WriteInteger(sec, "AppendToName", s.AppendToName);
  // FilterIndex and ResizeAlgorithm are always written, even though reading skips them for old
  // versions.
  store.WriteInteger(sec, "FilterIndex", s.FilterIndex);
  store.WriteInteger(sec, "MaxHeight", s.MaxHeight);
  store.WriteInteger(sec, "MaxWidth", s.MaxWidth);
  store.WriteInteger(sec, "ResizeAlgorithm", s.ResizeAlgorithm);
  store.WriteInteger(sec, "JpgQuality", s.JpgQuality);
  store.WriteInteger(sec, "Brightness", s.Brightness);
  store.WriteInteger(sec, "Contrast", s.Contrast);
  store.WriteInteger(sec, "Sharpness", s.Sharpness);
  // The keys are written in a different order from the one they are read in; each is addressed by
  // section and name, so the order does not affect reading.
  store.WriteInteger(sec, "Resize", s.Resize);
  store.WriteFloat(sec, "Rotate", s.Rotate);
}

std::string ThumbnailStartFolder(const std::string& stored_folder) {
  // The stored folder wins only while it still exists. An empty or missing folder falls through to
  // pictures, then documents, and HomeFolder is returned without any check.
  if (!stored_folder.empty() && FolderExists(stored_folder)) return stored_folder;
  for (const std::string& folder : {UserPicturesFolder(), UserDocumentsFolder()}) {
    if (!folder.empty() && FolderExists(folder)) return folder;
  }
  return HomeFolder();
}

}  // namespace pictavo
