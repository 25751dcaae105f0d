#include "app/window_lists.h"

#include <gtest/gtest.h>

#include "app/dialog_filter.h"
#include "support/test_support.h"
#include "template/template_fields.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

TEST(WindowLists, TemplatesSkipHelperPagesAndOtherFiles) {
  TTempDir dir;
  for (const char* name : {"Journal.html", "_Default Picture.html", "default.HTML", "notes.txt",
                           "Style.css", "alpha.htm", "picture.jpg"}) {
    WriteFile(dir.file(name), "x");
  }
  EXPECT_EQ(TemplateNames(dir.path()),
            (std::vector<std::string>{"alpha.htm", "default.HTML", "Journal.html", "Style.css"}));
  EXPECT_EQ(BackgroundNames(dir.path()), (std::vector<std::string>{"picture.jpg"}));
  EXPECT_TRUE(TemplateNames(dir.file("missing")).empty());
  EXPECT_TRUE(TemplateNames("").empty());
}

TEST(WindowLists, CharacterSetsStartWithOmit) {
  const auto& items = CharacterSetItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), "[Omit]");
  EXPECT_EQ(items.back(), "Japanese (EUC-JP)");
  EXPECT_NE(std::find(items.begin(), items.end(), "Latin 9 (\"Euro\")"), items.end());
  // Every entry the box offers writes a real character set into the pages, never the
  // box text itself.
  for (size_t i = 1; i < items.size(); ++i) {
    SCOPED_TRACE(items[i]);
    std::string name = CharSetName(items[i]);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, items[i]);
  }
  EXPECT_EQ(CharSetName(items.front()), "");
}

TEST(DialogFilter, ConvertsChoices) {
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"Album settings (*.alb)|*.alb|All files (*.*)|*.*",
       {"Album settings (*.alb)", "All files (*)"}},
      {"Backgrounds (*.gif;*.jpg)|*.gif;*.jpg", {"Backgrounds (*.gif *.jpg)"}},
      {"Text files|*.txt; *.log", {"Text files (*.txt *.log)"}},
      // A caption whose parentheses disagree with the masks shows the masks.
      {"Pictures (*.png)|*.jpg", {"Pictures (*.jpg)"}},
      // A missing mask part, or masks that would break the pattern list.
      {"Odd", {"Odd (*)"}},
      {"|*.x(1)", {"Files (*)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogNameFilters(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace pictavo
