/*
 * Tests how a program picked in a file dialog becomes the text of the preview-browser or
 * default-editor option, and how that dialog is seeded from the current option. ProgramOptionValue
 * takes the option kind, the current text and the chosen path. BrowserLaunch and ProgramLaunch
 * then split the resulting text back into a program and its arguments. A path with blanks must
 * therefore come out quoted and still parse as one program. ProgramOptionDialog reads the current
 * text to choose the folder and file name the dialog opens at.
 */
#include "app/option_paths.h"

#include <gtest/gtest.h>

#include "app/launch.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

TEST(OptionPaths, ChosenProgramReplacesTheCommand) {
  using enum TProgramOption;
  // Each row gives the option kind, the text in the box before the choice, the picked path and the
  // option text expected afterwards. Arguments after the old program are dropped, as "--incognito"
  // shows. A browser's leading "+" is kept even after leading blanks, and a path with a blank is
  // wrapped in double quotes.
  struct Case {
    TProgramOption which;
    const char* current;
    const char* chosen;
    const char* expected;
  } cases[] = {
      {PreviewBrowser, "", "/usr/bin/firefox", "/usr/bin/firefox"},
      {PreviewBrowser, "+chromium --incognito", "/usr/bin/firefox", "+/usr/bin/firefox"},
      {PreviewBrowser, "  +opera", "/opt/my browser/run", "+\"/opt/my browser/run\""},
      {DefaultEditor, "kate -n", "/usr/bin/gedit", "/usr/bin/gedit"},
      // "+" means nothing to the editor box.
      {DefaultEditor, "+vi", "/usr/bin/vim", "/usr/bin/vim"},
      {DefaultEditor, "", "/opt/Html Edit/edit", "\"/opt/Html Edit/edit\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(ProgramOptionValue(c.which, c.current, c.chosen), c.expected);
  }
}

// A program picked from a folder with blanks still runs when arguments are typed after it.
TEST(OptionPaths, BrowsedProgramWithBlanksLaunchesWithArguments) {
  TTempDir dir;
  const std::string program = dir.file("my browser/run browser");
  const std::string page = dir.file("album/index.html");
  WriteFile(program, "#!/bin/sh\n");
  WriteFile(page, "<html></html>");
  // Starting from "+" alone, the browser option keeps the plus and puts the quoted path after it.
  // The first launch checks that the quotes are stripped again, so the program is the bare path.
  std::string option = ProgramOptionValue(TProgramOption::PreviewBrowser, "+", program);
  TLaunch plain = BrowserLaunch(page, option, false);
  EXPECT_EQ(plain.program, program);
  // Arguments typed after the quoted path must still leave the whole path as the program.
  // "--private" comes out as the first of two arguments, the second coming from "%1".
  option += " --private %1";
  TLaunch with_args = BrowserLaunch(page, option, false);
  EXPECT_EQ(with_args.program, program);
  ASSERT_EQ(with_args.args.size(), 2u);
  EXPECT_EQ(with_args.args[0], "--private");
  // For the editor, ProgramLaunch appends the page after any typed arguments, so the arguments
  // come out as "-n" and then the page path.
  std::string editor = ProgramOptionValue(TProgramOption::DefaultEditor, "", program) + " -n";
  TLaunch edit = ProgramLaunch(editor, page);
  EXPECT_EQ(edit.program, program);
  EXPECT_EQ(edit.args, (std::vector<std::string>{"-n", page}));
}

TEST(OptionPaths, DialogStartsAtTheCurrentProgram) {
  TTempDir dir;
  const std::string program = dir.file("tools/my editor");
  WriteFile(program, "#!/bin/sh\n");
  // Each row gives the current option text, then the folder and file name the dialog should open
  // at. A quoted browser path with "+" and "%1" still leads to its folder. A bare name such as
  // "firefox", or a path whose file does not exist, opens at "/usr/bin" with no name.
  struct Case {
    TProgramOption which;
    std::string current, folder, file_name;
  } cases[] = {
      {TProgramOption::DefaultEditor, program, dir.file("tools/"), "my editor"},
      {TProgramOption::PreviewBrowser, "+\"" + program + "\" %1", dir.file("tools/"), "my editor"},
      {TProgramOption::PreviewBrowser, "firefox", "/usr/bin", ""},
      {TProgramOption::DefaultEditor, dir.file("gone/editor"), "/usr/bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    TFileDialog d = ProgramOptionDialog(c.which, c.current);
    EXPECT_EQ(d.folder, c.folder);
    EXPECT_EQ(d.file_name, c.file_name);
    // Every dialog row expects must_exist, so only an existing program can be chosen.
    EXPECT_TRUE(d.must_exist);
  }
  // The title depends only on the option kind; an empty current text is enough to check it.
  EXPECT_EQ(ProgramOptionDialog(TProgramOption::PreviewBrowser, "").title, "Choose Browser");
  EXPECT_EQ(ProgramOptionDialog(TProgramOption::DefaultEditor, "").title, "Choose Default Editor");
}

}  // namespace
}  // namespace pictavo
