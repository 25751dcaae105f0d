#pragma once
// Build-time image objects: the file a page links to for a picture or its
// thumbnail (converted, copied into the image folder, a prepared file next to
// the source, or the source itself), measured with the header reader.
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image_conv.h"
#include "imaging/responsive_images.h"
#include "platform/file_system.h"

namespace pictavo {

class TProductManifests;
class TUserInterface;

// The five switches of an image object.
struct TImageSwitches {
  bool process = true;     // "&Process images" (and the image folder is usable)
  bool force = false;      // album options give "imagesharpness" or "imagequality"
  bool copy = true;        // "Copy images to specified &folder"
  bool overwrite = true;   // "O&verwrite images"
  bool lower_case = true;  // "&Use lowercase URLs"
  // The build's records of the products it made: a product whose source,
  // settings and file are unchanged since it was made is kept as it is,
  // whatever overwrite says. With their ForceRemake every product is made
  // again (overwrite on, prepared files not used). Null: nothing is kept
  // that the other switches would make again.
  TProductManifests* products = nullptr;
  // Responsive copies (several widths and WebP for pictures, a double-size
  // copy for thumbnails) that the pages ask for (TImageObj::Responsive),
  // made beside the image in the converter's destination folder when images
  // are copied there; null: none.
  std::shared_ptr<const TResponsiveOptions> responsive;
  // Sources reached through a symbolic link that leads out of the album's
  // folders: published only as pictures made from their pixels (always
  // converted while pictures are processed), never linked or copied as they
  // are. Null: none.
  std::shared_ptr<const std::set<std::string>> linked_from_outside;
};

// The settings of a converter that shape the pictures it makes (not their
// names): products made with other settings are made again.
std::string ProductSettings(const TJwImageConv& converter);
// The settings of a product that is a copy of its source (location data
// dropped unless keep_location).
std::string CopyProductSettings(bool keep_location);

class TImageObj {
 public:
  // Produces and measures the image of `source` with `converter`. Status
  // texts and, through the converter, error reports go to ui (may be null).
  TImageObj(const std::string& source, TJwImageConv& converter, bool process, bool force, bool copy,
            bool overwrite, bool lower_case, TUserInterface* ui = nullptr);
  TImageObj(const std::string& source, TJwImageConv& converter, const TImageSwitches& switches,
            TUserInterface* ui = nullptr);

  // A picture image and its thumbnail together: when both must be
  // converted, the source is decoded once (at the reduced JPEG scale that
  // serves the larger output) and both are made from it.
  static std::pair<std::unique_ptr<TImageObj>, std::unique_ptr<TImageObj>> MakePair(
      const std::string& source, TJwImageConv& picture_converter,
      const TImageSwitches& picture_switches, TJwImageConv& thumbnail_converter,
      const TImageSwitches& thumbnail_switches, TUserInterface* ui = nullptr);

  // Measures the image path again when its file date changed.
  void Refresh();
  // An object made ahead on a worker thread with a copy of the build's
  // converter is handed to the build's own converter once that copy is gone,
  // so the object never keeps a pointer to it.
  void AdoptConverter(TJwImageConv& converter) { converter_ = &converter; }

  const std::string& ImagePath() const { return image_path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int64_t FileSize() const { return file_size_; }  // -1 when missing
  std::time_t FileDate() const { return file_date_; }
  // True when the object converted its source (for the build's report).
  bool Converted() const { return converted_; }
  // True when the object kept a product made by an earlier build (its
  // source, settings and file unchanged) instead of making it again.
  bool KeptEarlierProduct() const { return kept_; }
  // The responsive copies of the image with these options (made on first
  // use, from one decode of the source, and again when the options change),
  // with the settings of converter (the build's converter of this object's
  // kind: an object made ahead on a worker thread may have been made with a
  // copy of it that is gone); empty lists with null options, when images
  // are not copied into the converter's folder, or when none could be made.
  const TResponsiveSet& Responsive(const TResponsiveOptions* options,
                                   const TJwImageConv& converter);

  // The file the converter would produce for source, placed in the source's
  // own folder (the source itself with an empty SubName); it counts only
  // when it exists.
  static std::string PreparedFile(const TJwImageConv& converter, const std::string& source);

 private:
  struct TDeferred {};
  TImageObj(TDeferred, const std::string& source, TJwImageConv& converter,
            const TImageSwitches& switches, TUserInterface* ui);
  void BeginConvert();
  // True when the object's conversion wants a double-size copy beside it.
  bool WantsDoubleSize() const;
  // Makes the responsive copies beside display (on the converting thread).
  void MakeCopies(const TDisplayCopy& display);
  void EndConvert(const std::string& result);
  void Finish();
  void Measure();

  std::string image_path_;
  int width_ = 0;
  int height_ = 0;
  int64_t file_size_ = -1;
  std::time_t file_date_ = 0;
  int64_t file_date_nsec_ = 0;

  std::string source_;
  TJwImageConv* converter_ = nullptr;
  TImageSwitches switches_;
  TUserInterface* ui_ = nullptr;
  std::string prepared_;  // the prepared file when it exists, else the source
  std::string named_;     // the path whose name the products take (NamedSource)
  bool convert_ = false;
  bool converted_ = false;
  bool linked_ = false;  // the source lies outside the album's folders
  bool kept_ = false;
  std::string product_;  // what a conversion writes (with a product record)
  std::optional<TFileStat> source_before_, product_before_;  // taken before converting
  std::optional<TResponsiveSet> responsive_;
  std::optional<TResponsiveOptions> responsive_options_;  // what responsive_ was made with
};

// ---- distinct names for the pictures of a build

// Gives every picture of a build its own products: the sources (in album
// order, each once) whose resized copy or thumbnail would land on a file
// that an earlier source's products take, or on another source of the list,
// are named as DistinctName with the first free number from 2 ("x_2.jpg",
// "tn_x_2.jpg"). A source keeps its plain names whenever they are free; the
// numbered names also avoid every plain name a later source takes. Names
// compare without regard to case (the album may be served from a system that
// ignores it). Products that do not depend on the picture's name (a renaming
// pattern without fields) cannot be told apart and are left as they are.
// The converters' own DestinationNames are not consulted.
TDestinationNames AssignDestinationNames(const std::vector<std::string>& sources,
                                         const TJwImageConv& picture_converter,
                                         const TImageSwitches& picture_switches,
                                         const TJwImageConv& thumbnail_converter,
                                         const TImageSwitches& thumbnail_switches);

// ---- the converter set-ups of a build

// Program options that shape the build's images.
struct TBuildImageOptions {
  bool AutomaticResize = true;        // "&Process images"
  bool CopyImages = true;             // "Copy images to specified &folder"
  bool OverwriteImages = true;        // "O&verwrite images"
  bool LowercaseUrls = true;          // "&Use lowercase URLs"
  std::string ImageMaxWidth = "650";  // empty: no limit
  std::string ImageMaxHeight = "450";
  std::string ImageFolder = "images";  // relative to the album's output folder
};

// A template's album options that concern images (nullopt: not given).
struct TAlbumImageOptions {
  std::optional<std::string> imageprefix, thumbprefix;
  std::optional<std::string> imagemaxsize, thumbmaxsize;
  std::optional<std::string> imagequality, thumbquality;
  std::optional<std::string> imagesharpness, thumbsharpness;
  std::optional<std::string> imageoverwrite, thumboverwrite;
};

// What a build's image objects are made with.
struct TBuildImageSetup {
  TImageSwitches picture_switches;
  TImageSwitches thumbnail_switches;
  std::string image_folder;  // with trailing "/"; empty when not copying
};

// Parses a size album option "WxH" (the letter x in either case): the width
// is the number before the x (default_width when it is not a number), the
// height the number after it (the width when missing or not a number).
void ParseSizeOption(const std::string& text, int default_width, int& width, int& height);

// Sets up the picture and thumbnail converters at the start of a build for
// the album written into output_folder, creates the image folder when images
// are copied (copying and processing are switched off when it cannot be
// created or written), and returns the switches of the build's objects.
TBuildImageSetup SetupBuildConverters(const TBuildImageOptions& options,
                                      const TAlbumImageOptions& album,
                                      const std::string& output_folder,
                                      TJwImageConv& picture_converter,
                                      TJwImageConv& thumbnail_converter);

}  // namespace pictavo
