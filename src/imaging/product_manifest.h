#pragma once
// The product manifest of a folder: for every picture the build made there
// (a resized copy, a thumbnail, a copy of a source), the source it was made
// from (path, size, last-write time and a content hash), the settings that
// shaped it and the product's own size and last-write time. A later build
// leaves a product alone while all of these still hold, so an unchanged
// album is not made again picture by picture.
//
// The manifest is a small text file in the products' folder
// (kProductManifestName). It is read as outside input: a line that does not
// parse is left out, and a record only ever says "this file may be kept"
// after the files it names were checked again.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace pictavo {

inline constexpr char kProductManifestName[] = ".pictavo-products";
// The manifest's first line; a file that does not start with it is ignored.
inline constexpr char kProductManifestHeader[] = "pictavo-products\t1";
// Larger manifests are not read (every product is then made again).
inline constexpr size_t kMaxProductManifestBytes = 16 * 1024 * 1024;

// A 64-bit content hash (XXH64 with seed 0), fed piece by piece.
class TContentHash {
 public:
  void Update(const void* data, size_t size);
  uint64_t Final() const;

 private:
  uint64_t acc_[4] = {0x60ea27eeadc0b5d6ULL, 0xc2b2ae3d27d4eb4fULL, 0, 0x61c8864e7a143579ULL};
  uint8_t buffer_[32] = {};
  size_t buffered_ = 0;
  uint64_t total_ = 0;
};
uint64_t HashBytes(std::string_view bytes);
// The hash of a regular file's bytes; nullopt when it cannot be read.
std::optional<uint64_t> HashFile(const std::string& path);

// What a product's record says.
struct TProductRecord {
  std::string product;  // the product's file name in the manifest's folder
  int64_t product_size = 0;
  int64_t product_mtime = 0;
  int64_t product_mtime_nsec = 0;
  std::string source;  // the source's full path
  int64_t source_size = 0;
  int64_t source_mtime = 0;
  int64_t source_mtime_nsec = 0;
  uint64_t source_hash = 0;
  std::string settings;  // the settings that shaped the product
  bool operator==(const TProductRecord&) const = default;
};

// The records of a manifest's text, in order; lines that do not parse (and
// every line of a text without the header) are left out. A later record for
// the same product replaces an earlier one.
std::vector<TProductRecord> ParseProductManifest(std::string_view text);
// The manifest text of records (sorted by product name).
std::string FormatProductManifest(const std::vector<TProductRecord>& records);

// The manifests of the folders a build writes products into. Safe to use
// from several threads at once. Folders are read when first asked about and
// written back by Save.
class TProductManifests {
 public:
  // force_remake: no product counts as up to date (each is still recorded).
  explicit TProductManifests(bool force_remake = false) : force_remake_(force_remake) {}
  TProductManifests(const TProductManifests&) = delete;
  TProductManifests& operator=(const TProductManifests&) = delete;

  bool ForceRemake() const { return force_remake_; }

  // True when product (a full path) was made from source as it is now, with
  // these settings, and has not changed since. A source whose size or time
  // changed still counts as the same when its content hash did not change
  // (its record then takes the new size and time).
  bool IsUpToDate(const std::string& product, const std::string& source,
                  const std::string& settings);
  // Records that product was just made from source with settings.
  // source_before: the source's state taken before the product was made;
  // when the source changed meanwhile nothing is recorded (the product is
  // then made again next time).
  void Record(const std::string& product, const std::string& source,
              const std::optional<TFileStat>& source_before, const std::string& settings);
  // The product was made without a record (or could not be made).
  void Forget(const std::string& product);
  // Writes the manifest of every folder whose records changed; records of
  // products that no longer exist are dropped. A manifest that cannot be
  // written is left as it was (its products are then made again).
  void Save();

 private:
  struct TFolder {
    bool dirty = false;
    std::map<std::string, TProductRecord> records;  // by product name
  };
  TFolder& FolderOf(const std::string& folder);  // with mutex_ held
  // The content hash of a source in the state `state` was taken in: read
  // once a build, however many products the source has.
  std::optional<uint64_t> SourceHash(const std::string& source, const TFileStat& state);

  bool force_remake_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<TFolder>> folders_;
  struct TKnownHash {
    int64_t size = 0;
    std::time_t mtime = 0;
    int64_t mtime_nsec = 0;
    uint64_t hash = 0;
  };
  std::map<std::string, TKnownHash> hashes_;  // by source path
};

}  // namespace pictavo
