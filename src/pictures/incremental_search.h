#pragma once
// Incremental key search in the picture grid: keys typed less than a second
// apart form one search text, and the grid moves to the first row, from the
// current one on and wrapping round, whose file name starts with that text.
// Typing the same letter again and again steps through the names that start
// with it.
#include <chrono>
#include <string>
#include <string_view>

namespace pictavo {

class TPictureList;

// The first row from start on (wrapping round) whose file name begins with
// text, compared without regard to case; -1 when no row matches or text is
// empty. A start outside the rows counts as 0.
int FindRowByNamePrefix(const TPictureList& list, int start, std::string_view text);

class TIncrementalSearch {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTimeout{1000};

  // The key text (one character, UTF-8) typed at now, with the grid's
  // current row (-1 for none). Returns the row to move to, or -1 when no
  // name matches (the row stays where it is).
  int KeyTyped(const TPictureList& list, int current_row, std::string_view key,
               TClock::time_point now);
  // The search text so far (empty before the first key and after Reset).
  const std::string& Text() const { return text_; }
  void Reset() { text_.clear(); }

 private:
  std::string text_;
  TClock::time_point last_key_{};
};

}  // namespace pictavo
