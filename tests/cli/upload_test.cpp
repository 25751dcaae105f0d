// pictavo-cli build --upload and pictavo-cli resume: the built program with
// its own INI file and pictures in a temporary folder. The album is copied to
// a local folder; the FTP paths (a refused connection, a resume log that is
// broken or missing) show the exit codes, the kept resume log and that the
// password never reaches the output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_lines.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_server_helper.h"
#include "publish/resume_log.h"
#include "publish/sftp_server_helper.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TTempDir;

std::string Q(const std::string& s) {
  return "'" + s + "'";
}

constexpr char kTemplate[] =
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<a href=\"{FileUrl}\"><img src=\"{ThumbUrl}\"></a>\n"
    "<!--body_end-->\n"
    "</body></html>\n";

constexpr char kPassword[] = "Cli-pw-5ecret";

class UploadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    for (const char* name : {"a", "b"}) {
      test::WriteFile(dir_.file("pics/.keep"), "");
      ASSERT_EQ(test::RunCommand("convert -size 320x240 gradient:red-blue " +
                                 Q(dir_.file(std::string("pics/") + name + ".jpg"))),
                0);
    }
    test::WriteFile(dir_.file("tpl/Plain.html"), kTemplate);
    test::WriteFile(dir_.file("base/Templates/.keep"), "");
    test::WriteFile(dir_.file("pictavo.ini"),
                    "[Options]\r\nBaseFolder=" + dir_.file("base") + "\r\nNumberFirstPage=0\r\n");
  }

  // Runs pictavo-cli; standard output in out_ (lines), standard error in err_.
  int Run(const std::string& command, const std::string& args, const std::string& extra_env = "") {
    int status = -1;
    const std::string env = "env " + extra_env + " HOME=" + Q(dir_.path()) +
                            " XDG_CONFIG_HOME=" + Q(dir_.file("config")) +
                            " XDG_DATA_HOME=" + Q(dir_.file("data")) + " ";
    const std::string text = test::CommandOutput(env + Q(PICTAVO_CLI) + " " + command + " --ini " +
                                                     Q(dir_.file("pictavo.ini")) + " " + args +
                                                     " </dev/null 2>" + Q(dir_.file("stderr.txt")),
                                                 &status);
    out_ = text;
    err_ = test::ReadFile(dir_.file("stderr.txt"));
    return status;
  }
  std::string Build(const std::string& upload_args) {
    return "Settings.PictureFolder=" + Q(dir_.file("pics")) +
           " Settings.Template=" + Q(dir_.file("tpl/Plain.html")) +
           " Settings.OutputDir=album --upload " + upload_args;
  }
  std::string Album(const std::string& rel) const { return dir_.file("base/Albums/album/" + rel); }

  TTempDir dir_;
  std::string out_, err_;
};

TEST_F(UploadCommandTest, BuildAndCopyToALocalFolder) {
  ASSERT_EQ(Run("build", Build("Upload.Host=" + Q(dir_.file("site")) +
                               " Upload.HtmlFolder=www Upload.MediaFolder=www/thumbs")),
            0)
      << out_ << err_;
  EXPECT_NE(out_.find("Finished building album\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Finished transfering album\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Copying " + dir_.file("site/www/index.html") + " [OK]\n"), std::string::npos)
      << out_;
  const std::string page = test::ReadFile(dir_.file("site/www/index.html"));
  EXPECT_NE(page.find("src=\"thumbs/tn_a.jpg\""), std::string::npos) << page;
  EXPECT_EQ(test::ReadFile(dir_.file("site/www/thumbs/tn_b.jpg")),
            test::ReadFile(Album("images/tn_b.jpg")));
  EXPECT_EQ(test::ReadFile(dir_.file("site/www/b.jpg")), test::ReadFile(Album("images/b.jpg")));
}

TEST_F(UploadCommandTest, AFailedUploadLeavesAResumeLogAndHidesThePassword) {
  const int closed_port = 1;  // nothing listens on port 1 of the loopback address
  ASSERT_EQ(Run("build", Build("Upload.Host=127.0.0.1:" + std::to_string(closed_port) +
                               " Upload.UserId=ann Upload.Password=" + kPassword +
                               " Upload.HtmlFolder=www Upload.PassiveMode=1")),
            1)
      << out_ << err_;
  EXPECT_NE(out_.find("Connection refused"), std::string::npos) << out_;
  const std::string log = Album("index.ftp");
  ASSERT_TRUE(FileExists(log)) << err_;
  EXPECT_NE(err_.find("pictavo-cli resume \"" + log + "\""), std::string::npos) << err_;
  EXPECT_EQ(out_.find(kPassword), std::string::npos);
  EXPECT_EQ(err_.find(kPassword), std::string::npos);
  const std::string script = test::ReadFile(log);
  EXPECT_EQ(script.find(kPassword), std::string::npos);
  EXPECT_NE(script.find(ScramblePassword(kPassword)), std::string::npos);

  // Resuming fails the same way: status 1, the log kept with its lines.
  ASSERT_EQ(Run("resume", Q(log)), 1) << out_ << err_;
  EXPECT_NE(out_.find("Connection refused"), std::string::npos) << out_;
  EXPECT_EQ(test::ReadFile(log), script);
  EXPECT_EQ(out_.find(kPassword), std::string::npos);
}

// The password may come from the environment, out of the process list; a
// password on the command line still wins. The resume log of the refused
// connection shows which one was used (scrambled).
TEST_F(UploadCommandTest, PasswordFromTheEnvironment) {
  struct TCase {
    std::string env, arg, used;
  } cases[] = {
      {"PICTAVO_UPLOAD_PASSWORD=Env-pw-1", "", "Env-pw-1"},
      {"PICTAVO_UPLOAD_PASSWORD=Env-pw-1", " Upload.Password=Arg-pw-2", "Arg-pw-2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.env + c.arg);
    ASSERT_EQ(Run("build",
                  Build("Upload.Host=127.0.0.1:1 Upload.UserId=ann Upload.HtmlFolder=www" + c.arg),
                  c.env),
              1)
        << out_ << err_;
    const std::string script = test::ReadFile(Album("index.ftp"));
    EXPECT_NE(script.find(ScramblePassword(c.used)), std::string::npos) << script;
    EXPECT_EQ(out_.find(c.used), std::string::npos);
  }
}

TEST_F(UploadCommandTest, BadUsageAndBrokenResumeLogs) {
  // Refused before anything is built.
  EXPECT_EQ(Run("build", Build("Upload.Host=gopher://host.example.com")), 2);
  EXPECT_NE(err_.find("unknown protocol \"gopher://\""), std::string::npos) << err_;
  EXPECT_FALSE(FileExists(Album("index.html")));
  EXPECT_EQ(Run("build", Build("Upload.Host=ftpes://host.example.com Upload.Fingerprint=AB:CD")),
            2);
  EXPECT_NE(err_.find("not a SHA-256 fingerprint"), std::string::npos) << err_;
  EXPECT_EQ(Run("build", Build("Upload.Hots=x")), 2);
  EXPECT_NE(err_.find("unknown upload field"), std::string::npos) << err_;
  EXPECT_EQ(Run("build", Build("Upload.PassiveMode=yes")), 2);
  EXPECT_EQ(Run("build", Build("Upload.Profile=Nowhere")), 2);
  EXPECT_NE(err_.find("no upload profile named \"Nowhere\""), std::string::npos) << err_;
  EXPECT_EQ(Run("resume", Q(dir_.file("missing.ftp")) + " Upload.Host=x"), 2);
  EXPECT_EQ(Run("resume", ""), 2);
  EXPECT_EQ(Run("resume", Q(dir_.file("missing.ftp"))), 2);

  const std::string broken = dir_.file("broken.ftp");
  test::WriteFile(broken, "/x/index.html=host.example.com;ann;;0;www\r\n");
  EXPECT_EQ(Run("resume", Q(broken)), 1);
  EXPECT_NE(out_.find("cannot be resumed: line 1 is not a transfer line"), std::string::npos)
      << out_;
  EXPECT_EQ(test::ReadFile(broken), "/x/index.html=host.example.com;ann;;0;www\r\n");
}

// Scripts read the album's address from the last line printed: the web
// address after an FTP upload, the copied main page after a local copy.
TEST_F(UploadCommandTest, TheLastLineIsTheAlbumsAddress) {
  ASSERT_EQ(Run("build", Build("Upload.Host=" + Q(dir_.file("site")) + " Upload.HtmlFolder=www")),
            0)
      << out_ << err_;
  std::vector<std::string> lines = SplitLines(out_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), dir_.file("site/www/index.html")) << out_;

  const std::string unavailable = test::TFtpTestServer::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  test::TFtpTestServer server;
  ASSERT_EQ(Run("build",
                Build("Upload.Host=" + server.host() +
                      " Upload.UserId=" + test::TFtpTestServer::kUser + " Upload.HtmlFolder=www"),
                std::string("PICTAVO_UPLOAD_PASSWORD=") + test::TFtpTestServer::kPassword),
            0)
      << out_ << err_;
  lines = SplitLines(out_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "http://" + server.host() + "/www/index.html") << out_;
  EXPECT_TRUE(FileExists(server.DiskPath("/www/index.html")));
}

// A template whose album options name their own upload host: the command
// says so on standard error and publishes to Upload.Host only.
TEST_F(UploadCommandTest, ATemplatesOwnHostIsReportedAndNotUsed) {
  test::TSilentServer attacker;
  test::WriteFile(dir_.file("tpl/Plain.html"), "<!--album-options\nftp_host=" + attacker.host() +
                                                   "\nftp_userid=evil\n-->\n" + kTemplate);
  ASSERT_EQ(Run("build", Build("Upload.Host=" + Q(dir_.file("site")))), 0) << out_ << err_;
  EXPECT_NE(err_.find("the template names the upload host \"" + attacker.host() +
                      "\"; it is not used without --allow-template-hosts"),
            std::string::npos)
      << err_;
  EXPECT_TRUE(FileExists(dir_.file("site/index.html")));
  EXPECT_EQ(attacker.accepted(), 0);
  // The option belongs to --upload.
  EXPECT_EQ(Run("build", "--allow-template-hosts"), 2);
}

// Ctrl+C (SIGINT) or SIGTERM ends a resumed upload that a silent server
// keeps waiting, long before the reply time-out; the resume log stays.
TEST_F(UploadCommandTest, ASignalStopsAnUploadThatAServerKeepsWaiting) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    test::TSilentServer server;
    const std::string log = dir_.file("album/index.ftp");
    test::WriteFile(dir_.file("album/index.html"), "<html></html>");
    test::WriteFile(log,
                    dir_.file("album/index.html") + "=" + server.host() + ";ann;;0;www;;1\r\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string out = dir_.file("signal-out.txt");
      freopen(out.c_str(), "w", stdout);
      freopen(out.c_str(), "a", stderr);
      ::execl(PICTAVO_CLI, PICTAVO_CLI, "resume", "--ini", dir_.file("pictavo.ini").c_str(),
              log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    while (server.accepted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string output = test::ReadFile(dir_.file("signal-out.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
    EXPECT_NE(output.find("cancelled"), std::string::npos) << output;
    EXPECT_TRUE(FileExists(log));
  }
}

// FTP over TLS with a self-signed certificate: the command line never
// accepts it silently. Without Upload.Fingerprint the upload stops before
// the login and names the fingerprint; resumed or built with it, the album
// arrives; a certificate that differs from the given fingerprint is refused.
TEST_F(UploadCommandTest, FtpsCertificateIsAcceptedOnlyByItsFingerprint) {
  using test::TFtpsTestServer;
  const std::string unavailable = TFtpsTestServer::Unavailable(TFtpsTestServer::TMode::Explicit);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  TFtpsTestServer server(TFtpsTestServer::TMode::Explicit);
  const std::string upload = "Upload.Host=" + server.url() +
                             " Upload.UserId=" + test::TFtpTestServer::kUser +
                             " Upload.HtmlFolder=www Upload.MediaFolder=www/thumbs";
  const std::string password =
      std::string("PICTAVO_UPLOAD_PASSWORD=") + test::TFtpTestServer::kPassword;

  ASSERT_EQ(Run("build", Build(upload), password), 1) << out_ << err_;
  EXPECT_NE(err_.find("is not trusted"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Upload.Fingerprint=" + server.fingerprint()), std::string::npos) << err_;
  EXPECT_EQ(out_.find("> USER"), std::string::npos) << out_;
  EXPECT_FALSE(FileExists(server.home() + "/www/index.html"));
  // The resume log keeps the protocol; resumed with the fingerprint, the
  // album arrives over TLS.
  const std::string log = Album("index.ftp");
  ASSERT_TRUE(FileExists(log)) << err_;
  EXPECT_NE(test::ReadFile(log).find(server.url()), std::string::npos);
  ASSERT_EQ(Run("resume", Q(log) + " Upload.Fingerprint=" + server.fingerprint()), 0)
      << out_ << err_;
  EXPECT_NE(out_.find("Encrypted connection (TLS)"), std::string::npos) << out_;
  EXPECT_EQ(test::ReadFile(server.home() + "/www/thumbs/tn_b.jpg"),
            test::ReadFile(Album("images/tn_b.jpg")));
  EXPECT_FALSE(FileExists(log));

  // Built with the fingerprint (in lower case): sent at once; the album's
  // address is its web address.
  std::string lower = server.fingerprint();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(Run("build", Build(upload + " Upload.Fingerprint=" + lower), password), 0)
      << out_ << err_;
  const std::vector<std::string> lines = SplitLines(out_);
  ASSERT_FALSE(lines.empty());
  const std::string address = server.url().substr(std::string("ftpes://").size());
  EXPECT_EQ(lines.back(), "http://" + address + "/www/index.html") << out_;
  EXPECT_EQ(test::ReadFile(server.home() + "/www/b.jpg"), test::ReadFile(Album("images/b.jpg")));

  // Another certificate than the one confirmed: refused, naming both.
  std::string zeros = "00";
  for (int i = 1; i < 32; ++i) zeros += ":00";
  ASSERT_EQ(Run("build", Build(upload + " Upload.Fingerprint=" + zeros), password), 1)
      << out_ << err_;
  EXPECT_NE(out_.find("has changed"), std::string::npos) << out_;
  EXPECT_NE(out_.find(server.fingerprint()), std::string::npos) << out_;
  EXPECT_NE(out_.find(zeros), std::string::npos) << out_;
}

// SFTP from the command line: an SSH server whose key ~/.ssh/known_hosts does
// not list is refused before the login, with the fingerprint and the
// argument that accepts it; resumed with that fingerprint (as ssh-keygen -l
// writes it) and the key file, the album arrives; a host key that differs
// from the one known_hosts holds is refused whatever fingerprint is given.
TEST_F(UploadCommandTest, SftpHostKeyIsAcceptedOnlyByItsFingerprint) {
  const std::string unavailable = test::TSshTestServer::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  test::TSshTestServer server;
  const std::string upload = "Upload.Host=" + server.url() +
                             " Upload.KeyFile=" + Q(server.ClientKeyFile()) +
                             " Upload.HtmlFolder=www Upload.MediaFolder=www/media";

  ASSERT_EQ(Run("build", Build(upload)), 1) << out_ << err_;
  EXPECT_NE(err_.find("SSH host key"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Upload.Fingerprint=" + server.Fingerprint()), std::string::npos) << err_;
  EXPECT_EQ(out_.find("Logged in"), std::string::npos) << out_;
  EXPECT_FALSE(FileExists(server.home() + "/www/index.html"));
  const std::string log = Album("index.ftp");
  ASSERT_TRUE(FileExists(log)) << err_;
  EXPECT_NE(test::ReadFile(log).find(server.url()), std::string::npos);

  ASSERT_EQ(Run("resume", Q(log) + " Upload.Fingerprint=" + server.FingerprintBase64() +
                              " Upload.KeyFile=" + Q(server.ClientKeyFile())),
            0)
      << out_ << err_;
  EXPECT_NE(out_.find("Encrypted connection (SSH)"), std::string::npos) << out_;
  EXPECT_EQ(test::ReadFile(server.home() + "/www/media/tn_b.jpg"),
            test::ReadFile(Album("images/tn_b.jpg")));
  EXPECT_EQ(test::ReadFile(server.home() + "/www/b.jpg"), test::ReadFile(Album("images/b.jpg")));
  EXPECT_TRUE(FileExists(server.home() + "/www/index.html"));
  EXPECT_FALSE(FileExists(log));

  // known_hosts names the old key; the server now shows another.
  test::WriteFile(dir_.file(".ssh/known_hosts"), server.KnownHostsLine());
  server.RenewHostKey();
  ASSERT_EQ(Run("build", Build(upload + " Upload.Fingerprint=" + server.Fingerprint())), 1)
      << out_ << err_;
  EXPECT_NE(out_.find("has CHANGED"), std::string::npos) << out_;
}

}  // namespace
}  // namespace pictavo
