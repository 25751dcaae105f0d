/*
 * Tests how TLaunch values are built for opening pages, addresses, mail and programs. IsWebAddress
 * and IsMailAddress classify text; BrowserLaunch chooses the desktop opener, a program with its
 * argument list, or nothing, and sets the address as a file URL, web address or mailto: address;
 * ProgramLaunch splits an editor command; BackgroundPageText writes a preview page. Arguments are
 * kept as a list, so no shell ever reads them.
 */
#include "app/launch.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;
using TKind = TLaunch::TKind;

TEST(Launch, AddressesAndMail) {
  // A scheme makes a web address, and mailto: is both; a bare name@domain is mail only, while one
  // without a dot in the domain or inside a path is neither.
  struct Case {
    const char* text;
    bool web, mail;
  } cases[] = {
      {"https://example.org/a", true, false},
      {"www.example.org", true, false},
      {"WWW.Example.org", true, false},
      {"mailto:ann@example.org", true, true},
      {"ann@example.org", false, true},
      {"news:comp.lang", true, false},
      {"/home/ann/album/index.html", false, false},
      {"a:b", false, false},  // the colon stands too early for a scheme
      {"ann@localhost", false, false},
      {"/media/ann@example.org/index.html", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
    EXPECT_EQ(IsMailAddress(c.text), c.mail) << c.text;
  }
}

TEST(Launch, BrowserCommands) {
  TTempDir dir;
  const std::string page = dir.file("my album/index.html");
  WriteFile(page, "<html></html>");
  // The blank in the folder name becomes %20 in the URL every case must carry.
  const std::string url = "file://" + dir.path() + "/my%20album/index.html";
  // An empty option means the desktop opener; a leading "+" stays out of the program name;
  // --new-window is added for firefox and chromium only when asked, never for epiphany; quoted
  // words stay one argument, and %1 takes the URL in place instead of appending it.
  struct Case {
    const char* option;
    bool new_window;
    TKind kind;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"", true, TKind::Opener, "", {}},
      {"firefox", true, TKind::Program, "firefox", {"--new-window", url}},
      {"+chromium", true, TKind::Program, "chromium", {"--new-window", url}},
      {"firefox", false, TKind::Program, "firefox", {url}},
      {"epiphany", true, TKind::Program, "epiphany", {url}},
      {"firefox -P \"My Profile\"", true, TKind::Program, "firefox", {"-P", "My Profile", url}},
      {"browser --open=%1 --x", true, TKind::Program, "browser", {"--open=" + url, "--x"}},
  };
  for (const Case& c : cases) {
    TLaunch l = BrowserLaunch(page, c.option, c.new_window);
    EXPECT_EQ(l.kind, c.kind) << c.option;
    EXPECT_EQ(l.program, c.program) << c.option;
    if (c.kind == TKind::Program) {
      EXPECT_EQ(l.args, c.args) << c.option;
    }
    EXPECT_EQ(l.address, url);
  }
}

TEST(Launch, ShellCharactersStayInOneArgument) {
  // An address never passes through a shell: "; rm -rf ~" is part of it.
  TLaunch l = BrowserLaunch("https://example.org/?q=1;rm -rf ~&x=$(id)", "firefox", false);
  ASSERT_EQ(l.kind, TKind::Program);
  EXPECT_EQ(l.args, std::vector<std::string>{"https://example.org/?q=1;rm -rf ~&x=$(id)"});
}

TEST(Launch, MissingFilesAndMail) {
  // A missing or empty local page gives no launch; a mail address goes to the opener as mailto:
  // even when a browser is set.
  EXPECT_EQ(BrowserLaunch("/no/such/page.html", "firefox", true).kind, TKind::None);
  EXPECT_EQ(BrowserLaunch("", "", true).kind, TKind::None);
  TLaunch mail = BrowserLaunch("ann@example.org", "firefox", true);
  EXPECT_EQ(mail.kind, TKind::Opener);
  EXPECT_EQ(mail.address, "mailto:ann@example.org");
}

TEST(Launch, ProgramWithFile) {
  TTempDir dir;
  const std::string editor = dir.file("My Editor/edit");
  WriteFile(editor, "");
  // A path to an existing file stays whole despite its blank, while "gedit --new-window" splits
  // into program and option; the file comes last, and a blank command gives no launch.
  TLaunch l = ProgramLaunch(editor, "/a b/page.html");
  EXPECT_EQ(l.program, editor);  // a path with blanks needs no quotes
  EXPECT_EQ(l.args, std::vector<std::string>{"/a b/page.html"});
  l = ProgramLaunch("gedit --new-window", "/p.html");
  EXPECT_EQ(l.program, "gedit");
  EXPECT_EQ(l.args, (std::vector<std::string>{"--new-window", "/p.html"}));
  EXPECT_EQ(ProgramLaunch("  ", "/p.html").kind, TKind::None);
}

TEST(Launch, BackgroundPage) {
  // The colour is blue * 65536 + green * 256 + red, so 0x0000FF is red and written "FF0000"; the
  // path becomes a file URL with its blank escaped, and an empty path leaves the background
  // attribute out.
  EXPECT_EQ(BackgroundPageText("/bg/My Paper.png", 0x0000FF),
            "<html><body background=\"file:///bg/My%20Paper.png\" "
            "bgcolor=\"FF0000\"></body></html>");
  EXPECT_EQ(BackgroundPageText("", 0xFFFFFF), "<html><body bgcolor=\"FFFFFF\"></body></html>");
}

}  // namespace
}  // namespace pictavo
