// pictavo-cli publishing only what changed: a second `build --upload` sends
// nothing new, --dry-run lists what would be sent and what the server holds
// that the album no longer has, --delete-orphans deletes those files, and the
// new Upload.* values are checked. Against a real FTP server on a loopback
// port, with the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_lines.h"
#include "publish/ftp_server_helper.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

// Wraps the text in single quotes so the shell takes it as one word; the text must hold no single
// quote.
std::string Q(const std::string& s) {
  return "'" + s + "'";
}

constexpr char kTemplate[] =
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<a href=\"{FileUrl}\"><img src=\"{ThumbUrl}\"></a>\n"
    "<!--body_end-->\n"
    "</body></html>\n";

// Builds into base/Albums/album and uploads with the built program. Each Run replaces out_ and
// err_, which the checks and Count read.
class PublishChangesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // The pics folder must exist before convert writes the pictures into it.
    ForceFolders(dir_.file("pics"));
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_EQ(test::RunCommand("convert -size 320x240 gradient:red-blue " +
                                 Q(dir_.file(std::string("pics/") + name + ".jpg"))),
                0);
    }
    test::WriteFile(dir_.file("tpl/Plain.html"), kTemplate);
    test::WriteFile(dir_.file("base/Templates/.keep"), "");
    // The INI file gives only the base folder and page numbering; upload settings come from the
    // command line.
    test::WriteFile(dir_.file("pictavo.ini"),
                    "[Options]\r\nBaseFolder=" + dir_.file("base") + "\r\nNumberFirstPage=0\r\n");
  }

  int Run(const std::string& command, const std::string& args) {
    int status = -1;
    // The upload password is passed through PICTAVO_UPLOAD_PASSWORD in the environment, not as an
    // argument.
    const std::string env = std::string("env PICTAVO_UPLOAD_PASSWORD=") +
                            test::TFtpTestServer::kPassword + " HOME=" + Q(dir_.path()) +
                            " XDG_CONFIG_HOME=" + Q(dir_.file("config")) +
                            " XDG_DATA_HOME=" + Q(dir_.file("data")) + " ";
    // Here out_ holds the raw standard output as one string, not split into lines.
    out_ = test::CommandOutput(env + Q(PICTAVO_CLI) + " " + command + " --ini " +
                                   Q(dir_.file("pictavo.ini")) + " " + args + " </dev/null 2>" +
                                   Q(dir_.file("stderr.txt")),
                               &status);
    err_ = test::ReadFile(dir_.file("stderr.txt"));
    return status;
  }
  // flags are extra switches such as --dry-run or --delete-orphans. upload_args are the Upload.*
  // overrides.
  std::string Build(const std::string& flags, const std::string& upload_args) {
    return "Settings.PictureFolder=" + Q(dir_.file("pics")) +
           " Settings.Template=" + Q(dir_.file("tpl/Plain.html")) +
           " Settings.OutputDir=album --upload " + flags + " " + upload_args;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    // Each line of the last output that starts with prefix adds one, since the comparison's true
    // or false counts as 1 or 0.
    for (const std::string& line : SplitLines(out_)) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  TTempDir dir_;
  std::string out_, err_;
};

TEST_F(PublishChangesCommandTest, NewFlagsAndValuesAreChecked) {
  struct TCase {
    const char* what;
    std::string args;
    const char* error;
  } cases[] = {
      {"--dry-run without --upload",
       "Settings.PictureFolder=" + Q(dir_.file("pics")) + " --dry-run", "--dry-run needs --upload"},
      {"--delete-orphans without --upload",
       "Settings.PictureFolder=" + Q(dir_.file("pics")) + " --delete-orphans",
       "--delete-orphans needs --upload"},
      {"five connections", Build("", "Upload.Host=ftp.example.com Upload.Connections=5"),
       "the number of connections must be 1 to 4"},
      {"no connection", Build("", "Upload.Host=ftp.example.com Upload.Connections=0"),
       "the number of connections must be 1 to 4"},
      {"OnlyChanged yes", Build("", "Upload.Host=ftp.example.com Upload.OnlyChanged=yes"),
       "the value must be 0 or 1"},
      {"dry run of a local copy", Build("--dry-run", "Upload.Host=" + Q(dir_.file("site"))),
       "not a copy into a local folder"},
  };
  // Every case is a usage error, status 2, with its own message.
  for (const TCase& c : cases) {
    EXPECT_EQ(Run("build", c.args), 2) << c.what << "\n" << out_ << err_;
    EXPECT_NE(err_.find(c.error), std::string::npos) << c.what << "\n" << err_;
  }
  // The rejected local copy never creates the target folder.
  EXPECT_FALSE(FileExists(dir_.file("site")));
}

TEST_F(PublishChangesCommandTest, ASecondUploadSendsNothingAndOrphansGoOnlyOnRequest) {
  const std::string unavailable = test::TFtpTestServer::Unavailable();
  // Unavailable() gives the reason the server cannot run, or "" when it can.
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  test::TFtpTestServer server;
  const std::string upload = "Upload.Host=" + server.host() +
                             " Upload.UserId=" + test::TFtpTestServer::kUser +
                             " Upload.HtmlFolder=www Upload.MediaFolder=www/tn";
  // Two connections give two opening lines. files keeps the number of STOR commands as the size of
  // a full upload.
  ASSERT_EQ(Run("build", Build("", upload + " Upload.Connections=2")), 0) << out_ << err_;
  const size_t files = Count("> STOR ");
  EXPECT_GE(files, 7u) << out_;
  EXPECT_EQ(Count("Opening FTP connection to host..."), 2u) << out_;
  // A successful upload leaves index.published beside the built page.
  EXPECT_TRUE(FileExists(dir_.file("base/Albums/album/index.published")));

  ASSERT_EQ(Run("build", Build("", upload)), 0) << out_ << err_;
  EXPECT_EQ(Count("> STOR "), 0u) << out_;
  // The second run sends nothing and reports exactly as many unchanged files as the first run
  // sent.
  EXPECT_EQ(Count(std::to_string(files) + " unchanged files were not sent again"), 1u) << out_;
  // Upload.OnlyChanged=0 sends every file again.
  ASSERT_EQ(Run("build", Build("", upload + " Upload.OnlyChanged=0")), 0) << out_ << err_;
  EXPECT_EQ(Count("> STOR "), files) << out_;

  // A picture leaves the album: the dry run names its files and sends nothing.
  ASSERT_TRUE(FileExists(server.DiskPath("/www/c.jpg")));
  ASSERT_TRUE(DeleteFile(dir_.file("pics/c.jpg")));
  // Lines starting with "> " are commands sent to the server, so a dry run shows none of them.
  ASSERT_EQ(Run("build", Build("--dry-run", upload)), 0) << out_ << err_;
  EXPECT_EQ(Count("> "), 0u) << out_;
  EXPECT_EQ(Count("Not in the album any more: \"www/c.jpg\""), 1u) << out_;
  EXPECT_GE(Count("Would send \"www/"), 1u) << out_;
  EXPECT_TRUE(FileExists(server.DiskPath("/www/c.jpg")));

  // The upload alone keeps them; with --delete-orphans they go.
  ASSERT_EQ(Run("build", Build("", upload)), 0) << out_ << err_;
  EXPECT_TRUE(FileExists(server.DiskPath("/www/c.jpg")));
  ASSERT_EQ(Run("build", Build("--delete-orphans", upload)), 0) << out_ << err_;
  // The picture that left the album accounts for two deletions.
  EXPECT_EQ(Count("> DELE "), 2u) << out_;
  EXPECT_FALSE(FileExists(server.DiskPath("/www/c.jpg")));
  EXPECT_TRUE(FileExists(server.DiskPath("/www/a.jpg")));
  // The last line is still the album's address.
  const std::vector<std::string> lines = SplitLines(out_);
  ASSERT_FALSE(lines.empty());
  // Even after the deletions, the last line is the page's address on the server.
  EXPECT_EQ(lines.back(), "http://" + server.host() + "/www/index.html");
}

}  // namespace
}  // namespace pictavo
