// Incremental key search in the picture grid.
#include "pictures/incremental_search.h"

#include <gtest/gtest.h>

#include "pictures/picture_list.h"

namespace pictavo::test {
namespace {

using namespace std::chrono_literals;

TPictureList ListOf(const std::vector<std::string>& names) {
  TPictureList list;
  int id = 0;
  for (const std::string& name : names) {
    TPictureItem item;
    item.fldFileName = name;
    item.fldFullName = "/p/" + name + ".jpg";
    item.fldIndex = ++id;
    list.AddRow(item);
  }
  return list;
}

TEST(IncrementalSearch, FindsTheFirstNameWithThePrefixFromTheStartRowOn) {
  const TPictureList list = ListOf({"Beach", "apple", "Avenue", "bridge", "Äpfel"});
  struct Case {
    int start;
    const char* text;
    int row;
  } cases[] = {
      {0, "a", 1},  {2, "a", 2},      {3, "a", 1},  // wraps round
      {0, "AV", 2}, {0, "bri", 3},    {4, "b", 0}, {0, "beachy", -1},
      {0, "", -1},  {-1, "beach", 0}, {9, "b", 0},  // outside the rows: from the top
      {0, "äp", 4}, {0, "ÄPF", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindRowByNamePrefix(list, c.start, c.text), c.row) << c.start << " " << c.text;
  EXPECT_EQ(FindRowByNamePrefix(ListOf({}), 0, "a"), -1);
}

// Keys less than a second apart refine one search; a pause starts a new one
// from the row after the current one; one letter typed again steps on.
TEST(IncrementalSearch, KeysFormOneSearchUntilTheyPause) {
  const TPictureList list = ListOf({"alpha", "beta", "bravo", "brick", "bz", "charlie"});
  TIncrementalSearch search;
  const auto t0 = TIncrementalSearch::TClock::time_point{} + 10s;
  struct Step {
    const char* key;
    std::chrono::milliseconds at;
    int current;
    int row;
    const char* text;
  } steps[] = {
      {"b", 0ms, 0, 1, "b"},         // from the row after "alpha"
      {"r", 300ms, 1, 2, "br"},      // refines: "beta" no longer matches
      {"i", 600ms, 2, 3, "bri"},     // "bravo" does not, "brick" does
      {"x", 900ms, 3, -1, "brix"},   // nothing: the row stays
      {"c", 2000ms, 3, 5, "c"},      // a pause: a new search
      {"b", 3500ms, 5, 1, "b"},      // wraps round
      {"b", 3700ms, 1, 2, "bb"},     // the same letter steps on ...
      {"b", 3900ms, 2, 3, "bbb"},    // ... and on
      {"z", 4100ms, 3, -1, "bbbz"},  // a different key after a run
      {"a", 5200ms, -1, 0, "a"},     // no current row: from the top
      {"l", 6199ms, 0, 0, "al"},     // 999 ms later still the same search
      {"p", 7199ms, 0, -1, "p"},     // 1000 ms later a new one
  };
  for (const Step& s : steps) {
    EXPECT_EQ(search.KeyTyped(list, s.current, s.key, t0 + s.at), s.row) << s.key << s.at.count();
    EXPECT_EQ(search.Text(), s.text);
  }
  search.Reset();
  EXPECT_EQ(search.Text(), "");
  EXPECT_EQ(search.KeyTyped(ListOf({}), -1, "a", t0), -1);
}

}  // namespace
}  // namespace pictavo::test
