#pragma once
// EXIF tags of a picture (read through libexif), the capture data as the
// album shows it, and the one change the converter makes to kept EXIF data:
// the orientation set to 1.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace pictavo {

struct TExifInfo {
  bool present = false;            // an EXIF block was found and parsed
  std::string date_time_original;  // "yyyy:mm:dd hh:nn:ss" as stored; "" when missing
  double exposure_time = 0;        // seconds; 0 when missing
  double f_number = 0;             // 0 when missing
  int orientation = 1;             // 1..8; 1 when missing or out of range
  // Capture data. Texts are UTF-8 (bytes that are no UTF-8 taken as
  // Windows-1252), without control characters, trimmed and at most 255
  // bytes; "" when missing. Numbers are 0 when missing, not positive or not
  // finite (a rational with a zero denominator is missing).
  std::string make, model;            // the camera
  std::string lens_make, lens_model;  // the lens
  int iso = 0;                        // ISOSpeedRatings, else ISOSpeed
  double focal_length = 0;            // millimetres
};

// Parses an EXIF block: the APP1 payload starting with "Exif\0\0" (or a bare
// TIFF structure). Malformed data gives present = false or missing tags.
TExifInfo ParseExif(std::span<const uint8_t> block);
// EXIF of a JPEG file's bytes (its first EXIF APP1 segment).
TExifInfo ReadJpegExifInfo(std::span<const uint8_t> jpeg);
// EXIF of a HEIF/HEIC file's bytes (the primary picture's "Exif" item, read
// through libheif; at most 4 MB of it).
TExifInfo ReadHeifExifInfo(std::span<const uint8_t> heif);
// EXIF of a picture file; JPEG and HEIF files carry EXIF here. Reads at most
// a JPEG file's first 256 KB, and of a HEIF file its boxes and its EXIF item;
// an unreadable file gives present = false.
TExifInfo ReadExifFile(const std::string& path);

// Sets the orientation tag of IFD0 in an EXIF APP1 payload (in place, all
// other bytes unchanged). Returns false when the block has no orientation tag
// or is malformed (the block is then left as it was).
bool SetExifOrientation(std::string& block, int orientation);

// Sets the orientation in the first EXIF APP1 segment of JPEG bytes, in
// place; false when there is none or it has no orientation tag.
bool SetJpegExifOrientation(std::span<uint8_t> jpeg, int orientation);

// "yyyy:mm:dd hh:nn:ss" as a local time; false when it cannot be read.
bool ExifDateToTime(std::string_view text, std::time_t& out);
// The same as a broken-down time (no time zone applied: the camera's clock
// as it was); false when it cannot be read.
bool ExifDateToTm(std::string_view text, std::tm& out);

// ---- the capture data as the album writes it (plain text, not escaped;
// "" when the tags are missing)

// Make and model ("Canon EOS R6"): the make is left out when the model
// already starts with it or with its first word ("NIKON CORPORATION" and
// "NIKON D750" give "NIKON D750").
std::string ExifCameraText(const TExifInfo& info);
// The lens model, with the lens make before it by the same rule.
std::string ExifLensText(const TExifInfo& info);
// "1/250 s" below a quarter second, else "0.3 s", "2 s", "2.5 s".
std::string ExifShutterText(const TExifInfo& info);
// "f/5.6", "f/8".
std::string ExifApertureText(const TExifInfo& info);
// "ISO 200".
std::string ExifIsoText(const TExifInfo& info);
// "35 mm", "4.3 mm".
std::string ExifFocalLengthText(const TExifInfo& info);
// The four above that are present, joined by ", ": "1/250 s, f/5.6, ISO
// 200, 35 mm".
std::string ExifExposureText(const TExifInfo& info);

}  // namespace pictavo
