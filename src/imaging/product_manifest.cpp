/*
 * Keeps a tab-separated text manifest in each output folder, listing the products a build made,
 * and uses it to decide whether a product may be kept instead of made again. A streaming 64-bit
 * content hash (TContentHash, HashFile) fingerprints sources. ParseProductManifest and
 * FormatProductManifest turn records into text and back, percent-escaping control characters and
 * '%' in text fields. TProductManifests loads a folder's manifest on first use and holds its
 * records, plus a cache of source hashes, under one mutex; IsUpToDate, Record and Forget read and
 * edit them from several threads. Changed folders are only flagged dirty, so Save must run after
 * the last Record or Forget for those to reach disk.
 */
#include "imaging/product_manifest.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>

#include "platform/confinement.h"
#include "platform/paths.h"

namespace pictavo {
namespace {

// ---- the content hash

constexpr uint64_t kP1 = 0x9e3779b185ebca87ULL;
constexpr uint64_t kP2 = 0xc2b2ae3d27d4eb4fULL;
constexpr uint64_t kP3 = 0x165667b19e3779f9ULL;
constexpr uint64_t kP4 = 0x85ebca77c2b2ae63ULL;
constexpr uint64_t kP5 = 0x27d4eb2f165667c5ULL;

// Callers must pass r between 1 and 63, since r of 0 would shift by 64, which C++ leaves
// undefined; every call here uses 1 to 31.
constexpr uint64_t Rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t Read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // Words are read as little-endian on every host, so the same bytes give the same hash whatever
  // the machine's byte order.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// One lane step: the input word is multiplied in, then the lane is rotated and multiplied again.
// MergeRound reuses this step to fold each lane into the final value.
constexpr uint64_t Round(uint64_t acc, uint64_t input) {
  acc += input * kP2;
  acc = Rotl(acc, 31);
  return acc * kP1;
}
constexpr uint64_t MergeRound(uint64_t acc, uint64_t value) {
  acc ^= Round(0, value);
  return acc * kP1 + kP4;
}

// Feeds whole 32-byte stripes, one 8-byte word to each of the four lanes, so p must hold stripes *
// 32 bytes. The lanes live in locals and are written back once.
void Stripes(uint64_t acc[4], const uint8_t* p, size_t stripes) {
  uint64_t a = acc[0], b = acc[1], c = acc[2], d = acc[3];
  for (size_t i = 0; i < stripes; ++i, p += 32) {
    a = Round(a, Read64(p));
    b = Round(b, Read64(p + 8));
    c = Round(c, Read64(p + 16));
    d = Round(d, Read64(p + 24));
  }
  acc[0] = a;
  acc[1] = b;
  acc[2] = c;
  acc[3] = d;
}

// ---- the manifest's text

bool NeedsEscape(unsigned char c) {
  // Tab and newline are control characters, so escaping them keeps a field from splitting its
  // line. '%' is escaped too, so Unescape can tell an escape from a literal percent.
  return c < 0x20 || c == 0x7f || c == '%';
}

// Each escaped byte becomes '%' followed by two uppercase hex digits, high nibble first: a tab
// (0x09) gives "%09" and '%' itself gives "%25".
std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '%') {
      if (NeedsEscape(c)) return std::nullopt;  // a raw control character
      out += text[i];
      continue;
    }
    // An escape needs two characters after the '%'. For "a%4" (size 3) at i = 1, i + 2 is 3, so
    // the text is refused rather than read past its end. Lowercase digits are accepted although
    // Escape writes uppercase.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexDigit(text[i + 1]);
    const int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<int64_t> ParseCount(std::string_view text) {
  int64_t value = 0;
  // Nineteen digits cover every int64_t value, so a longer text is refused before parsing, and
  // from_chars itself rejects a 19-digit one that overflows. A leading '+' is not accepted, and a
  // minus sign is caught by value < 0.
  if (text.empty() || text.size() > 19) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<uint64_t> ParseHash(std::string_view text) {
  uint64_t value = 0;
  // Exactly sixteen hex digits, the zero-padded width FormatProductManifest writes, so the value
  // always fits in 64 bits.
  if (text.size() != 16) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr size_t kFields = 10;

std::optional<TProductRecord> ParseLine(std::string_view line) {
  std::string_view fields[kFields];
  size_t count = 0;
  // Splits on tabs into at most kFields views: nine tabs give ten fields, and the last pass stops
  // at npos. The count is checked before the store, so an eleventh field is refused instead of
  // written past the array. An empty line gives one field and is refused below.
  while (true) {
    const size_t tab = line.find('\t');
    if (count == kFields) return std::nullopt;  // too many fields
    fields[count++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (count != kFields) return std::nullopt;
  TProductRecord r;
  auto product = Unescape(fields[0]);
  auto source = Unescape(fields[4]);
  auto settings = Unescape(fields[9]);
  auto psize = ParseCount(fields[1]), ptime = ParseCount(fields[2]), pnsec = ParseCount(fields[3]);
  auto ssize = ParseCount(fields[5]), stime = ParseCount(fields[6]), snsec = ParseCount(fields[7]);
  auto hash = ParseHash(fields[8]);
  if (!product || !source || !settings || !psize || !ptime || !pnsec || !ssize || !stime ||
      !snsec || !hash) {
    return std::nullopt;
  }
  // A product is a plain name in the manifest's folder; a source a full path.
  if (!IsSafeNameSegment(*product) || *product == kProductManifestName) return std::nullopt;
  if (source->empty() || (*source)[0] != '/') return std::nullopt;
  // Nanoseconds must stay below one second, or no later stat could match the record.
  if (*pnsec >= 1'000'000'000 || *snsec >= 1'000'000'000) return std::nullopt;
  r.product = std::move(*product);
  r.product_size = *psize;
  r.product_mtime = *ptime;
  r.product_mtime_nsec = *pnsec;
  r.source = std::move(*source);
  r.source_size = *ssize;
  r.source_mtime = *stime;
  r.source_mtime_nsec = *snsec;
  r.source_hash = *hash;
  r.settings = std::move(*settings);
  return r;
}

// Only a regular file whose size and time match to the nanosecond counts as unchanged.
bool SameState(const TFileStat& st, int64_t size, int64_t mtime, int64_t nsec) {
  return st.is_regular && st.size == size && static_cast<int64_t>(st.mtime) == mtime &&
         st.mtime_nsec == nsec;
}

std::string FolderKey(const std::string& product) {
  const std::string folder = FolderPart(product);
  // An empty folder part becomes "./" and any other gets a trailing slash, so folder + name in
  // FolderOf and Save always joins into a path.
  return folder.empty() ? std::string("./") : IncludeTrailingSlash(folder);
}

}  // namespace

// ---- the content hash

void TContentHash::Update(const void* data, size_t size) {
  if (size == 0) return;  // an empty view may carry a null pointer
  auto p = static_cast<const uint8_t*>(data);
  total_ += size;
  // Bytes left from an earlier call are first topped up to a full stripe. With 20 buffered and 50
  // new, 12 complete the buffer, one stripe comes from the remaining 38, and 6 are kept.
  if (buffered_ > 0) {
    const size_t take = std::min(size, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < sizeof buffer_) return;
    Stripes(acc_, buffer_, 1);
    buffered_ = 0;
  }
  const size_t stripes = size / 32;
  Stripes(acc_, p, stripes);
  p += stripes * 32;
  size -= stripes * 32;
  // Fewer than 32 bytes remain here; they wait for the next Update or are mixed in by Final.
  std::memcpy(buffer_, p, size);
  buffered_ = size;
}

// Final is const and leaves the state untouched, so more Updates may follow and Final can be
// called again.
uint64_t TContentHash::Final() const {
  uint64_t h;
  if (total_ >= 32) {
    h = Rotl(acc_[0], 1) + Rotl(acc_[1], 7) + Rotl(acc_[2], 12) + Rotl(acc_[3], 18);
    for (uint64_t a : acc_) h = MergeRound(h, a);
  } else {
    h = acc_[2] + kP5;  // the seed (0) plus P5
  }
  h += total_;
  const uint8_t* p = buffer_;
  size_t left = buffered_;
  // The buffered tail (under 32 bytes) is consumed 8, then 4, then 1 byte at a time: 13 bytes give
  // one word, one half-word and one byte.
  for (; left >= 8; left -= 8, p += 8) {
    h ^= Round(0, Read64(p));
    h = Rotl(h, 27) * kP1 + kP4;
  }
  if (left >= 4) {
    h ^= static_cast<uint64_t>(Read32(p)) * kP1;
    h = Rotl(h, 23) * kP2 + kP3;
    left -= 4;
    p += 4;
  }
  for (; left > 0; --left, ++p) {
    h ^= *p * kP5;
    h = Rotl(h, 11) * kP1;
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

uint64_t HashBytes(std::string_view bytes) {
  TContentHash hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Final();
}

std::optional<uint64_t> HashFile(const std::string& path) {
  TFileHandle file = OpenForReading(path);
  if (!file.valid()) return std::nullopt;
  TContentHash hash;
  std::vector<char> buffer(256 * 1024);
  while (true) {
    // Reads in 256 KiB chunks. An interrupted read is retried, and any other error gives nullopt
    // rather than the hash of part of the file.
    const ssize_t n = read(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    hash.Update(buffer.data(), static_cast<size_t>(n));
  }
  return hash.Final();
}

// ---- the manifest's text

std::vector<TProductRecord> ParseProductManifest(std::string_view text) {
  std::vector<TProductRecord> records;
  std::map<std::string, size_t> index;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Both a missing final newline and CRLF line ends are accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      // The first line must match the header exactly, or no record is returned at all; an empty
      // text likewise gives none.
      if (line != kProductManifestHeader) return {};
      first = false;
      continue;
    }
    std::optional<TProductRecord> record = ParseLine(line);
    if (!record) continue;
    // index maps each name to its slot, so a duplicate overwrites in place: lines a, b, a' give
    // [a', b].
    auto [it, added] = index.emplace(record->product, records.size());
    if (added) {
      records.push_back(std::move(*record));
    } else {
      records[it->second] = std::move(*record);
    }
  }
  return records;
}

std::string FormatProductManifest(const std::vector<TProductRecord>& records) {
  std::vector<const TProductRecord*> sorted;
  sorted.reserve(records.size());
  for (const TProductRecord& r : records) sorted.push_back(&r);
  // Sorting pointers leaves the caller's records untouched, and the stable sort keeps the given
  // order among equal names.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->product < b->product; });
  std::string out = kProductManifestHeader;
  out += '\n';
  char hash[16];
  for (const TProductRecord* r : sorted) {
    // to_chars writes lowercase hex without leading zeros, which is padded to the sixteen digits
    // ParseHash demands: 0xabc becomes "0000000000000abc".
    std::string hex(hash, std::to_chars(hash, hash + 16, r->source_hash, 16).ptr);
    hex.insert(0, 16 - hex.size(), '0');
    // Fields are written in the order ParseLine reads them, text escaped and numbers in decimal.
    out += Escape(r->product);
    for (int64_t v : {r->product_size, r->product_mtime, r->product_mtime_nsec}) {
      out += '\t';
      out += std::to_string(v);
    }
    out += '\t';
    out += Escape(r->source);
    for (int64_t v : {r->source_size, r->source_mtime, r->source_mtime_nsec}) {
      out += '\t';
      out += std::to_string(v);
    }
    out += '\t';
    out += hex;
    out += '\t';
    out += Escape(r->settings);
    out += '\n';
  }
  return out;
}

// ---- the manifests of a build

TProductManifests::TFolder& TProductManifests::FolderOf(const std::string& folder) {
  auto found = folders_.find(folder);
  if (found != folders_.end()) return *found->second;
  auto entry = std::make_unique<TFolder>();
  std::string why;
  // A missing, unreadable or oversized manifest leaves the folder with no records. The folder is
  // still stored, so it is not read again.
  if (auto text = ReadRegularFile(folder + kProductManifestName, kMaxProductManifestBytes, why)) {
    for (TProductRecord& r : ParseProductManifest(*text)) {
      // The name is copied first so the key does not depend on r, which is moved in the same call.
      std::string name = r.product;
      entry->records.insert_or_assign(std::move(name), std::move(r));
    }
  }
  return *folders_.emplace(folder, std::move(entry)).first->second;
}

bool TProductManifests::IsUpToDate(const std::string& product, const std::string& source,
                                   const std::string& settings) {
  // This is checked before any lookup, so with force_remake_ no manifest is read here.
  if (force_remake_) return false;
  const std::string folder = FolderKey(product);
  const std::string name = NamePart(product);
  // The record is copied out so the stats and hashing below run without holding mutex_.
  TProductRecord record;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    TFolder& f = FolderOf(folder);
    auto found = f.records.find(name);
    if (found == f.records.end()) return false;
    record = found->second;
  }
  if (record.source != source || record.settings != settings) return false;
  const std::optional<TFileStat> made = StatPath(product);
  if (!made ||
      !SameState(*made, record.product_size, record.product_mtime, record.product_mtime_nsec)) {
    return false;
  }
  const std::optional<TFileStat> src = StatPath(source);
  if (!src || !src->is_regular) return false;
  // When size and time are unchanged, the source is accepted without being read.
  if (SameState(*src, record.source_size, record.source_mtime, record.source_mtime_nsec)) {
    return true;
  }
  // Touched, or copied over with the same bytes: the content decides. A
  // different size is a different content.
  if (src->size != record.source_size) return false;
  const std::optional<uint64_t> hash = SourceHash(source, *src);
  // The source is stat'ed again after hashing. If it changed meanwhile, the hash may describe
  // neither state, so the product is not kept.
  const std::optional<TFileStat> after = StatPath(source);
  if (!hash || *hash != record.source_hash || !after ||
      !SameState(*after, src->size, src->mtime, src->mtime_nsec)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  TFolder& f = FolderOf(folder);
  auto found = f.records.find(name);
  // Another thread may have replaced or forgotten the record while the lock was free, so only an
  // unchanged record takes the new time. The next check then takes the fast path, and dirty makes
  // Save write it.
  if (found != f.records.end() && found->second == record) {
    found->second.source_mtime = after->mtime;
    found->second.source_mtime_nsec = after->mtime_nsec;
    f.dirty = true;
  }
  return true;
}

void TProductManifests::Record(const std::string& product, const std::string& source,
                               const std::optional<TFileStat>& source_before,
                               const std::string& settings) {
  std::optional<TProductRecord> record;
  const std::optional<TFileStat> made = StatPath(product);
  // A record needs a regular source seen before the product was made, a regular product, and an
  // absolute source path, which is the form ParseLine demands of a source.
  if (source_before && source_before->is_regular && made && made->is_regular && !source.empty() &&
      source[0] == '/') {
    const std::optional<uint64_t> hash = SourceHash(source, *source_before);
    const std::optional<TFileStat> after = StatPath(source);
    // The source must still be in its earlier state, so the hash belongs to what the product was
    // made from.
    if (hash && after &&
        SameState(*after, source_before->size, source_before->mtime, source_before->mtime_nsec)) {
      record.emplace();
      record->product = NamePart(product);
      record->product_size = made->size;
      record->product_mtime = made->mtime;
      record->product_mtime_nsec = made->mtime_nsec;
      record->source = source;
      record->source_size = after->size;
      record->source_mtime = after->mtime;
      record->source_mtime_nsec = after->mtime_nsec;
      record->source_hash = *hash;
      record->settings = settings;
    }
  }
  if (!record) {
    // Dropping the old record keeps it from vouching for a product that replaced the one it
    // describes.
    Forget(product);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  TFolder& f = FolderOf(FolderKey(product));
  f.records.insert_or_assign(record->product, std::move(*record));
  f.dirty = true;
}

std::optional<uint64_t> TProductManifests::SourceHash(const std::string& source,
                                                      const TFileStat& state) {
  {
    // A cached hash is used only when it was taken at the same size and time as state.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = hashes_.find(source);
    if (found != hashes_.end() &&
        SameState(state, found->second.size, found->second.mtime, found->second.mtime_nsec)) {
      return found->second.hash;
    }
  }
  // Hashing runs without the lock, so two threads may hash one source at once; the later insert
  // then replaces the earlier.
  const std::optional<uint64_t> hash = HashFile(source);
  const std::optional<TFileStat> after = StatPath(source);
  // Kept only when the file stood still while it was read.
  if (!hash || !after || !SameState(*after, state.size, state.mtime, state.mtime_nsec))
    return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  // The hash is stored under the caller's state, which the re-stat just matched.
  hashes_.insert_or_assign(source, TKnownHash{state.size, state.mtime, state.mtime_nsec, *hash});
  return hash;
}

void TProductManifests::Forget(const std::string& product) {
  std::lock_guard<std::mutex> lock(mutex_);
  TFolder& f = FolderOf(FolderKey(product));
  // Only an erased record makes the folder dirty, though FolderOf may read the manifest first even
  // here.
  if (f.records.erase(NamePart(product)) != 0) f.dirty = true;
}

void TProductManifests::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [folder, f] : folders_) {
    if (!f->dirty) continue;
    std::vector<TProductRecord> keep;
    for (const auto& [name, record] : f->records) {
      // Records whose product is gone are left out of the file but stay in memory.
      if (FileExists(folder + name)) keep.push_back(record);
    }
    try {
      WriteGeneratedFile(folder + kProductManifestName, FormatProductManifest(keep));
      // After a failed write, dirty stays set, so a later Save tries that folder again.
      f->dirty = false;
    } catch (const std::exception&) {
      // Left as it was: its products are checked again next time.
    }
  }
}

}  // namespace pictavo
