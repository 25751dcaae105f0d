/*
 * Tests ParseCommandLine: which switches it knows, how their values are taken and trimmed, and
 * what becomes a file or is ignored.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

TEST(CommandLine, SwitchesAndFiles) {
  TCommandLine c =
      ParseCommandLine({"--INI=/etc/x.ini", "-dir:\" /home/me/Albums/ \"", "/home/me/My Trip.alb",
                        "--no-news", "pic.jpg", "--ini=second.ini", "/N=news", "--frobnicate"});
  ASSERT_TRUE(c.ini);
  EXPECT_EQ(*c.ini, "/etc/x.ini");  // the first occurrence wins
  ASSERT_TRUE(c.dir);
  EXPECT_EQ(*c.dir, "/home/me/Albums");
  EXPECT_TRUE(c.no_news);
  EXPECT_FALSE(c.uninstall);
  // An absolute Linux path is a file, never a switch, and stays as it is.
  EXPECT_EQ(c.files, (std::vector<std::string>{"/home/me/My Trip.alb", "pic.jpg", "/N=news"}));
  // Unknown switches are kept apart from the files.
  EXPECT_EQ(c.ignored, (std::vector<std::string>{"--frobnicate"}));
}

TEST(CommandLine, UninstallOnlyAsTheOneArgument) {
  EXPECT_TRUE(ParseCommandLine({"--uninstall"}).uninstall);
  EXPECT_TRUE(ParseCommandLine({"-UNINSTALL"}).uninstall);
  // Uninstall counts only as the whole command line; with any other argument it is dropped.
  EXPECT_FALSE(ParseCommandLine({"--uninstall", "a.alb"}).uninstall);
  EXPECT_FALSE(ParseCommandLine({"--no-news", "--uninstall"}).uninstall);
  EXPECT_FALSE(ParseCommandLine({}).uninstall);
}

TEST(CommandLine, DoubleDashEndsSwitches) {
  TCommandLine c = ParseCommandLine({"--version", "--", "--help", "-x.jpg", "-"});
  EXPECT_TRUE(c.version);
  EXPECT_FALSE(c.help);
  // After "--" every argument is a file, even a lone "-".
  EXPECT_EQ(c.files, (std::vector<std::string>{"--help", "-x.jpg", "-"}));
}

TEST(CommandLine, DirValueTrimming) {
  // Trailing slashes go except for the root "/", an empty value stays empty, and relative paths
  // stay as written.
  struct Case {
    const char* arg;
    const char* dir;
  } cases[] = {
      {"--dir=/", "/"}, {"--dir=/a//", "/a"},     {"--dir=\"/a b/\"", "/a b"},
      {"--dir=", ""},   {"--dir=rel/x", "rel/x"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseCommandLine({c.arg});
    ASSERT_TRUE(parsed.dir) << c.arg;
    EXPECT_EQ(*parsed.dir, c.dir) << c.arg;
  }
  // A switch that wants a value is ignored without one.
  EXPECT_FALSE(ParseCommandLine({"--dir"}).dir);
  EXPECT_FALSE(ParseCommandLine({"--ini"}).ini);
}

}  // namespace
}  // namespace pictavo
