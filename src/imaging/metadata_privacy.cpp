/*
 * Removes location and identifying metadata from JPEG files before they are published.
 * StripJpegLocation runs StripOnce until a pass changes nothing. StripOnce walks the segments,
 * copies image segments byte for byte, and passes each APPn and comment segment to
 * StripMarkerLocation, which keeps, rewrites or drops it by kind. EXIF blocks are cleaned in place
 * by TExifCleaner over TTiffData: removed tags' values are zeroed and directories close up without
 * moving, and the embedded thumbnail is cleaned by a nested StripJpegLocation. Photoshop blocks
 * are rebuilt resource by resource, and their IPTC data goes through StripIim.
 */
#include "imaging/metadata_privacy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>

namespace pictavo {
namespace {

// The signatures that open each kind of segment; their lengths are given explicitly so that the
// trailing NUL bytes take part in the comparison.
constexpr std::string_view kExifId("Exif\0\0", 6);
constexpr std::string_view kXmpId("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccId("ICC_PROFILE\0", 12);
constexpr std::string_view kPhotoshopId("Photoshop 3.0\0", 14);

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// ---- EXIF ---------------------------------------------------------------

// Tags removed from every directory: the GPS directory, the serial numbers
// of camera body and lens, and the maker note (it holds the body's serial
// number, and with some makers place data, in a form of its own).
constexpr uint16_t kGpsIfdTag = 0x8825;
constexpr uint16_t kMakerNoteTag = 0x927C;
constexpr std::array<uint16_t, 5> kRemovedTags = {kGpsIfdTag, kMakerNoteTag, 0xA431, 0xA435,
                                                  0xC62F};
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kInteropIfdTag = 0xA005;
constexpr uint16_t kThumbnailOffsetTag = 0x0201;
constexpr uint16_t kThumbnailLengthTag = 0x0202;
// Each child or next directory adds one level; past this depth CleanIfd stops and reports failure,
// which bounds the recursion on long offset chains.
constexpr int kMaxIfdDepth = 8;

// A TIFF structure inside a string, read and written with bounds checks.
class TTiffData {
 public:
  // base is where the TIFF header starts in s (6 after an "Exif\0\0" prefix, else 0), and every
  // pos below is relative to it; the object holds a reference, so writes go straight into s, which
  // must outlive it.
  TTiffData(std::string& s, size_t base) : s_(s), base_(base) {}
  // Accepts "II" (little-endian) or "MM" (big-endian) followed by 42 read in that order; it needs
  // 8 bytes, enough for the first directory offset that Clean reads at 4.
  bool Init() {
    if (s_.size() < base_ + 8) return false;
    if (s_[base_] == 'I' && s_[base_ + 1] == 'I') {
      little_ = true;
    } else if (s_[base_] == 'M' && s_[base_ + 1] == 'M') {
      little_ = false;
    } else {
      return false;
    }
    return U16(2) == 42;
  }
  size_t size() const { return s_.size() - base_; }
  // The check is written as count <= size() - pos after pos <= size(), so that a large pos + count
  // cannot wrap; with size 100, pos 98 and count 4 it fails because 4 > 2.
  bool Has(uint64_t pos, uint64_t count) const { return pos <= size() && count <= size() - pos; }
  // Reads outside the data give 0, which callers treat as an empty count or the end of a chain, so
  // a truncated block stops the walk instead of reading past the string.
  uint16_t U16(size_t pos) const {
    if (!Has(pos, 2)) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s_.data() + base_ + pos);
    return little_ ? static_cast<uint16_t>(p[0] | p[1] << 8)
                   : static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  uint32_t U32(size_t pos) const {
    if (!Has(pos, 4)) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s_.data() + base_ + pos);
    return little_ ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                      uint32_t{p[3]} << 24)
                   : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                      uint32_t{p[3]});
  }
  void Put16(size_t pos, uint16_t v) {
    if (!Has(pos, 2)) return;
    char* p = s_.data() + base_ + pos;
    p[little_ ? 0 : 1] = static_cast<char>(v & 0xFF);
    p[little_ ? 1 : 0] = static_cast<char>(v >> 8);
  }
  void Put32(size_t pos, uint32_t v) {
    if (!Has(pos, 4)) return;
    char* p = s_.data() + base_ + pos;
    for (int i = 0; i < 4; ++i) {
      // Byte i of v, low byte first, goes to p[i] for "II" or p[3 - i] for "MM"; for example,
      // 0x11223344 in "MM" order is written as 11 22 33 44.
      p[little_ ? i : 3 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }
  // Zeros count bytes from pos (as far as they lie inside).
  void Zero(uint64_t pos, uint64_t count) {
    if (pos >= size()) return;
    count = std::min<uint64_t>(count, size() - pos);
    std::memset(s_.data() + base_ + pos, 0, count);
  }
  // substr throws when the start lies past the end; the callers check the range with Has first.
  std::string Bytes(size_t pos, size_t count) const { return s_.substr(base_ + pos, count); }
  void Write(size_t pos, const std::vector<uint8_t>& bytes) {
    // A write that does not fit is skipped as a whole and never made in part.
    if (!Has(pos, bytes.size())) return;
    std::memcpy(s_.data() + base_ + pos, bytes.data(), bytes.size());
  }

 private:
  std::string& s_;
  size_t base_;
  bool little_ = true;
};

// The size of one unit of a TIFF field type; unlisted types give 0, so ZeroValue leaves their
// values alone. For example, type 5 with count 3 takes 24 bytes.
uint64_t TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

class TExifCleaner {
 public:
  explicit TExifCleaner(TTiffData& tiff) : tiff_(tiff) {}

  // The directory walk must come first because it records where the thumbnail lies; the result is
  // false when anything could not be followed, but the block is still changed as far as it could
  // be.
  bool Clean() {
    CleanIfd(tiff_.U32(4), 0);
    CleanThumbnail();
    return ok_;
  }

 private:
  // The bytes an entry's value takes outside the directory (0 when it is
  // held in the entry itself or its type is unknown).
  void ZeroValue(size_t entry) {
    // Values of at most 4 bytes sit in the entry itself and go with it; larger ones lie at the
    // offset in the entry's last 4 bytes. For example, type 2 with count 20 zeroes 20 bytes there.
    const uint64_t bytes = TypeSize(tiff_.U16(entry + 2)) * tiff_.U32(entry + 4);
    if (bytes > 4) tiff_.Zero(tiff_.U32(entry + 8), bytes);
  }

  // Overwrites a whole directory (the GPS one) and its values with zeros.
  void ZeroIfd(uint32_t offset) {
    if (!tiff_.Has(offset, 2)) {
      ok_ = false;
      return;
    }
    // Each out-of-line value is zeroed first, then the count, the entries and the next offset;
    // with 3 entries that is 2 + 36 + 4 = 42 bytes.
    const uint64_t count = tiff_.U16(offset);
    for (uint64_t i = 0; i < count && tiff_.Has(offset + 2 + 12 * i, 12); ++i) {
      ZeroValue(offset + 2 + 12 * i);
    }
    tiff_.Zero(offset, 2 + 12 * count + 4);
  }

  void CleanIfd(uint32_t offset, int depth) {
    if (offset == 0) return;
    // visited_ keeps a directory that is reached twice, through a loop or a shared link, from
    // being cleaned again.
    if (depth > kMaxIfdDepth || !visited_.insert(offset).second || !tiff_.Has(offset, 2)) {
      ok_ = false;
      return;
    }
    const uint64_t declared = tiff_.U16(offset);
    uint64_t count = declared;
    while (count > 0 && !tiff_.Has(offset + 2, 12 * count)) --count;
    if (count != declared) ok_ = false;
    // The next-directory offset is looked for after the declared entries; when it lies outside the
    // data, the chain ends here.
    const bool has_next = tiff_.Has(offset + 2 + 12 * declared, 4);
    const uint32_t next = has_next ? tiff_.U32(offset + 2 + 12 * declared) : 0;

    std::vector<std::string> kept;
    std::vector<uint32_t> children;
    for (uint64_t i = 0; i < count; ++i) {
      const size_t entry = offset + 2 + 12 * i;
      const uint16_t tag = tiff_.U16(entry);
      // The entry of a removed tag is left out of kept; the GPS directory is zeroed as a whole,
      // and any other value is zeroed where it lies.
      if (std::find(kRemovedTags.begin(), kRemovedTags.end(), tag) != kRemovedTags.end()) {
        if (tag == kGpsIfdTag) {
          ZeroIfd(tiff_.U32(entry + 8));
        } else {
          ZeroValue(entry);
        }
        continue;
      }
      // The offsets of child directories are read before the rewrite and walked after it; because
      // the directory never moves, they stay valid.
      if (tag == kExifIfdTag || tag == kInteropIfdTag) children.push_back(tiff_.U32(entry + 8));
      kept.push_back(tiff_.Bytes(entry, 12));
    }
    if (kept.size() != count) {
      // The kept entries close up; the directory keeps its place (every
      // offset stays valid) and its freed tail is zeroed.
      const size_t old_bytes = 12 * count + (has_next ? 4 : 0);
      // For example, 10 entries with 2 dropped and a next offset: 124 bytes are zeroed, 8 entries
      // (96 bytes) are written from offset + 2, and the next offset goes to offset + 98.
      tiff_.Zero(offset + 2, old_bytes);
      tiff_.Put16(offset, static_cast<uint16_t>(kept.size()));
      size_t pos = offset + 2;
      for (const std::string& e : kept) {
        tiff_.Write(pos, std::vector<uint8_t>(e.begin(), e.end()));
        pos += 12;
      }
      if (has_next) tiff_.Put32(pos, next);
    }
    // The thumbnail's place (in the directory after the first).
    for (size_t i = 0; i < kept.size(); ++i) {
      const size_t entry = offset + 2 + 12 * i;
      const uint16_t tag = tiff_.U16(entry);
      if (tag == kThumbnailOffsetTag) thumb_offset_ = tiff_.U32(entry + 8);
      if (tag == kThumbnailLengthTag) {
        thumb_length_ = tiff_.U32(entry + 8);
        thumb_length_entry_ = entry;
      }
    }
    // Child directories are walked before the next one, each one level deeper.
    for (uint32_t child : children) CleanIfd(child, depth + 1);
    CleanIfd(next, depth + 1);
  }

  // The embedded thumbnail is a JPEG of its own: cleaned in place (it only
  // gets shorter), or overwritten with zeros when it cannot be followed.
  void CleanThumbnail() {
    // thumb_length_entry_ stays 0 when no length entry was found; a real entry is never at 0
    // because it starts at least 2 bytes after its directory.
    if (thumb_length_entry_ == 0 || thumb_length_ == 0) return;
    if (!tiff_.Has(thumb_offset_, thumb_length_)) {
      ok_ = false;
      return;
    }
    const std::string thumb = tiff_.Bytes(thumb_offset_, thumb_length_);
    // A thumbnail inside a thumbnail is not followed further.
    static thread_local int nesting = 0;
    std::optional<std::vector<uint8_t>> clean;
    if (nesting < 2) {
      ++nesting;
      clean = StripJpegLocation(
          std::span(reinterpret_cast<const uint8_t*>(thumb.data()), thumb.size()));
      --nesting;
    }
    // The thumbnail must fit in its old space; when cleaning failed or the result is longer, its
    // bytes are zeroed and its length is set to 0, so no thumbnail is left to read.
    if (!clean || clean->size() > thumb.size()) {
      tiff_.Zero(thumb_offset_, thumb_length_);
      tiff_.Put32(thumb_length_entry_ + 8, 0);
      return;
    }
    // Zeroing first clears the tail that a shorter copy leaves; a 5000-byte thumbnail cleaned to
    // 4200 bytes leaves 800 zero bytes and a length of 4200.
    tiff_.Zero(thumb_offset_, thumb_length_);
    tiff_.Write(thumb_offset_, *clean);
    tiff_.Put32(thumb_length_entry_ + 8, static_cast<uint32_t>(clean->size()));
  }

  TTiffData& tiff_;
  std::set<uint32_t> visited_;
  uint32_t thumb_offset_ = 0;
  uint32_t thumb_length_ = 0;
  size_t thumb_length_entry_ = 0;
  bool ok_ = true;
};

// ---- IPTC ---------------------------------------------------------------

// Photoshop resources: IPTC, its digest, and copies of the EXIF and XMP.
constexpr uint16_t kIptcResource = 0x0404;
constexpr std::array<uint16_t, 4> kDroppedResources = {0x0422, 0x0423, 0x0424, 0x0425};

// IPTC application record (2) datasets naming a place.
constexpr std::array<uint8_t, 7> kPlaceDatasets = {26, 27, 90, 92, 95, 100, 101};

// Copies each dataset (0x1C, record, dataset, 2-byte length, data) except the place datasets of
// record 2; returns nullopt on any malformed dataset.
std::optional<std::string> StripIim(std::string_view data) {
  std::string out;
  size_t pos = 0;
  while (pos < data.size()) {
    if (static_cast<uint8_t>(data[pos]) != 0x1C) {
      // Padding after the last dataset.
      if (data.find_first_not_of('\0', pos) == std::string_view::npos) break;
      return std::nullopt;
    }
    if (pos + 5 > data.size()) return std::nullopt;
    const auto record = static_cast<uint8_t>(data[pos + 1]);
    const auto dataset = static_cast<uint8_t>(data[pos + 2]);
    uint64_t length = static_cast<uint64_t>(static_cast<uint8_t>(data[pos + 3])) << 8 |
                      static_cast<uint8_t>(data[pos + 4]);
    size_t head = 5;
    // With the top bit set, the low 15 bits tell how many following bytes hold the length, read
    // big-endian; at most 8 are allowed, so the length fits in 64 bits. For example, 0x80 0x04 is
    // followed by a 4-byte length.
    if (length & 0x8000) {
      const size_t digits = length & 0x7FFF;
      if (digits == 0 || digits > 8 || pos + 5 + digits > data.size()) return std::nullopt;
      length = 0;
      for (size_t i = 0; i < digits; ++i) {
        length = length << 8 | static_cast<uint8_t>(data[pos + 5 + i]);
      }
      head += digits;
    }
    // The subtraction cannot wrap because pos + head was checked against the size above.
    if (length > data.size() - pos - head) return std::nullopt;
    const bool place = record == 2 && std::find(kPlaceDatasets.begin(), kPlaceDatasets.end(),
                                                dataset) != kPlaceDatasets.end();
    if (!place) out.append(data.substr(pos, head + length));
    pos += head + length;
  }
  return out;
}

// Big-endian, as are the resource sizes in the Photoshop block.
void AppendU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// ---- JPEG segments ------------------------------------------------------

bool IsStandalone(int code) {
  // Markers that carry no length field: 0x01, the restart markers and the start of image.
  return code == 0x01 || (code >= 0xD0 && code <= 0xD8);
}

void AppendSegment(std::vector<uint8_t>& out, int code, std::string_view payload) {
  // The length field counts its own two bytes; a 100-byte payload is written with the length bytes
  // 0x00 0x66.
  const size_t length = payload.size() + 2;
  out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(code));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

bool StripExifLocation(std::string& block) {
  size_t base = 0;
  // A block may begin with "Exif\0\0" or directly with the TIFF header; cleaning works in place,
  // so the block keeps its size.
  if (StartsWith(block, kExifId)) base = kExifId.size();
  TTiffData tiff(block, base);
  if (!tiff.Init()) return false;
  TExifCleaner cleaner(tiff);
  return cleaner.Clean();
}

std::optional<std::string> StripIptcLocation(const std::string& block) {
  // The block is rebuilt resource by resource: dropped resources are left out, the IPTC one is
  // rewritten, and all others are copied as they are; any malformed resource gives nullopt.
  if (!StartsWith(block, kPhotoshopId)) return std::nullopt;
  std::string out(kPhotoshopId);
  std::string_view data(block);
  size_t pos = kPhotoshopId.size();
  while (pos < data.size()) {
    // Zero padding after the last resource ends the block and is not copied.
    if (data.find_first_not_of('\0', pos) == std::string_view::npos) break;
    // 12 bytes is the smallest resource: the signature (4), the id (2), a name of at least 2 bytes
    // and the size (4).
    if (pos + 12 > data.size() || data.substr(pos, 4) != "8BIM") return std::nullopt;
    const size_t start = pos;
    const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(data[pos + 4]) << 8 |
                                              static_cast<uint8_t>(data[pos + 5]));
    // The name is a length byte plus its text, padded to an even total; an empty name takes 2
    // bytes and a 4-character name 6.
    size_t name_bytes = 1 + static_cast<uint8_t>(data[pos + 6]);
    name_bytes += name_bytes % 2;
    pos += 6 + name_bytes;
    if (pos + 4 > data.size()) return std::nullopt;
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(data[pos + i]);
    pos += 4;
    if (size > data.size() - pos) return std::nullopt;
    const std::string_view value = data.substr(pos, size);
    // Values are padded to an even length; the clamp keeps pos inside the data when the last
    // value's pad byte is missing.
    pos += size + size % 2;
    pos = std::min(pos, data.size());
    if (std::find(kDroppedResources.begin(), kDroppedResources.end(), id) !=
        kDroppedResources.end()) {
      continue;
    }
    if (id != kIptcResource) {
      out.append(data.substr(start, pos - start));
      continue;
    }
    std::optional<std::string> iim = StripIim(value);
    if (!iim) return std::nullopt;
    // The original header and name are kept, followed by the new size and the cleaned data, padded
    // to an even length.
    out.append(data.substr(start, 6 + name_bytes));
    AppendU32(out, static_cast<uint32_t>(iim->size()));
    out += *iim;
    if (iim->size() % 2) out.push_back('\0');
  }
  return out;
}

// A plain, case-sensitive text search: any of these words anywhere in the packet, including in a
// value, makes the whole packet count as having location data.
bool XmpHasLocation(const std::string& packet) {
  static const char* const kNames[] = {
      "GPS",          "Gps",         "Location", "City",     "Country", "photoshop:State",
      "SerialNumber", "Sublocation", "Latitude", "Longitude"};
  for (const char* name : kNames) {
    if (packet.find(name) != std::string::npos) return true;
  }
  return false;
}

// Returns whether the segment is kept, after the EXIF or IPTC data in m.data has been cleaned in
// place; any other segment without one of the signatures checked here is dropped.
bool StripMarkerLocation(TJpegMarker& m) {
  const std::string& d = m.data;
  switch (m.code) {
    case 0xE0:
      return StartsWith(d, std::string_view("JFIF\0", 5)) ||
             StartsWith(d, std::string_view("JFXX\0", 5));
    case 0xE1:
      if (StartsWith(d, kExifId)) {
        // A block without a readable TIFF header cannot be checked: dropped.
        TTiffData tiff(m.data, kExifId.size());
        if (!tiff.Init()) return false;
        // Its result is not used: the segment is kept whenever its header still reads after
        // cleaning.
        StripExifLocation(m.data);
        // A hostile block whose directories overlap its header may have
        // lost it on the way.
        return tiff.Init();
      }
      if (StartsWith(d, kXmpId)) return !XmpHasLocation(d);
      return false;  // extended XMP and other makers' blocks
    case 0xE2:
      return StartsWith(d, kIccId);
    case 0xED: {
      std::optional<std::string> clean = StripIptcLocation(d);
      if (!clean) return false;
      m.data = std::move(*clean);
      return true;
    }
    case 0xEE:
      return StartsWith(d, "Adobe");
    // Comment segments are kept as they are.
    case 0xFE:
      return true;
    default:
      return false;
  }
}

namespace {
std::optional<std::vector<uint8_t>> StripOnce(std::span<const uint8_t> jpeg);
}  // namespace

// A damaged file can hide a segment behind another that one pass drops, so
// the file is cleaned until a pass changes nothing; one that does not settle
// within a few passes is refused rather than published half cleaned.
std::optional<std::vector<uint8_t>> StripJpegLocation(std::span<const uint8_t> jpeg) {
  // At most four passes in all; a result is returned only when a pass reproduces its input
  // exactly.
  std::optional<std::vector<uint8_t>> out = StripOnce(jpeg);
  for (int pass = 0; out && pass < 3; ++pass) {
    std::optional<std::vector<uint8_t>> again = StripOnce(*out);
    if (!again) return std::nullopt;
    if (*again == *out) return out;
    out = std::move(again);
  }
  return std::nullopt;
}

namespace {

std::optional<std::vector<uint8_t>> StripOnce(std::span<const uint8_t> jpeg) {
  const size_t n = jpeg.size();
  // The file must open with a start-of-image marker.
  if (n < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(n);
  out.push_back(0xFF);
  out.push_back(0xD8);
  size_t pos = 2;
  while (pos < n) {
    // Stray bytes between segments are not copied.
    while (pos < n && jpeg[pos] != 0xFF) ++pos;
    while (pos < n && jpeg[pos] == 0xFF) ++pos;
    if (pos >= n) break;
    const int code = jpeg[pos++];
    // The end-of-image marker is copied and ends the walk.
    if (code == 0xD9) {
      out.push_back(0xFF);
      out.push_back(0xD9);
      break;  // what follows the picture is not published
    }
    if (IsStandalone(code)) {
      if (code == 0xD8) return std::nullopt;  // a second start of image
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(code));
      continue;
    }
    if (pos + 2 > n) return std::nullopt;
    const size_t length = static_cast<size_t>(jpeg[pos]) << 8 | jpeg[pos + 1];
    // The length counts its own two bytes and must fit in what remains; a length of 16 gives a
    // 14-byte payload.
    if (length < 2 || length > n - pos) return std::nullopt;
    const std::string_view payload(reinterpret_cast<const char*>(jpeg.data() + pos + 2),
                                   length - 2);
    // APP0 to APP15 and comments go through StripMarkerLocation; all other segments are copied
    // with their length, byte for byte.
    const bool metadata = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
    if (metadata) {
      TJpegMarker marker{code, std::string(payload)};
      if (StripMarkerLocation(marker)) AppendSegment(out, code, marker.data);
    } else {
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(code));
      out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(pos + length));
    }
    pos += length;
    if (code == 0xDA) {
      // Entropy-coded data, copied as it is up to the next marker (stuffed
      // zero bytes, restart markers and fill bytes belong to it).
      size_t end = pos;
      while (end < n) {
        if (jpeg[end] != 0xFF) {
          ++end;
          continue;
        }
        size_t next = end + 1;
        while (next < n && jpeg[next] == 0xFF) ++next;
        // A run of 0xFF bytes that reaches the end makes the rest of the file part of the scan.
        if (next >= n) {
          end = n;
          break;
        }
        const uint8_t b = jpeg[next];
        // Stuffed zeros and restart markers stay in the data; any other marker ends the scan, and
        // the outer loop reads that marker next.
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
          end = next + 1;
          continue;
        }
        break;
      }
      out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(end));
      pos = end;
    }
  }
  // Data that ends without an end-of-image marker still returns what was copied.
  return out;
}

}  // namespace

}  // namespace pictavo
