/*
 * Keeps an INI file in memory. The constructor parses the whole file once, each edit changes only
 * the parsed data and sets Modified, and UpdateFile writes everything back atomically with mode
 * 0600. The destructor writes pending edits but swallows any error, so a caller that needs to see
 * a write failure must call UpdateFile itself first. A path that exists but cannot be read marks
 * the object unreadable, and UpdateFile then refuses to write over it.
 */
#include "settings/ram_ini_file.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace pictavo {

// Strips one pair of enclosing double quotes: "\"abc\"" gives abc and "\"\"" gives an empty
// string, while a lone quote (size 1) is returned unchanged.
std::string DropQuotes(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

TRamIniFile::TRamIniFile(std::string file_name) : file_name_(std::move(file_name)) {
  if (!FileExists(file_name_)) {
    // A FIFO, socket or device in the file's place is neither read (it could
    // block or never end) nor replaced.
    std::optional<TFileStat> st = StatPath(file_name_);
    // When nothing is at the path, the store starts empty and may still be written.
    if (st && !st->is_dir) unreadable_ = true;
    return;
  }
  auto bytes = TryReadFileBytes(file_name_);
  if (!bytes) {
    unreadable_ = true;
    return;
  }
  data_.Parse(DecodeLegacyText(*bytes));
}

TRamIniFile::~TRamIniFile() {
  if (!Modified) return;
  try {
    UpdateFile();
  } catch (...) {
    // A failure while writing on the way out is swallowed.
  }
}

std::string TRamIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& default_value) const {
  auto v = data_.Value(section, key);
  return v ? DropQuotes(*v) : default_value;
}

bool TRamIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return data_.Value(section, key).has_value();
}

void TRamIniFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  data_.SetValue(section, key, value);
  Modified = true;
}

void TRamIniFile::DeleteKey(const std::string& section, const std::string& key) {
  data_.DeleteKey(section, key);
  Modified = true;
}

void TRamIniFile::EraseSection(const std::string& section) {
  data_.EraseSection(section);
  Modified = true;
}

void TRamIniFile::UpdateFile() {
  // Refusing here keeps a file that could not be read from being replaced by the empty in-memory
  // data.
  if (unreadable_) throw EPictavo("Cannot read file \"" + file_name_ + "\"; it was not written.");
  if (IsReadOnly(file_name_)) throw EPictavo("Cannot write read-only file \"" + file_name_ + "\".");
  WriteFileAtomic(file_name_, data_.Serialize(), 0600);
  // Cleared only after a successful write, so a throw leaves the edits pending for the destructor.
  Modified = false;
}

}  // namespace pictavo
