#include "pictures/incremental_search.h"

#include "pictures/picture_list.h"
#include "platform/case_fold.h"

namespace pictavo {

int FindRowByNamePrefix(const TPictureList& list, int start, std::string_view text) {
  const int count = list.RowCount();
  if (text.empty() || count == 0) return -1;
  if (start < 0 || start >= count) start = 0;
  for (int i = 0; i < count; ++i) {
    const int row = (start + i) % count;
    if (StartsWithNoCase(list.Row(row).fldFileName, text)) return row;
  }
  return -1;
}

int TIncrementalSearch::KeyTyped(const TPictureList& list, int current_row, std::string_view key,
                                 TClock::time_point now) {
  if (key.empty()) return -1;
  const bool fresh = text_.empty() || now - last_key_ >= kTimeout;
  last_key_ = now;
  if (fresh) text_.clear();
  text_ += key;
  // A new search and a run of one letter ("aaa") look from the row after the
  // current one, so that each key moves on; a growing text refines the
  // current row first.
  bool same_key = !fresh;
  for (size_t i = key.size(); same_key && i < text_.size(); i += key.size())
    same_key = text_.compare(i, key.size(), key) == 0;
  same_key = same_key && text_.compare(0, key.size(), key) == 0;
  const bool step = fresh || same_key;
  const int start = current_row < 0 ? 0 : current_row + (step ? 1 : 0);
  const int count = list.RowCount();
  if (count == 0) return -1;
  const int from = start % count;
  if (same_key) return FindRowByNamePrefix(list, from, key);
  return FindRowByNamePrefix(list, from, text_);
}

}  // namespace pictavo
