#pragma once
// The thumbnail generator's batch: converts the chosen files of one folder
// with the generator's converter, asks before it would overwrite original
// pictures, reports every step in the status bar and ends with the number of
// thumbnails created.
#include <functional>
#include <string>
#include <vector>

#include "imaging/image_conv.h"

namespace pictavo {

class TUserInterface;

// The conversion settings of section "Thumbnails" (the dialog's window,
// view and splitter keys are kept by the dialog itself).
struct TThumbnailSettings {
  std::string OpenFolder;
  std::string SaveFolder;           // DestFolder
  std::string ThumbPrefix = "tn_";  // SubName
  bool ConvertPngToJpeg = false;    // OutputFormat 3, else 10002
  int Resize = scReduce;            // ResizeMode
  int AppendToName = adAutoDetect;  // AddSubName
  int FilterIndex = 0;              // file type choice
  int MaxHeight = 150;
  int MaxWidth = 150;
  int ResizeAlgorithm = -1;  // -1 smart, 0..11 a filter number, 12 lossless
  int JpgQuality = 80;
  int Brightness = 0;
  int Contrast = 0;
  int Sharpness = 0;
  double Rotate = 0;
};

// ResizeAlgorithm value of the lossless choice.
inline constexpr int kLosslessAlgorithm = 12;

// The generator's converter before its settings are read.
void InitThumbnailConverter(TJwImageConv& converter);
// Copies the settings into the converter. The lossless choice also sets
// "No resize", quality 100, brightness, contrast and sharpness 0 and rounds
// the rotation to a multiple of 90 degrees (halves to the even multiple).
void ApplyThumbnailSettings(const TThumbnailSettings& settings, TJwImageConv& converter);
// The settings a converter holds (ResizeAlgorithm: 12 lossless, -1 smart,
// else the filter number).
TThumbnailSettings ThumbnailSettingsOf(const TJwImageConv& converter, int filter_index);

// File masks of a file type choice ("*.jpg;*.jpeg;..."); other indexes give
// those of "All images". GIF files are never listed.
std::string ThumbnailFileMasks(int filter_index);
// Names (without folder) of the files of a folder that the choice lists.
std::vector<std::string> ListThumbnailFiles(const std::string& folder, int filter_index);

// The batch's destination folder for a "Save in" text and the look-in
// folder: "" for an empty text, an absolute one as it is (normalised), any
// other taken relative to the look-in folder.
std::string ResolveThumbnailFolder(const std::string& save_in, const std::string& look_in);

// The files of a batch without the products of the batch's own naming: a
// file that another file of the batch becomes, or one that already carries
// the prefix or suffix where the thumbnails go (a second run over a folder
// that holds its thumbnails makes thumbnails of the new pictures only).
// With "Add nothing" nothing tells products from originals: all stay.
std::vector<std::string> WithoutBatchProducts(const TJwImageConv& converter,
                                              const std::vector<std::string>& files);
// True when the batch would write over an original picture: the generator's
// rule (JPEG or PNG files without prefix, suffix or "Save in"), a file that is
// its own destination, or an existing destination that is not recognisably a
// thumbnail (with "Add nothing", X.bmp would replace an unrelated X.jpg).
bool WouldReplaceOriginals(const TJwImageConv& converter, const std::vector<std::string>& files);

struct TThumbnailBatchResult {
  int created = 0;              // thumbnails created
  bool folder_created = false;  // the destination folder was created
  bool cancelled = false;       // the overwrite question was answered No
  bool folder_failed = false;   // the destination folder could not be created
  bool stopped = false;         // the batch was stopped before its last picture
};

// Called before picture `index` (0-based) of `count` is converted; false
// stops the batch there (the pictures made so far stay and are counted).
using TThumbnailProgress = std::function<bool(int index, int count)>;

// Converts the files (names within look_in_folder) with the converter:
// status "Creating thumbnails..", "(i/n) Processing NAME...", the question
// "Are you sure you want to overwrite the original pictures?" when the
// thumbnails would replace originals (WouldReplaceOriginals; products of
// the batch's own naming are left out first, WithoutBatchProducts), errors as "Error - " + message,
// then "N thumbnail(s) created" or "No thumbnails created". The pixel work
// of up to `ahead` files runs at once (< 1: one per core); files and reports
// are those of a run one file after the other. progress (when set) follows
// the batch and may stop it between pictures.
TThumbnailBatchResult MakeThumbnails(TJwImageConv& converter, const std::string& look_in_folder,
                                     const std::vector<std::string>& file_names, TUserInterface& ui,
                                     int ahead = 0, const TThumbnailProgress& progress = {});

}  // namespace pictavo
