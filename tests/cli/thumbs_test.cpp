// pictavo-cli thumbs: the built program on real pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace pictavo {
namespace {

using test::CommandOutput;
using test::TTempDir;

std::string Q(const std::string& s) {
  return "'" + s + "'";
}

class ThumbsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  }
  void Make(const std::string& name, const std::string& size) {
    ASSERT_EQ(
        test::RunCommand("convert -size " + size + " gradient:red-blue " + Q(dir_.file(name))), 0);
  }
  // Runs the command with stdin from /dev/null (no terminal) in a home of
  // its own (so the user's own settings play no part); output and errors
  // together.
  std::string Run(const std::string& args, int& status) {
    return CommandOutput("HOME=" + Q(home_.path()) +
                             " XDG_CONFIG_HOME=" + Q(home_.file(".config")) + " " + Q(PICTAVO_CLI) +
                             " thumbs " + args + " </dev/null 2>&1",
                         &status);
  }
  std::string Info(const std::string& file) {
    return CommandOutput(Q(PICTAVO_CLI) + " info " + Q(file));
  }
  TTempDir dir_;
  TTempDir home_;
};

TEST_F(ThumbsCommandTest, MakesTheListedFilesWithSettings) {
  Make("a.jpg", "400x300");
  Make("b.png", "300x400");
  Make("c.jpg", "640x480");
  int status = -1;
  std::string out = Run(Q(dir_.path()) +
                            " a.jpg b.png Thumbnails.MaxWidth=100 Thumbnails.MaxHeight=100 "
                            "Thumbnails.SaveFolder=small Thumbnails.ConvertPngToJpeg=1",
                        status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Creating thumbnails..\n(1/2) Processing a.jpg...\n(2/2) Processing b.png...\n"
                     "2 thumbnails created\n"),
            std::string::npos)
      << out;
  EXPECT_NE(Info(dir_.file("small/tn_a.jpg")).find("\t100\t75\t1\t"), std::string::npos);
  EXPECT_NE(Info(dir_.file("small/tn_b.jpg")).find("\t75\t100\t1\t"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("small/tn_c.jpg")));

  // No file named: every listed picture of the folder.
  out = Run(Q(dir_.path()) + " Thumbnails.ThumbPrefix=_t", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("3 thumbnails created"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir_.file("c_t.jpg")));
}

TEST_F(ThumbsCommandTest, SettingsComeFromTheIniAndTheCommandLineWins) {
  Make("a.jpg", "400x300");
  Make("b.png", "300x400");
  const std::string section =
      "[Application]\r\nVersion=3500\r\n[Thumbnails]\r\nThumbPrefix=sm_\r\nMaxWidth=40\r\n"
      "MaxHeight=40\r\nFilterIndex=4\r\n";
  const std::string ini = home_.file("own.ini");
  test::WriteFile(ini, section);
  // The per-user INI file is read when no --ini is given.
  test::WriteFile(home_.file(".config/pictavo/pictavo.ini"), section);
  struct Case {
    std::string args;
    std::string product;
    const char* size;  // "\tW\tH\t"
  };
  const Case cases[] = {
      // FilterIndex 4 lists the PNG files only.
      {"--ini " + Q(ini) + " " + Q(dir_.path()), "sm_b.png", "\t30\t40\t"},
      {"--ini " + Q(ini) + " " + Q(dir_.path()) + " a.jpg Thumbnails.MaxWidth=100", "sm_a.jpg",
       "\t53\t40\t"},
      {"--ini " + Q(ini) + " " + Q(dir_.path()) + " a.jpg Thumbnails.ThumbPrefix=x_", "x_a.jpg",
       "\t40\t30\t"},
      {Q(dir_.path()) + " a.jpg Thumbnails.ThumbPrefix=y_ Thumbnails.MaxHeight=60", "y_a.jpg",
       "\t40\t30\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    std::string out = Run(c.args, status);
    EXPECT_EQ(status, 0) << out;
    // One picture each time (FilterIndex 4 lists the PNG files only).
    EXPECT_NE(out.find("(1/1) Processing "), std::string::npos) << out;
    EXPECT_NE(Info(dir_.file(c.product)).find(c.size), std::string::npos)
        << Info(dir_.file(c.product));
  }
  // The batch leaves the settings as they were.
  EXPECT_EQ(test::ReadFile(ini), section);

  int status = -1;
  std::string out = Run("--ini " + Q(home_.file("missing.ini")) + " " + Q(dir_.path()), status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("INI file not found"), std::string::npos) << out;
}

TEST_F(ThumbsCommandTest, OverwriteQuestionWithoutATerminalIsNo) {
  Make("a.jpg", "400x300");
  std::string original = test::ReadFile(dir_.file("a.jpg"));
  int status = -1;
  std::string out = Run(Q(dir_.path()) + " a.jpg Thumbnails.AppendToName=1", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("Are you sure you want to overwrite the original pictures?"),
            std::string::npos);
  EXPECT_EQ(test::ReadFile(dir_.file("a.jpg")), original);

  out = Run("--yes " + Q(dir_.path()) + " a.jpg Thumbnails.AppendToName=1", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("1 thumbnail created"), std::string::npos) << out;
  EXPECT_NE(Info(dir_.file("a.jpg")).find("\t150\t112\t1\t"), std::string::npos);
}

// Running the command again over the same folder: the thumbnails it made
// are not sources, the new picture gets its thumbnail, nothing is asked.
TEST_F(ThumbsCommandTest, SecondRunMakesThumbnailsOfNewPictures) {
  Make("a.jpg", "400x300");
  int status = -1;
  std::string out = Run(Q(dir_.path()), status);
  ASSERT_EQ(status, 0) << out;
  Make("b.jpg", "300x400");
  out = Run(Q(dir_.path()), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("overwrite"), std::string::npos) << out;
  EXPECT_NE(out.find("2 thumbnails created"), std::string::npos) << out;
  EXPECT_NE(Info(dir_.file("tn_b.jpg")).find("\t112\t150\t1\t"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("tn_tn_a.jpg")));
}

// A FIFO named like a picture in the folder would block the command for
// ever: it is not listed, and naming it gives a reason at once.
TEST_F(ThumbsCommandTest, FifoNamedLikeAPictureDoesNotBlock) {
  Make("a.jpg", "400x300");
  ASSERT_EQ(test::RunCommand("mkfifo " + Q(dir_.file("pipe.jpg"))), 0);
  int status = -1;
  std::string out = Run(Q(dir_.path()), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("1 thumbnail created"), std::string::npos) << out;
  out = Run(Q(dir_.path()) + " pipe.jpg", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find(dir_.file("pipe.jpg") + ": not a regular file"), std::string::npos) << out;
}

// Thumbnails.MaxWidth=60000 must not make the command allocate gigabytes:
// the size is clamped to the limits (the converter's tests make such
// pictures), and the notice says so.
TEST_F(ThumbsCommandTest, HugeSizeIsClampedAndNoticed) {
  Make("a.jpg", "40x30");
  int status = -1;
  std::string out = Run(Q(dir_.path()) +
                            " a.jpg Thumbnails.MaxWidth=60000 Thumbnails.MaxHeight=60000 "
                            "Thumbnails.ThumbPrefix=big_",
                        status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Picture size 60000 x 60000 is over the limit of 16384 pixels a side"),
            std::string::npos)
      << out;
  EXPECT_NE(Info(dir_.file("big_a.jpg")).find("\t40\t30\t1\t"), std::string::npos);
}

TEST_F(ThumbsCommandTest, FailuresAndBadUsage) {
  test::WriteFile(dir_.file("broken.jpg"), "not a picture");
  int status = -1;
  std::string out = Run(Q(dir_.path()) + " broken.jpg", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(
      out.find("Error - " + dir_.file("broken.jpg") + ": file corrupted or format not supported"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("No thumbnails created"), std::string::npos);

  Run(Q(dir_.path()) + " Thumbnails.Colour=red", status);
  EXPECT_EQ(status, 2);
  Run(Q(dir_.path()) + " Thumbnails.MaxWidth=wide", status);
  EXPECT_EQ(status, 2);
  Run("", status);
  EXPECT_EQ(status, 2);
  Run(Q(dir_.file("nowhere")), status);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace pictavo
