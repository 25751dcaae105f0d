/*
 * Reads EXIF tags from JPEG bytes, HEIF bytes or a picture file into a TExifInfo through libexif,
 * sets the orientation value in place, reads EXIF date strings and formats the capture data as
 * album text. ParseExif is the hub: ReadJpegExifInfo hands it the APP1 payload, and
 * HeifContextExif hands it the primary picture's Exif item with its four-byte offset prefix
 * skipped. ReadExifFile chooses between the two by checking the file's first bytes. Each tag
 * reader returns 0 or "" for a missing or malformed entry, so those TExifInfo fields keep their
 * defaults. SetExifOrientation walks IFD0 by hand and writes only the two value bytes, while the
 * Exif*Text functions only read a filled TExifInfo.
 */
#include "imaging/exif.h"

#include <fmt/format.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "imaging/codecs/codec.h"
#include "pictures/heif_header.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace pictavo {
namespace {

// The six-byte APP1 prefix. ParseExif puts it in front of a bare TIFF block, so the loader always
// sees the layout of a JPEG APP1 payload.
constexpr char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

// Lets unique_ptr drop the ExifData reference on every return path of ParseExif.
struct TExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// Only the first component is read, and it needs a full 8-byte numerator and denominator pair. A
// zero denominator gives 0, which counts as missing; 1/250 gives 0.004.
double RationalValue(ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return 0;
  if (entry->format == EXIF_FORMAT_RATIONAL && entry->size >= 8) {
    ExifRational r = exif_get_rational(entry->data, order);
    return r.denominator == 0 ? 0 : static_cast<double>(r.numerator) / r.denominator;
  }
  if (entry->format == EXIF_FORMAT_SRATIONAL && entry->size >= 8) {
    ExifSRational r = exif_get_srational(entry->data, order);
    return r.denominator == 0 ? 0 : static_cast<double>(r.numerator) / r.denominator;
  }
  return 0;
}

// A LONG keeps only its low 16 bits, so a LONG of 6 reads as 6. Any other format gives 0, which
// ParseExif turns into orientation 1.
int ShortValue(ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return 0;
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
    return exif_get_short(entry->data, order);
  }
  if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
    return static_cast<int>(exif_get_long(entry->data, order) & 0xFFFF);
  }
  return 0;
}

// strnlen is bounded by the entry size, so a value without a terminating NUL is cut at the end of
// the entry instead of being read past it.
std::string AsciiValue(ExifEntry* entry) {
  if (entry == nullptr || entry->data == nullptr || entry->size == 0) return {};
  const char* text = reinterpret_cast<const char*>(entry->data);
  size_t length = strnlen(text, entry->size);
  return std::string(text, length);
}

// SHORT or LONG, unsigned; 0 when missing or of another format.
uint32_t UnsignedValue(ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return 0;
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
    return exif_get_short(entry->data, order);
  }
  if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
    return exif_get_long(entry->data, order);
  }
  return 0;
}

// A positive finite number, else 0.
double PositiveOrZero(double value) {
  return std::isfinite(value) && value > 0 ? value : 0;
}

// The 255-byte limit on capture texts that TExifInfo promises.
constexpr size_t kMaxTextBytes = 255;

// A text tag (ASCII, or UNDEFINED as some writers store lens names) as
// UTF-8: up to the first NUL within the entry's own bytes, legacy bytes as
// Windows-1252, control characters dropped, blanks trimmed, cut to
// kMaxTextBytes on a character boundary.
std::string TextValue(ExifEntry* entry) {
  if (entry == nullptr || entry->data == nullptr || entry->size == 0) return {};
  if (entry->format != EXIF_FORMAT_ASCII && entry->format != EXIF_FORMAT_UNDEFINED) return {};
  // The whole value is decoded to UTF-8 first, so the filter below works on code points rather
  // than raw legacy bytes.
  const std::string decoded = DecodeLegacyText(AsciiValue(entry));
  std::string text;
  size_t pos = 0;
  while (pos < decoded.size()) {
    const size_t start = pos;
    // NextCodePoint moves pos past one code point, so pos - start is that character's byte length.
    const char32_t c = NextCodePoint(decoded, pos);
    // C0 and C1 controls and replacement characters become one space, and a run of them collapses
    // into it. None is added at the start; the trim below removes any at the end.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD) {
      if (!text.empty() && text.back() != ' ') text += ' ';
      continue;
    }
    // Stops before a character that would pass the limit, so a multibyte character is never split.
    if (text.size() + (pos - start) > kMaxTextBytes) break;
    text.append(decoded, start, pos - start);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Only ASCII letters are folded, and an empty prefix never matches. This keeps MakeAndModel from
// treating an empty first word as a match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.empty() || text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// "Make Model" without the make said twice.
std::string MakeAndModel(const std::string& make, const std::string& model) {
  if (model.empty()) return make;
  if (make.empty()) return model;
  if (StartsWithNoCase(model, make)) return model;
  // For "NIKON CORPORATION" and "NIKON D750" the whole make does not prefix the model, but the
  // first word "NIKON" does, followed by a space, so only the model is kept.
  const std::string first_word = make.substr(0, make.find(' '));
  // The boundary test keeps make "LEICA CAMERA AG" with model "LEICAFLEX", since 'F' follows the
  // word; the result is "LEICA CAMERA AG LEICAFLEX".
  if (StartsWithNoCase(model, first_word) &&
      (model.size() == first_word.size() || model[first_word.size()] == ' ' ||
       model[first_word.size()] == '-'))
    return model;
  return make + " " + model;
}

// At most one decimal (halves rounded up), without a trailing ".0".
std::string ShortDecimal(double value) {
  // The value is rounded to tenths before formatting: 5.6 gives "5.6", while 8 gives "8.0" and
  // then "8".
  std::string text = fmt::format("{:.1f}", std::floor(value * 10 + 0.5) / 10);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

// A missing IFD gives null, which every tag reader treats as a missing tag.
ExifEntry* FindEntry(ExifData* data, ExifIfd ifd, ExifTag tag) {
  return data->ifd[ifd] ? exif_content_get_entry(data->ifd[ifd], tag) : nullptr;
}

// Raw TIFF reads for SetExifOrientation and HeifContextExif. The caller must make sure the bytes
// are in range.
uint16_t Get16(const uint8_t* p, bool little) {
  return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Get32(const uint8_t* p, bool little) {
  return little ? (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24)
                : (static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                   static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

}  // namespace

TExifInfo ParseExif(std::span<const uint8_t> block) {
  TExifInfo info;
  // Under 8 bytes cannot hold a TIFF header. The 16 MB cap also keeps the unsigned int size passed
  // to the loader in range.
  if (block.size() < 8 || block.size() > 16 * 1024 * 1024) return info;
  std::string buffer;
  // Data that starts with the header is copied as it is. A bare TIFF block gets the header
  // prepended.
  if (std::memcmp(block.data(), kExifHeader, sizeof kExifHeader) != 0) {
    buffer.assign(kExifHeader, sizeof kExifHeader);
  }
  buffer.append(reinterpret_cast<const char*>(block.data()), block.size());

  std::unique_ptr<ExifData, TExifDataDeleter> data(exif_data_new());
  if (!data) return info;
  // Read the tags as stored: no fixing up, no maker-note interpretation.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  // The load result is not checked. Success is judged below by whether any IFD holds entries.
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(buffer.data()),
                      static_cast<unsigned int>(buffer.size()));
  ExifData* d = data.get();
  bool any = false;
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
    if (d->ifd[i] && d->ifd[i]->count > 0) any = true;
  }
  if (!any) return info;
  info.present = true;
  ExifByteOrder order = exif_data_get_byte_order(d);

  int orientation = ShortValue(FindEntry(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION), order);
  // Orientation 0, 9 or a missing tag all become 1.
  info.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  info.date_time_original = AsciiValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
  // Some writers put DateTimeOriginal in IFD0, so it is tried when the EXIF IFD has none.
  if (info.date_time_original.empty()) {
    info.date_time_original = AsciiValue(FindEntry(d, EXIF_IFD_0, EXIF_TAG_DATE_TIME_ORIGINAL));
  }
  info.exposure_time = RationalValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME), order);
  info.f_number = RationalValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER), order);
  // A negative, zero or NaN value becomes 0, so the text functions treat it as missing.
  info.exposure_time = PositiveOrZero(info.exposure_time);
  info.f_number = PositiveOrZero(info.f_number);

  info.make = TextValue(FindEntry(d, EXIF_IFD_0, EXIF_TAG_MAKE));
  info.model = TextValue(FindEntry(d, EXIF_IFD_0, EXIF_TAG_MODEL));
  info.lens_make = TextValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_LENS_MAKE));
  info.lens_model = TextValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_LENS_MODEL));
  // ISOSpeedRatings (PhotographicSensitivity) tops out at 65535; the exact
  // value then is in ISOSpeed.
  uint32_t iso = UnsignedValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS), order);
  if (iso == 0 || iso == 65535) {
    const uint32_t speed = UnsignedValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED), order);
    if (speed != 0) iso = speed;
  }
  // Values above ten million are dropped as missing. This also keeps the cast to int in range for
  // any 32-bit LONG.
  info.iso = iso > 10000000 ? 0 : static_cast<int>(iso);
  info.focal_length =
      PositiveOrZero(RationalValue(FindEntry(d, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH), order));
  return info;
}

// Only the payload of the segment found by ReadJpegExif is parsed. No segment gives a default
// TExifInfo with present = false.
TExifInfo ReadJpegExifInfo(std::span<const uint8_t> jpeg) {
  std::optional<std::string> block = ReadJpegExif(jpeg);
  if (!block) return {};
  return ParseExif(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(block->data()), block->size()));
}

namespace {

struct THeifContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THeifHandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using THeifContext = std::unique_ptr<heif_context, THeifContextDeleter>;

// The cap for the EXIF item copied out of a HEIF file, checked before the buffer is allocated.
constexpr size_t kMaxHeifExifBytes = 4 * 1024 * 1024;

// The EXIF item of the primary picture of a HEIF context that has read its
// boxes. The item starts with the big-endian offset of the TIFF header
// after those four bytes.
TExifInfo HeifContextExif(heif_context* context) {
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context, &raw).code != heif_error_Ok || !raw) return {};
  std::unique_ptr<heif_image_handle, THeifHandleDeleter> handle(raw);
  heif_item_id id = 0;
  // Only the first Exif metadata block of the primary picture is read.
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return {};
  const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
  // The item needs the 4-byte offset plus an 8-byte TIFF header.
  if (size < 4 + 8 || size > kMaxHeifExifBytes) return {};
  std::vector<uint8_t> item(size);
  if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok)
    return {};
  const uint32_t offset = Get32(item.data(), false);
  // The bound leaves at least 8 bytes after the skip. With size 100 the offset can be at most 88,
  // and an offset of 6 skips a leading "Exif\0\0" so that ParseExif sees a bare TIFF block.
  if (offset > size - 4 - 8) return {};
  return ParseExif(std::span<const uint8_t>(item).subspan(4 + offset));
}

}  // namespace

TExifInfo ReadHeifExifInfo(std::span<const uint8_t> heif) {
  if (!IsHeifFile(heif)) return {};
  THeifContext context(heif_context_alloc());
  // libheif reads the bytes in place, so they must stay valid while the context lives; here that
  // is until this function returns.
  if (!context ||
      heif_context_read_from_memory_without_copy(context.get(), heif.data(), heif.size(), nullptr)
              .code != heif_error_Ok)
    return {};
  return HeifContextExif(context.get());
}

TExifInfo ReadExifFile(const std::string& path) {
  // The head is enough for a JPEG's EXIF segment. For HEIF it only serves the type check, and
  // libheif then reads the file by path.
  std::optional<std::string> head = ReadFileHead(path, 256 * 1024);
  if (!head) return {};
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head->data()),
                                       head->size());
  if (IsHeifFile(bytes)) {
    // libheif reads the boxes and the EXIF item, not the whole file.
    THeifContext context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
      return {};
    return HeifContextExif(context.get());
  }
  // Any file that is not HEIF is searched for a JPEG EXIF segment in its first 256 KB.
  return ReadJpegExifInfo(bytes);
}

bool SetExifOrientation(std::string& block, int orientation) {
  size_t base = 0;
  if (block.size() >= sizeof kExifHeader &&
      std::memcmp(block.data(), kExifHeader, sizeof kExifHeader) == 0) {
    // IFD offsets are relative to the TIFF header, so base skips the APP1 prefix when there is
    // one.
    base = sizeof kExifHeader;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(block.data());
  size_t size = block.size();
  if (size < base + 8) return false;
  const uint8_t* tiff = bytes + base;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return false;
  }
  size_t tiff_size = size - base;
  // 42 is the TIFF magic number, read in the byte order just found.
  if (Get16(tiff + 2, little) != 42) return false;
  uint32_t ifd = Get32(tiff + 4, little);
  // The IFD must start after the 8-byte header and leave room for its 2-byte entry count.
  if (ifd < 8 || static_cast<size_t>(ifd) + 2 > tiff_size) return false;
  size_t count = Get16(tiff + ifd, little);
  for (size_t i = 0; i < count; ++i) {
    // Each entry is 12 bytes: tag, type, count and a 4-byte value field.
    size_t entry = static_cast<size_t>(ifd) + 2 + i * 12;
    // Each failure returns before anything is written, so a malformed block is left as it was.
    if (entry + 12 > tiff_size) return false;
    if (Get16(tiff + entry, little) != 0x0112) continue;
    uint16_t type = Get16(tiff + entry + 2, little);
    uint32_t n = Get32(tiff + entry + 4, little);
    if (type != 3 || n < 1) return false;  // SHORT, value inside the entry
    // A single SHORT sits in the first two bytes of the value field, written in the block's byte
    // order. Orientation 6 is stored as 06 00 for "II" and as 00 06 for "MM".
    uint8_t* value = bytes + base + entry + 8;
    if (little) {
      value[0] = static_cast<uint8_t>(orientation);
      value[1] = static_cast<uint8_t>(orientation >> 8);
    } else {
      value[0] = static_cast<uint8_t>(orientation >> 8);
      value[1] = static_cast<uint8_t>(orientation);
    }
    return true;
  }
  return false;
}

bool SetJpegExifOrientation(std::span<uint8_t> jpeg, int orientation) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    if (jpeg[pos] != 0xFF) return false;
    uint8_t code = jpeg[pos + 1];
    // A run of 0xFF fill bytes is skipped one byte at a time.
    if (code == 0xFF) {
      ++pos;
      continue;
    }
    // Start of scan or end of image ends the header segments without an EXIF segment being found.
    if (code == 0xDA || code == 0xD9) return false;
    // TEM and restart markers carry no length field.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      pos += 2;
      continue;
    }
    // The big-endian length includes its own two bytes. A length of 16 makes the segment cover pos
    // to pos + 18.
    size_t length = static_cast<size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (length < 2 || pos + 2 + length > jpeg.size()) return false;
    // Only an APP1 that starts with the Exif header counts. Other APP1 segments, such as XMP, are
    // passed over.
    if (code == 0xE1 && length >= 2 + sizeof kExifHeader &&
        std::memcmp(jpeg.data() + pos + 4, kExifHeader, sizeof kExifHeader) == 0) {
      std::string block(reinterpret_cast<const char*>(jpeg.data() + pos + 4), length - 2);
      // If the first EXIF segment has no usable orientation, the search stops there with false.
      if (!SetExifOrientation(block, orientation)) return false;
      // The patched copy has the same size as the original, so the segment length and the rest of
      // the JPEG stay valid.
      std::memcpy(jpeg.data() + pos + 4, block.data(), block.size());
      return true;
    }
    pos += 2 + length;
  }
  return false;
}

bool ExifDateToTm(std::string_view text, std::tm& out) {
  // year in characters 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16,
  // second 18-19.
  if (text.size() < 19) return false;
  // Reads a fixed-width run of digits. Any non-digit, including a space-filled unknown date,
  // refuses the whole string.
  auto number = [&](size_t pos, size_t length, int& value) {
    value = 0;
    for (size_t i = pos; i < pos + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second)) {
    return false;
  }
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The weekday and day of the year from the calendar alone; a day past
  // the month's end ("2021:02:30") is refused.
  std::tm check = tm;
  const std::time_t t = timegm(&check);
  // -1 is also the valid time one second before 1970, so a result of -1 is only refused outside
  // 1969.
  if (t == static_cast<std::time_t>(-1) && year != 1969) return false;
  // timegm normalizes its copy: "2021:02:30" becomes March 2, the day and month no longer match,
  // and the date is refused.
  if (check.tm_mday != day || check.tm_mon != month - 1) return false;
  tm.tm_wday = check.tm_wday;
  tm.tm_yday = check.tm_yday;
  // -1 lets mktime in ExifDateToTime decide daylight saving time for the local zone.
  tm.tm_isdst = -1;
  out = tm;
  return true;
}

bool ExifDateToTime(std::string_view text, std::time_t& out) {
  std::tm tm{};
  if (!ExifDateToTm(text, tm)) return false;
  // mktime takes the fields as local time, so the camera clock is read in this machine's time
  // zone.
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  out = t;
  return true;
}

std::string ExifCameraText(const TExifInfo& info) {
  return MakeAndModel(info.make, info.model);
}

std::string ExifLensText(const TExifInfo& info) {
  if (info.lens_model.empty()) return {};
  return MakeAndModel(info.lens_make, info.lens_model);
}

std::string ExifShutterText(const TExifInfo& info) {
  const double t = info.exposure_time;
  // Written as !(t > 0) so that NaN is refused as well.
  if (!(t > 0) || !std::isfinite(t)) return {};
  // 0.004 gives "1/250 s" and 0.25 gives "1/4 s". Above a quarter second, 0.3 gives "0.3 s".
  if (t <= 0.25) return fmt::format("1/{} s", std::llround(1 / t));
  return ShortDecimal(t) + " s";
}

std::string ExifApertureText(const TExifInfo& info) {
  if (!(info.f_number > 0) || !std::isfinite(info.f_number)) return {};
  return "f/" + ShortDecimal(info.f_number);
}

std::string ExifIsoText(const TExifInfo& info) {
  return info.iso > 0 ? "ISO " + std::to_string(info.iso) : std::string();
}

std::string ExifFocalLengthText(const TExifInfo& info) {
  if (!(info.focal_length > 0) || !std::isfinite(info.focal_length)) return {};
  return ShortDecimal(info.focal_length) + " mm";
}

std::string ExifExposureText(const TExifInfo& info) {
  std::string text;
  // The order is fixed: shutter, aperture, ISO, focal length. Empty parts are skipped, so no stray
  // separators appear.
  for (const std::string& part : {ExifShutterText(info), ExifApertureText(info), ExifIsoText(info),
                                  ExifFocalLengthText(info)}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

}  // namespace pictavo
