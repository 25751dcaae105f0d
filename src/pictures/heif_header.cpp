#include "pictures/heif_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace pictavo {

namespace {

constexpr uint32_t Fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// Bounds that keep a hostile file from making the reader walk for long.
constexpr int kMaxTopLevelBoxes = 64;
constexpr int kMaxChildBoxes = 256;
constexpr size_t kMaxProperties = 4096;
constexpr int kMaxBrands = 64;
constexpr uint32_t kMaxAssociationEntries = 1 << 16;

struct TBox {
  uint32_t type = 0;
  int64_t body = 0;  // first byte after the box header
  int64_t end = 0;   // first byte after the box
};

// The box whose header starts at pos and that must end by limit; a size of
// 0 runs to limit. False when the header does not fit or the size is
// impossible.
bool ReadBox(TByteReader& r, int64_t pos, int64_t limit, TBox& box) {
  if (pos < 0 || limit - pos < 8) return false;
  r.Seek(pos);
  uint64_t size = r.U32BE();
  box.type = r.U32BE();
  int64_t header = 8;
  if (size == 1) {
    if (limit - pos < 16) return false;
    size = r.U64BE();
    header = 16;
  } else if (size == 0) {
    size = static_cast<uint64_t>(limit - pos);
  }
  if (r.eof() || size < static_cast<uint64_t>(header) || size > static_cast<uint64_t>(limit - pos))
    return false;
  box.body = pos + header;
  box.end = pos + static_cast<int64_t>(size);
  return true;
}

// Calls on_box(box) for each child box in [begin, end) until it returns
// false; false when a child's header is damaged.
template <class OnBox>
bool ForEachChild(TByteReader& r, int64_t begin, int64_t end, int max_boxes, OnBox&& on_box) {
  int64_t pos = begin;
  for (int n = 0; n < max_boxes && end - pos >= 8; ++n) {
    TBox box;
    if (!ReadBox(r, pos, end, box)) return false;
    if (!on_box(box)) return true;
    pos = box.end;
  }
  return true;
}

bool IsHeifBrand(uint32_t brand) {
  return brand == Fourcc("heic") || brand == Fourcc("heix") || brand == Fourcc("hevc") ||
         brand == Fourcc("heim") || brand == Fourcc("heis") || brand == Fourcc("hevx");
}

bool IsAvifBrand(uint32_t brand) {
  return brand == Fourcc("avif") || brand == Fourcc("avis");
}

bool IsGeneralBrand(uint32_t brand) {
  return brand == Fourcc("mif1") || brand == Fourcc("msf1");
}

uint32_t BrandAt(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

// A property of the primary item, where it stands in the file.
struct TProperty {
  uint32_t type = 0;
  int64_t body = 0;
  int64_t end = 0;
};

// The clean aperture's side: the fraction n / d rounded to the nearest whole
// pixel; 0 when it makes no sense.
int64_t ApertureSide(uint32_t n, uint32_t d) {
  if (d == 0 || n == 0) return 0;
  return (int64_t{n} + d / 2) / d;
}

}  // namespace

bool IsHeifFile(std::span<const uint8_t> head) {
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  uint64_t size = BrandAt(head, 0);
  if (size < 16) return false;
  // The brands that are there: the major one, then the compatible ones (the
  // minor version between them is no brand).
  size_t end = static_cast<size_t>(std::min<uint64_t>(size, head.size()));
  end = 16 + (end - 16) / 4 * 4;
  bool heif = false, general = false, avif = false;
  for (size_t at = 8, n = 0; at + 4 <= end && n < kMaxBrands; at += at == 8 ? 8 : 4, ++n) {
    uint32_t brand = BrandAt(head, at);
    heif = heif || IsHeifBrand(brand);
    general = general || IsGeneralBrand(brand);
    avif = avif || IsAvifBrand(brand);
  }
  return heif || (general && !avif);
}

std::optional<THeifSize> ReadHeifSize(TByteSource& source) {
  TByteReader r(source);
  const int64_t size = r.size();
  std::array<uint8_t, 16 + 4 * kMaxBrands> head{};
  r.Read(head);
  TBox ftyp;
  if (!ReadBox(r, 0, size, ftyp) || ftyp.type != Fourcc("ftyp")) return std::nullopt;
  const size_t head_len = static_cast<size_t>(std::min<int64_t>(size, int64_t{head.size()}));
  if (!IsHeifFile(std::span<const uint8_t>(head.data(), head_len))) return std::nullopt;

  // The "meta" box at the top level.
  TBox meta;
  bool have_meta = false;
  if (!ForEachChild(r, ftyp.end, size, kMaxTopLevelBoxes,
                    [&](const TBox& box) {
                      if (box.type != Fourcc("meta")) return true;
                      meta = box;
                      have_meta = true;
                      return false;
                    }) ||
      !have_meta)
    return std::nullopt;

  // Inside it (a full box: version and flags first): the primary item and
  // the item properties.
  std::optional<uint32_t> primary;
  TBox iprp;
  bool have_iprp = false;
  if (!ForEachChild(r, meta.body + 4, meta.end, kMaxChildBoxes,
                    [&](const TBox& box) {
                      if (box.type == Fourcc("pitm") && !primary) {
                        r.Seek(box.body);
                        uint8_t version = r.Byte();
                        r.Skip(3);
                        uint32_t id = version == 0 ? r.U16BE() : r.U32BE();
                        if (!r.eof() && r.pos() <= box.end) primary = id;
                      } else if (box.type == Fourcc("iprp") && !have_iprp) {
                        iprp = box;
                        have_iprp = true;
                      }
                      return true;
                    }) ||
      !primary || !have_iprp)
    return std::nullopt;

  // The property container and the associations of the primary item, in
  // their order (1-based indexes into the container; 0 is no property).
  std::vector<TProperty> properties;
  std::vector<uint16_t> associated;
  bool have_ipco = false, damaged = false;
  if (!ForEachChild(r, iprp.body, iprp.end, kMaxChildBoxes,
                    [&](const TBox& box) {
                      if (box.type == Fourcc("ipco") && !have_ipco) {
                        have_ipco = true;
                        damaged =
                            !ForEachChild(r, box.body, box.end, static_cast<int>(kMaxProperties),
                                          [&](const TBox& p) {
                                            properties.push_back({p.type, p.body, p.end});
                                            return true;
                                          });
                        return !damaged;
                      }
                      if (box.type != Fourcc("ipma")) return true;
                      r.Seek(box.body);
                      uint32_t version_flags = r.U32BE();
                      const uint8_t version = static_cast<uint8_t>(version_flags >> 24);
                      const bool wide_index = (version_flags & 1) != 0;
                      uint32_t entries = std::min(r.U32BE(), kMaxAssociationEntries);
                      for (uint32_t e = 0; e < entries && !r.eof() && r.pos() < box.end; ++e) {
                        uint32_t item = version == 0 ? r.U16BE() : r.U32BE();
                        uint8_t count = r.Byte();
                        for (uint8_t i = 0; i < count && !r.eof(); ++i) {
                          uint16_t index = wide_index ? (r.U16BE() & 0x7FFF) : (r.Byte() & 0x7F);
                          if (item == *primary && r.pos() <= box.end) associated.push_back(index);
                        }
                        if (item == *primary) break;
                      }
                      if (r.eof() || r.pos() > box.end) damaged = true;
                      return !damaged;
                    }) ||
      damaged || !have_ipco)
    return std::nullopt;

  int64_t width = 0, height = 0;
  bool have_extent = false;
  for (uint16_t index : associated) {
    if (index == 0 || index > properties.size()) continue;
    const TProperty& p = properties[index - 1];
    r.Seek(p.body);
    if (p.type == Fourcc("ispe") && !have_extent) {
      if (p.end - p.body < 12) return std::nullopt;
      r.Skip(4);  // version and flags
      width = r.U32BE();
      height = r.U32BE();
      have_extent = true;
    } else if (p.type == Fourcc("clap") && have_extent) {
      if (p.end - p.body < 32) return std::nullopt;
      uint32_t wn = r.U32BE(), wd = r.U32BE(), hn = r.U32BE(), hd = r.U32BE();
      int64_t w = ApertureSide(wn, wd), h = ApertureSide(hn, hd);
      // An aperture larger than the picture cannot be cut out of it.
      if (w <= 0 || h <= 0 || w > width || h > height) return std::nullopt;
      width = w;
      height = h;
    } else if (p.type == Fourcc("irot") && have_extent) {
      if (p.end - p.body < 1) return std::nullopt;
      if (r.Byte() & 1) std::swap(width, height);  // a quarter or three quarters
    }
    if (r.eof()) return std::nullopt;
  }
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (!have_extent || width <= 0 || height <= 0 || width > kMax || height > kMax)
    return std::nullopt;
  return THeifSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace pictavo
