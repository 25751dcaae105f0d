// pictavo-cli build: the built program with its own INI file, album settings
// and pictures in a temporary folder (HOME and the XDG folders point there
// too, so nothing outside it is read or written).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

// Wraps the text in single quotes so the shell takes it as one word even with spaces in it, which
// the folder "no such folder" in a later test needs; the text itself must hold no single quote.
std::string Q(const std::string& s) {
  return "'" + s + "'";
}

// The album-options header sets thumbmaxsize=80, so a 320x240 picture gets an 80x60 thumbnail
// (320/80 = 4, and 240/4 = 60), as the first test checks. The part between body_start and body_end
// is repeated once per picture. ^?[Motto=Carpe diem] takes the value given by --answer motto=...,
// or "Carpe diem" when no answer is given.
constexpr char kTemplate[] =
    "<!--album-options\n"
    "thumbmaxsize=80\n"
    "-->\n"
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<p>By {AuthorName}. Motto: ^?[Motto=Carpe diem]</p>\n"
    "<!--body_start-->\n"
    "<img src=\"{ThumbUrl}\" alt=\"{FileName}\">\n"
    "<!--body_end-->\n"
    "</body></html>\n";

// Each test gets a fresh temporary folder holding three generated pictures, a template and an INI
// file whose BaseFolder lies in that same folder, so albums are written under base/Albums and the
// album list under base/Settings.
class BuildCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every picture is made by convert, so without it no test here can run; skipping in SetUp also
    // skips the test body.
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // The empty file makes the pics folder exist before convert writes into it.
    test::WriteFile(dir_.file("pics/.keep"), "");
    for (const char* name : {"a", "b", "c"}) {
      // The 320x240 size is what the thumbnail check (80x60) and the resizing case rely on.
      ASSERT_EQ(test::RunCommand("convert -size 320x240 gradient:red-blue " +
                                 Q(dir_.file(std::string("pics/") + name + ".jpg"))),
                0);
    }
    test::WriteFile(dir_.file("tpl/Plain.html"), kTemplate);
    // The INI text is kept in ini_text_ so the first test can check that a build with overrides
    // leaves the file byte for byte as written.
    ini_text_ = "[Options]\r\nBaseFolder=" + dir_.file("base") +
                "\r\nNumberFirstPage=0\r\n"
                "[Author]\r\nName=Ann\r\n";
    // The templates folder exists but stays empty, so the template used always lies outside it.
    test::WriteFile(dir_.file("base/Templates/.keep"), "");
    test::WriteFile(dir_.file("pictavo.ini"), ini_text_);
  }

  // Runs the build; standard output in out (lines), standard error in err.
  int Run(const std::string& args) {
    int status = -1;
    // With HOME and the XDG folders inside the temporary folder, any per-user settings the program
    // reads or writes stay there. Standard input from /dev/null gives any prompt an end of input
    // at once instead of waiting.
    const std::string env = "env HOME=" + Q(dir_.path()) +
                            " XDG_CONFIG_HOME=" + Q(dir_.file("config")) +
                            " XDG_DATA_HOME=" + Q(dir_.file("data")) + " ";
    const std::string text =
        test::CommandOutput(env + Q(PICTAVO_CLI) + " build --ini " + Q(dir_.file("pictavo.ini")) +
                                " " + args + " </dev/null 2>" + Q(dir_.file("stderr.txt")),
                            &status);
    // Standard error goes to a file that is read back afterwards, so out_ holds standard output
    // only, split into lines.
    out_ = SplitLines(text);
    err_ = test::ReadFile(dir_.file("stderr.txt"));
    return status;
  }
  // These are the two settings every build here needs, given as Section.Key=value overrides on the
  // command line.
  std::string Common() const {
    return "Settings.PictureFolder=" + Q(dir_.file("pics")) +
           " Settings.Template=" + Q(dir_.file("tpl/Plain.html"));
  }
  // The program's last output line is the path of the page it wrote last, so reading that file
  // gives the contents page. With no output the result is "".
  std::string LastPage() const { return out_.empty() ? "" : test::ReadFile(out_.back()); }
  // Runs pictavo-cli with the arguments as given (no --ini added) in the
  // folder cwd; the raw standard output.
  int RunIn(const std::string& cwd, const std::string& args, std::string& raw) {
    int status = -1;
    const std::string env = "env HOME=" + Q(dir_.path()) +
                            " XDG_CONFIG_HOME=" + Q(dir_.file("config")) +
                            " XDG_DATA_HOME=" + Q(dir_.file("data")) + " ";
    // The cd runs first, so relative --ini and --album names resolve against cwd.
    raw = test::CommandOutput("cd " + Q(cwd) + " && " + env + Q(PICTAVO_CLI) + " " + args +
                                  " </dev/null 2>" + Q(dir_.file("stderr.txt")),
                              &status);
    out_ = SplitLines(raw);
    err_ = test::ReadFile(dir_.file("stderr.txt"));
    return status;
  }

  TTempDir dir_;
  std::string ini_text_;
  // out_ and err_ hold only the most recent run and are overwritten by each Run or RunIn.
  std::vector<std::string> out_;
  std::string err_;
};

TEST_F(BuildCommandTest, BuildsFromTheFolderWithOverridesAndLeavesTheIniAlone) {
  // Author.Name=Bob replaces Ann from the INI file, and --answer fills the Motto question, for
  // this run only.
  ASSERT_EQ(Run(Common() + " Settings.PageTitle='Summer 2026' Author.Name=Bob"
                           " Options.LowercaseURLs=0 Settings.OutputName=Album.html"
                           " --answer 'motto=Seize it'"),
            0)
      << err_;
  // At least the loading line, the finishing line and the page path.
  ASSERT_GE(out_.size(), 3u);
  EXPECT_EQ(out_[0], "Loading template \"" + dir_.file("tpl/Plain.html") + "\"");
  EXPECT_EQ(out_[out_.size() - 2], "Finished building album");
  // The contents page comes last; lower-case URLs are off, so its name keeps its case.
  EXPECT_EQ(out_.back(), dir_.file("base/Albums/Album.html"));
  const std::string page = LastPage();
  EXPECT_NE(page.find("<title>Summer 2026</title>"), std::string::npos);
  EXPECT_NE(page.find("By Bob. Motto: Seize it"), std::string::npos) << page;
  // Thumbnails are written as images/tn_ plus the picture's name, and the alt text is the file
  // name.
  EXPECT_NE(page.find("src=\"images/tn_c.jpg\" alt=\"c.jpg\""), std::string::npos) << page;
  EXPECT_EQ(test::ReadFile(dir_.file("pictavo.ini")), ini_text_);
  // The album joined the album list of the settings folder.
  EXPECT_NE(test::ReadFile(dir_.file("base/Settings/Albums.lst")).find(out_.back()),
            std::string::npos);
  // The template outside the templates folder brings its album options.
  if (test::HaveProgram("identify")) {
    // identify prints width x height. 80x60 is 320x240 fitted inside 80 with its proportions kept.
    EXPECT_EQ(test::CommandOutput("identify -format '%wx%h' " +
                                  Q(dir_.file("base/Albums/images/tn_c.jpg"))),
              "80x60");
  }
}

TEST_F(BuildCommandTest, ARebuildKeepsUnchangedPicturesAndForceMakesThemAgain) {
  // Which file stands under each name of the image folder (a file made
  // again is a new file renamed over the old one).
  const std::string images = dir_.file("base/Albums/images/");
  // Records each output file's inode and its modification time in nanoseconds. A file made again
  // gets a new inode, so equal pairs mean the file was left alone. For example, 2 s and 5 ns give
  // 2000000005.
  auto files = [&] {
    std::map<std::string, std::pair<ino_t, int64_t>> out;
    for (const char* name : {"tn_a.jpg", "tn_b.jpg", "tn_c.jpg", "a.jpg", "b.jpg", "c.jpg"}) {
      struct stat st {};
      EXPECT_EQ(stat((images + name).c_str(), &st), 0) << name;
      out[name] = {st.st_ino,
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return out;
  };
  ASSERT_EQ(Run(Common() + " Settings.OutputName=Album.html"), 0) << err_;
  const auto first = files();
  const std::string page = LastPage();
  ASSERT_EQ(Run(Common() + " Settings.OutputName=Album.html"), 0) << err_;
  // The maps are compared as a whole, so all six files must be unchanged.
  EXPECT_EQ(files(), first);
  EXPECT_EQ(LastPage(), page);
  ASSERT_EQ(Run(Common() + " Settings.OutputName=Album.html --force"), 0) << err_;
  const auto forced = files();
  // After --force every file is new, yet the page text stays the same as before.
  for (const auto& [name, id] : forced) EXPECT_NE(id, first.at(name)) << name;
  EXPECT_EQ(LastPage(), page);
}

// A camera picture's location and serial number never reach the album,
// whether the build resizes the picture or copies it as it is, unless the
// user keeps them; a template cannot turn that on.
TEST_F(BuildCommandTest, PublishedPicturesCarryNoLocationUnlessTheUserKeepsIt) {
  // exiftool is needed both to write the tags into the picture and to read back what the album
  // holds.
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // Writes a location, a serial number and a model into a.jpg. The model should survive every
  // case, which shows the tags were not all dropped.
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -GPSLatitude=48.8584 "
                             "-GPSLatitudeRef=N -SerialNumber=SN4815162342 -Model=TestCam " +
                             Q(dir_.file("pics/a.jpg"))),
            0);
  // This template asks for keeplocation=yes in its album options and publishes the full picture
  // through {ImageUrl}. The cases show that this request has no effect.
  test::WriteFile(dir_.file("tpl/Copy.html"),
                  "<!--album-options\nkeeplocation=yes\n-->\n<html><body>\n<!--body_start-->\n"
                  "<a href=\"{ImageUrl}\"><img src=\"{ThumbUrl}\" alt=\"\"></a>\n"
                  "<!--body_end-->\n</body></html>\n");
  struct Case {
    const char* how;
    const char* options;
    bool kept;
  };
  const Case cases[] = {
      {"copied as it is", "Options.AutomaticResize=0", false},
      {"resized", "Options.AutomaticResize=1 Options.ImageMaxWidth=200", false},
      {"copied, kept by the user", "Options.AutomaticResize=0 Options.KeepLocationData=1", true},
  };
  // --force makes a.jpg again with each case's options, instead of keeping the copy from the
  // previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_EQ(Run("Settings.PictureFolder=" + Q(dir_.file("pics")) +
                  " Settings.Template=" + Q(dir_.file("tpl/Copy.html")) +
                  " Settings.OutputName=Album.html Options.CopyImages=1 --force " + c.options),
              0)
        << err_;
    // -a -s lists every tag, duplicates included, under its short name.
    const std::string tags =
        test::CommandOutput("exiftool -a -s " + Q(dir_.file("base/Albums/images/a.jpg")));
    EXPECT_NE(tags.find("TestCam"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("GPSLatitude") != std::string::npos, c.kept) << tags;
    EXPECT_EQ(tags.find("SN4815162342") != std::string::npos, c.kept) << tags;
    // The thumbnail is checked only when the user did not keep location data.
    if (!c.kept) {
      const std::string thumb =
          test::CommandOutput("exiftool -a -s " + Q(dir_.file("base/Albums/images/tn_a.jpg")));
      EXPECT_EQ(thumb.find("GPS"), std::string::npos) << thumb;
    }
  }
}

TEST_F(BuildCommandTest, AlbumSettingsFileAndManualPictures) {
  // The album file asks for two pictures per page, but the command line overrides this with one.
  test::WriteFile(dir_.file("trip.alb"),
                  "[Settings]\r\nVersion=2\r\nPictureFolder=" + dir_.file("pics") +
                      "\r\nTemplate=" + dir_.file("tpl/Plain.html") +
                      "\r\nPageTitle=Trip\r\nOutputDir=trip\r\nMaxImages=2\r\n");
  // Saved so the test can check that the build leaves the album file as it was.
  const std::string album = test::ReadFile(dir_.file("trip.alb"));
  ASSERT_EQ(Run("--album " + Q(dir_.file("trip.alb")) + " Settings.MaxImages=1"), 0) << err_;
  // One picture per page: three pages, each with the default answer.
  EXPECT_EQ(out_.back(), dir_.file("base/Albums/trip/index.html"));
  EXPECT_NE(LastPage().find("By Ann. Motto: Carpe diem"), std::string::npos);
  // With one picture per page the third page holds the third picture, c.
  EXPECT_NE(test::ReadFile(dir_.file("base/Albums/trip/index3.html")).find("tn_c.jpg"),
            std::string::npos);
  EXPECT_EQ(test::ReadFile(dir_.file("trip.alb")), album);

  // Pictures named on the command line are the album (sorted by the album's
  // sort entry, as the picture list shows them).
  ASSERT_EQ(Run(Common() + " Settings.OutputDir=picked " + Q(dir_.file("pics/c.jpg")) + " " +
                Q(dir_.file("pics/a.jpg"))),
            0)
      << err_;
  const std::string page = LastPage();
  const size_t c = page.find("alt=\"c.jpg\""), a = page.find("alt=\"a.jpg\"");
  EXPECT_NE(c, std::string::npos);
  EXPECT_NE(a, std::string::npos);
  EXPECT_EQ(page.find("alt=\"b.jpg\""), std::string::npos);
}

TEST_F(BuildCommandTest, ExitCodesForBadUsageAndFailures) {
  struct TCase {
    std::string args;
    int status;
    std::string message;  // on standard error, or "" to skip
  };
  // Status 2 covers bad usage (unknown key, section or switch, or a badly formed value). Status 1
  // covers failures found while running, such as a missing file.
  const std::vector<TCase> cases = {
      {Common() + " Settings.Nonsense=1", 2, "unknown album settings key"},
      {Common() + " Settings.MaxImages=ten", 2, "whole number"},
      {Common() + " Settings.PickManual=maybe", 2, "0 or 1"},
      {Common() + " Colors.Text=1", 2, "unknown section"},
      {"--no-such-switch", 2, ""},
      {"--album " + Q(dir_.file("missing.alb")), 1, "album settings file not found"},
      {Common() + " Settings.Template=" + Q(dir_.file("tpl/Missing.html")), 1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status) << err_;
    if (!c.message.empty()) {
      EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    }
  }
  // The missing template is reported in the log, which ends interrupted.
  ASSERT_FALSE(out_.empty());
  EXPECT_EQ(out_.back(), "Album building interrupted!");
  ASSERT_GE(out_.size(), 2u);
  EXPECT_EQ(out_[1], "Error: template \"" + dir_.file("tpl/Missing.html") + "\"containes no data");

  // A missing INI file named with --ini.
  int status = -1;
  // The program is called directly, without the environment Run sets, and its standard error is
  // thrown away; only the status is checked.
  test::CommandOutput(Q(PICTAVO_CLI) + " build --ini " + Q(dir_.file("none.ini")) + " 2>/dev/null",
                      &status);
  EXPECT_EQ(status, 1);
}

TEST_F(BuildCommandTest, VersionAndFilesNamedRelativeToTheCurrentFolder) {
  std::string raw;
  ASSERT_EQ(RunIn(dir_.path(), "--version", raw), 0) << err_;
  // rfind with position 0 only matches at the start, so this is a prefix check.
  EXPECT_EQ(raw.rfind("Pictavo 3.5 (commit ", 0), 0u) << raw;
  ASSERT_EQ(out_.size(), 1u) << raw;
  // The single line must contain at least one digit.
  EXPECT_NE(out_[0].find_first_of("0123456789"), std::string::npos) << raw;

  // Settings files beside each other in the current folder, each naming
  // another author; the one named is the one read, whatever its extension.
  const std::string base =
      "[Options]\r\nBaseFolder=" + dir_.file("base") + "\r\nNumberFirstPage=0\r\n[Author]\r\nName=";
  // The two INI files differ only in the author, so the page shows which file was read. trip.alb
  // sets only the output folder.
  test::WriteFile(dir_.file("work/p.cfg"), base + "FromCfg\r\n");
  test::WriteFile(dir_.file("work/p.ini"), base + "FromIni\r\n");
  test::WriteFile(dir_.file("work/trip.alb"), "[Settings]\r\nOutputDir=fromalb\r\n");
  // The last case gives ./p.cfg and the album as "trip" without its extension, and still expects
  // trip.alb's output folder.
  struct TCase {
    std::string args, author, page;
  } cases[] = {
      {"--ini p.cfg Settings.OutputDir=plain", "By FromCfg.", "base/Albums/plain/index.html"},
      {"--ini p.ini Settings.OutputDir=plain", "By FromIni.", "base/Albums/plain/index.html"},
      {"--ini p.ini --album trip.alb", "By FromIni.", "base/Albums/fromalb/index.html"},
      {"--ini ./p.cfg --album trip", "By FromCfg.", "base/Albums/fromalb/index.html"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    // Common() comes after --album, so the picture folder and template come from the command line
    // in every case.
    ASSERT_EQ(RunIn(dir_.file("work"), "build " + c.args + " " + Common(), raw), 0) << err_;
    ASSERT_FALSE(out_.empty());
    EXPECT_EQ(out_.back(), dir_.file(c.page));
    EXPECT_NE(LastPage().find(c.author), std::string::npos) << LastPage();
  }
}

TEST_F(BuildCommandTest, AMissingPictureFolderFailsAndAnEmptyOneWarns) {
  // The folder holds only .keep, so it exists but has no pictures.
  test::WriteFile(dir_.file("empty/.keep"), "");
  struct TCase {
    std::string folder;
    int status;
    std::string message;
  } cases[] = {
      {dir_.file("no such folder"), 1, "the picture folder does not exist: "},
      {dir_.file("empty"), 0, "warning: the album has no pictures"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.folder);
    // The output folder is named after the picture folder's last part, so a failed build would
    // show up as base/Albums/no such folder.
    EXPECT_EQ(Run("Settings.PictureFolder=" + Q(c.folder) + " Settings.Template=" +
                  Q(dir_.file("tpl/Plain.html")) + " Settings.OutputDir=" + Q(NamePart(c.folder))),
              c.status);
    // For the missing folder only the message's prefix is checked, since the path follows it.
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  EXPECT_FALSE(FolderExists(dir_.file("base/Albums/no such folder")));
}

// On a terminal the pictures' progress is one line drawn over and over;
// into a file or a pipe every line is printed plainly.
TEST_F(BuildCommandTest, ProgressOnATerminalAndPlainLinesElsewhere) {
  // script runs the command on a pseudo-terminal. -q keeps it quiet, -e returns the command's exit
  // status, and /dev/null discards the typescript.
  if (!test::HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  const std::string command = "env HOME=" + Q(dir_.path()) +
                              " XDG_CONFIG_HOME=" + Q(dir_.file("config")) +
                              " XDG_DATA_HOME=" + Q(dir_.file("data")) + " " + Q(PICTAVO_CLI) +
                              " build --ini " + Q(dir_.file("pictavo.ini")) + " " + Common();
  int status = -1;
  const std::string terminal =
      test::CommandOutput("script -qec " + Q(command) + " /dev/null </dev/null", &status);
  ASSERT_EQ(status, 0) << terminal;
  // \r and ESC[K return to the start of the line and clear it, so each progress line is drawn over
  // the one before.
  EXPECT_NE(terminal.find("\r\033[K[1/3] Adding \"a"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("\r\033[K[3/3] Adding \"c"), std::string::npos) << terminal;
  // On the terminal no "Adding" line ever starts after a newline.
  EXPECT_EQ(terminal.find("\nAdding \""), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Finished building album"), std::string::npos) << terminal;

  ASSERT_EQ(Run(Common()), 0) << err_;
  const std::vector<std::string> plain = out_;
  for (const char* name : {"a", "b", "c"}) {
    // Into a pipe, each picture gets exactly one line of its own.
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(),
                            [&](const std::string& line) {
                              return line.rfind("Adding \"" + std::string(name), 0) == 0;
                            }),
              1);
  }
  // The plain output holds no carriage return or escape character.
  for (const std::string& line : plain) EXPECT_EQ(line.find_first_of("\r\033"), std::string::npos);
}

}  // namespace
}  // namespace pictavo
