/*
 * Tests how template section lines are evaluated and the predicate fields that evaluation relies
 * on. EvaluateSectionLines takes the lines, a list of tokens giving line, position and field id,
 * and a callback that returns each field's text. TValues serves as that callback and records which
 * ids were asked for, and in what order. Negative ids are conditional: an empty value removes its
 * whole line. The predicate tests build a TFileMergeInfo by hand, set current_page or
 * current_picture, and read back the word PredicateFieldValue returns, or an empty string when the
 * predicate does not hold.
 */
#include "template/conditional_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builder/file_merge_info.h"
#include "pictures/picture_item.h"
#include "template/field_ids.h"

namespace pictavo {
namespace {

// Evaluates from a table of values and records the order of the calls.
struct TValues {
  // Ids with no entry here evaluate to the empty string, which is how the tests make a field
  // empty.
  std::map<int, std::string> values;
  // Each requested id, in call order, with repeats kept, so a test can check both the order and
  // which tokens were skipped.
  std::vector<int> asked;
  std::string operator()(int id) {
    asked.push_back(id);
    auto it = values.find(id);
    return it == values.end() ? std::string() : it->second;
  }
};

// The lambda captures values by reference, so the calls it records reach the caller's TValues.
// With strip left false, every line ends in "\r\n", the last one included.
std::string Evaluate(const std::vector<std::string>& lines, const std::vector<TIndexObj>& tokens,
                     TValues& values, bool strip = false) {
  return EvaluateSectionLines(
      lines, tokens, [&values](int id) { return values(id); }, strip);
}

TEST(EvaluateSectionLines, RightToLeftWithLineRemoval) {
  // Line 0: "<a>|</a>" with a token at 4; line 1: "x||y" with tokens at 2 and 3
  // (the conditional one at 3); line 2 without tokens.
  const std::vector<std::string> lines = {"<a></a>", "xy", "plain"};
  const std::vector<TIndexObj> tokens = {{0, 4, 25}, {1, 2, 39}, {1, 2, -14}};
  TValues values;
  values.values = {{25, "Name"}, {39, "thumb.jpg"}, {-14, "page2.html"}};
  // When two tokens share a position, the one listed later is asked for and inserted first.
  // "page2.html" goes in first ("xpage2.htmly"), then "thumb.jpg" goes in at the same place, which
  // leaves it on the left.
  EXPECT_EQ(Evaluate(lines, tokens, values), "<a>Name</a>\r\nxthumb.jpgpage2.htmly\r\nplain\r\n");
  // Last line first, right to left within a line.
  EXPECT_EQ(values.asked, (std::vector<int>{-14, 39, 25}));

  // The empty conditional value removes its line; the token to its left on
  // that line is not asked for.
  values.values.erase(-14);
  values.asked.clear();
  EXPECT_EQ(Evaluate(lines, tokens, values, true), "<a>Name</a>\r\nplain");
  EXPECT_EQ(values.asked, (std::vector<int>{-14, 25}));

  // A token to the right of the empty conditional one was already asked for
  // (its thumbnail exists) although the line goes.
  values.asked.clear();
  const std::vector<TIndexObj> thumb_right = {{1, 2, -14}, {1, 3, 39}};
  EXPECT_EQ(Evaluate(lines, thumb_right, values), "<a></a>\r\nplain\r\n");
  // Token 39 at position 3 lies to the right of -14 at position 2. Because evaluation runs right
  // to left, it is asked for before the empty conditional removes the line.
  EXPECT_EQ(values.asked, (std::vector<int>{39, -14}));

  // An empty plain value inserts nothing and the line stays.
  values.values = {};
  values.asked.clear();
  const std::vector<TIndexObj> plain = {{1, 2, 39}};
  // Id 39 is positive, so its empty value only inserts nothing and "xy" survives.
  EXPECT_EQ(Evaluate(lines, plain, values), "<a></a>\r\nxy\r\nplain\r\n");
}

TEST(EvaluateSectionLines, TwoConditionalFieldsOnALineAreAnAnd) {
  const std::vector<std::string> lines = {"ab"};
  const std::vector<TIndexObj> tokens = {{0, 2, -37}, {0, 3, -38}};
  // Each pair is the info and title text. An empty string leaves that id out of the table, which
  // makes its value empty.
  const std::pair<const char*, const char*> cases[] = {{"i", "t"}, {"i", ""}, {"", "t"}, {"", ""}};
  for (const auto& [info, title] : cases) {
    TValues values;
    if (*info) values.values[-37] = info;
    if (*title) values.values[-38] = title;
    const bool stays = *info && *title;
    // The line stays only when both conditional values are non-empty. Otherwise the only line goes
    // and the result is entirely empty, with no line break left behind.
    EXPECT_EQ(Evaluate(lines, tokens, values), stays ? "aibt\r\n" : "") << info << "/" << title;
  }
}

TEST(EvaluateSectionLines, ValuesCannotForgeTokens) {
  const std::vector<std::string> lines = {"[]"};
  TValues values;
  // The value mixes control bytes with text. The expected result keeps only "a25661", so the value
  // goes in as plain text and nothing in it becomes a new token.
  values.values[3] = std::string("a\x01") + "25\x02\x03" + "66\x04" + "1\x04";
  EXPECT_EQ(Evaluate(lines, {{0, 2, 3}}, values), "[a25661]\r\n");
}

TEST(EvaluateSectionLines, BadTokenPositionsAreClamped) {
  const std::vector<std::string> lines = {"ab"};
  TValues values;
  values.values = {{1, "X"}, {2, "Y"}};
  EXPECT_EQ(Evaluate(lines, {{0, 0, 1}, {0, 99, 2}, {5, 1, 1}}, values), "XabY\r\n");
  EXPECT_EQ(Evaluate({}, {}, values), "");
}

// A record with pictures and paging set up by hand (the merge's own
// ComputePaging is tested with the merge).
struct TPagingFixture {
  // pictures owns the items and info.included_pictures holds pointers into it, so the vector must
  // not be resized after construction.
  std::vector<TPictureItem> pictures;
  TFileMergeInfo info;
  TPagingFixture(int count, int per_page) {
    pictures.resize(static_cast<size_t>(count));
    // fldIndex numbers the pictures from 1.
    for (int i = 0; i < count; ++i) pictures[static_cast<size_t>(i)].fldIndex = i + 1;
    for (auto& p : pictures) info.included_pictures.push_back(&p);
    info.picture_count = count;
    info.pictures_per_page = per_page;
    // This rounds up: 7 pictures at 3 per page gives 2 + 1 = 3 pages, and 6 at 3 gives exactly 2.
    info.page_count = count / per_page + (count % per_page ? 1 : 0);
  }
  // The words of the page predicates on each page, joined.
  std::string Words(int id) {
    std::string out;
    for (int page = 1; page <= info.page_count; ++page) {
      // Words leaves info on the last page when it returns.
      info.current_page = page;
      out += "[" + PredicateFieldValue(id, info, false) + "]";
    }
    return out;
  }
};

TEST(PredicateFields, PagePredicates) {
  TPagingFixture seven(7, 3);
  // At 3 per page, 7 pictures fill pages of 3, 3 and 1, and only the pages holding more than one
  // picture say IsMultiItem.
  EXPECT_EQ(seven.Words(fidIsMultiItem), "[IsMultiItem][IsMultiItem][]");
  EXPECT_EQ(seven.Words(fidIsFirstPage), "[FirstPage][][]");
  // A negated id yields the same word as the positive one.
  EXPECT_EQ(seven.Words(-fidIsMiddlePage), "[][MiddlePage][]");
  EXPECT_EQ(seven.Words(fidIsLastPage), "[][][LastPage]");
  EXPECT_EQ(seven.Words(fidIsMultiPage), "[MultiPage][MultiPage][MultiPage]");
  EXPECT_EQ(seven.Words(fidIsSinglePage), "[][][]");

  TPagingFixture six(6, 3);
  EXPECT_EQ(six.Words(fidIsMultiItem), "[IsMultiItem][IsMultiItem]");
  TPagingFixture one_each(4, 1);
  EXPECT_EQ(one_each.Words(fidIsMultiItem), "[][][][]");
  TPagingFixture single(5, 10);
  // With a single page, SinglePage holds but FirstPage and LastPage are empty, so those two need
  // at least two pages.
  EXPECT_EQ(single.Words(fidIsSinglePage), "[SinglePage]");
  EXPECT_EQ(single.Words(fidIsFirstPage), "[]");
  EXPECT_EQ(single.Words(fidIsLastPage), "[]");
  EXPECT_EQ(single.Words(fidIsMultiItem), "[IsMultiItem]");
}

TEST(PredicateFields, PicturePredicates) {
  TFileMergeInfo info;
  TPictureItem picture;
  info.current_picture = &picture;
  struct TCase {
    int width, height;
    const char* type;
    const char* words;  // ImageFile, Landscape, Portrait, HtmlFile
  };
  // A size of -1 stands for unreadable dimensions and gives no image predicate at all. A square
  // picture is neither landscape nor portrait, and "PHP" counts as an HTML file whatever its case.
  const TCase cases[] = {
      {640, 480, "jpg", "ImageFile|Landscape||"},
      {480, 640, "png", "ImageFile||Portrait|"},
      {500, 500, "gif", "ImageFile|||"},
      {-1, -1, "jpg", "|||"},  // unreadable: none of them
      {-1, -1, "html", "|||HtmlFile"},
      {0, 0, "PHP", "|||HtmlFile"},
  };
  for (const TCase& c : cases) {
    picture.fldImageWidth = c.width;
    picture.fldImageHeight = c.height;
    picture.fldFileType = c.type;
    const std::string words = PredicateFieldValue(fidIsImageFile, info, false) + "|" +
                              PredicateFieldValue(fidIsLandscape, info, false) + "|" +
                              PredicateFieldValue(-fidIsPortrait, info, false) + "|" +
                              PredicateFieldValue(fidIsHtmlFile, info, false);
    EXPECT_EQ(words, c.words) << c.width << "x" << c.height << " " << c.type;
  }

  picture.fldDescription = "";
  EXPECT_EQ(PredicateFieldValue(fidIsNoItemInfo, info, false), "NoItemInfo");
  // When the last argument is true, NoItemInfo stays empty even though the description is empty.
  EXPECT_EQ(PredicateFieldValue(fidIsNoItemInfo, info, true), "");
  picture.fldDescription = "Sunset";
  EXPECT_EQ(PredicateFieldValue(fidIsNoItemInfo, info, false), "");

  // Without any picture: no picture predicate holds, NoItemInfo does.
  info.current_picture = nullptr;
  EXPECT_EQ(PredicateFieldValue(fidIsImageFile, info, false), "");
  EXPECT_EQ(PredicateFieldValue(fidIsNoItemInfo, info, false), "NoItemInfo");
  EXPECT_EQ(PredicateFieldValue(fidImageName, info, false), "");
  // IsPredicateField also accepts negated ids.
  EXPECT_FALSE(IsPredicateField(fidImageName));
  EXPECT_TRUE(IsPredicateField(-fidIsNoItemInfo));
}

TEST(PredicateFields, WithoutAPictureTheFieldsSpeakOfThePagesPicture) {
  TPagingFixture album(3, 1);
  album.pictures[1].fldImageWidth = 10;
  album.pictures[1].fldImageHeight = 20;
  // With one picture per page, page 2 refers to pictures[1], whose 10x20 size makes it Portrait
  // even though current_picture is unset.
  album.info.current_page = 2;
  EXPECT_EQ(PredicateFieldValue(fidIsPortrait, album.info, false), "Portrait");
  album.info.current_page = 4;  // more pages than pictures
  // Page 4 has no picture among 3, so FieldPicture yields nullptr instead of reading past the
  // list.
  EXPECT_EQ(album.info.FieldPicture(), nullptr);
}

TEST(ConditionalNavigation, EmptyWhereThePlainFormNamesTheNearestPage) {
  TFileMergeInfo info;
  info.page_count = 3;
  const int ids[] = {-fidPageNext, -fidPagePrev, -fidPageFirst, -fidPageLast, fidPageNext};
  // One letter per page, 1 to 3; T means the conditional form is empty. Next is empty on the last
  // page and Prev on the first; First and Last are never empty with three pages, and plain
  // fidPageNext is never empty.
  const char* expected[] = {"FFT", "TFF", "FFF", "FFF", "FFF"};
  for (size_t i = 0; i < 5; ++i) {
    std::string got;
    for (int page = 1; page <= 3; ++page) {
      info.current_page = page;
      got += ConditionalNavigationIsEmpty(ids[i], info) ? 'T' : 'F';
    }
    EXPECT_EQ(got, expected[i]) << ids[i];
  }
  info.page_count = 1;
  info.current_page = 1;
  for (int id : {-fidPageNext, -fidPagePrev, -fidPageFirst, -fidPageLast}) {
    // On a single page there is nowhere to go, so all four conditional navigation fields are
    // empty.
    EXPECT_TRUE(ConditionalNavigationIsEmpty(id, info)) << id;
  }
  // An id that is not a navigation field is never reported empty by this check.
  EXPECT_FALSE(ConditionalNavigationIsEmpty(-fidImageName, info));
}

}  // namespace
}  // namespace pictavo
