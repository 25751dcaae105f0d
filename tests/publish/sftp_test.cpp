// Publishing over SFTP: host address and fingerprint forms, and the upload
// job against a real sshd on a loopback port (host keys checked against a
// known_hosts file, key-file login, folders made, a cut connection resumed).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder/progress_log.h"
#include "platform/file_system.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_profiles.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/sftp_server_helper.h"
#include "publish/sftp_session.h"
#include "publish/upload_job.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TSshTestServer;
using test::TTempDir;

using test::RandomBytes;

TEST(SftpAddress, UserHostPortAndFolderAreSplit) {
  struct TCase {
    const char* text;
    bool valid;
    const char* user;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"example.com", true, "", "example.com", 22, ""},
      {" ann@example.com:2222/www/site/ ", true, "ann", "example.com", 2222, "www/site"},
      {"ann@[::1]:2022", true, "ann", "::1", 2022, ""},
      // Only the last "@" ends the user name.
      {"ann@home@example.com/www", true, "ann@home", "example.com", 22, "www"},
      {"example.com:0", false, "", "", 0, ""},
      {"ann@", false, "", "", 0, ""},
      {"", false, "", "", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ParseSftpAddress(c.text);
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->user, c.user);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->path, c.path);
  }
}

TEST(SftpAddress, HostKeyFingerprintsTakeBothWrittenForms) {
  // 32 bytes 00 01 ... 1F, in hex and in the base64 form of ssh-keygen -l.
  std::string hex;
  for (int i = 0; i < 32; ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (i) hex += ':';
    hex += kDigits[i >> 4];
    hex += kDigits[i & 15];
  }
  const std::string base64 = "SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
  struct TCase {
    std::string text;
    bool valid;
  } cases[] = {
      {base64, true},
      {base64 + "=", true},
      {" " + base64 + " ", true},
      {hex, true},
      {"SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg", false},  // 31 bytes
      {"SHA256:AAEC*wQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", false},
      {"MD5:00:01", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto normal = NormalizeHostKeyFingerprint(c.text);
    ASSERT_EQ(normal.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*normal, hex);
    }
  }
}

class SftpUploadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TSshTestServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    server = std::make_unique<TSshTestServer>();
    picture = RandomBytes(600 * 1024 + 5, 11);
    test::WriteFile(dir.file("album/pic.jpg"), picture);
    test::WriteFile(dir.file("album/index.html"),
                    "<html><body><a href=\"pic.jpg\">picture</a></body></html>\n");
    test::WriteFile(KnownHosts(), "");
  }
  std::string KnownHosts() const { return dir.file("known_hosts"); }
  // The page first, then the picture into a media folder below it.
  TTransferList List(const std::string& host) const {
    TTransferList list;
    for (const char* name : {"index.html", "pic.jpg"}) {
      TFtpTransferLine line;
      line.local_path = dir.file(std::string("album/") + name);
      line.host = host;
      line.media = std::string(name) == "pic.jpg";
      line.html_folder = "site/www";
      line.media_folder = "site/www/media";
      list.push_back({*FormatFtpTransferLine(line), line.media ? -1 : 0});
    }
    return list;
  }
  std::unique_ptr<TUploadJob> NewJob() {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->KnownHostsFile = KnownHosts();
    job->KeyFileFor = [this](const std::string&) { return server->ClientKeyFile(); };
    job->TransferRunning = true;
    return job;
  }
  std::string Uploaded(const std::string& remote) const {
    const std::string path = server->home() + "/" + remote;
    return FileExists(path) ? test::ReadFile(path) : std::string("<missing>");
  }

  std::unique_ptr<TSshTestServer> server;
  TTempDir dir;
  std::string picture;
  TMemoryProgressLog log;
  test::TScriptedUserInterface ui;
};

TEST_F(SftpUploadJobTest, KnownHostKeyUploadsByteIdenticalIntoNewFolders) {
  test::WriteFile(KnownHosts(), server->KnownHostsLine());
  auto job = NewJob();
  TTransferList list = List(server->url());
  const std::string resume_log = dir.file("album/index.ftp");
  ASSERT_TRUE(job->UploadList(list, resume_log)) << log.Text();
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(Uploaded("site/www/media/pic.jpg"), picture);
  EXPECT_NE(Uploaded("site/www/index.html").find("picture"), std::string::npos);
  EXPECT_FALSE(FileExists(resume_log));
  EXPECT_NE(log.Text().find("matches known_hosts"), std::string::npos) << log.Text();
}

TEST_F(SftpUploadJobTest, UnknownHostKeyIsUsedOnlyOnceConfirmed) {
  // An unlisted host is asked about; No sends nothing and keeps the resume
  // log, Yes uploads and hands the fingerprint on to be kept.
  ui.answers = {TAnswer::No};
  auto refused = NewJob();
  TTransferList list = List(server->url());
  const std::string resume_log = dir.file("album/index.ftp");
  EXPECT_FALSE(refused->UploadList(list, resume_log));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find(server->Fingerprint()), std::string::npos) << ui.questions[0];
  EXPECT_NE(ui.questions[0].find(server->FingerprintBase64()), std::string::npos)
      << ui.questions[0];
  EXPECT_EQ(Uploaded("site/www/index.html"), "<missing>");
  EXPECT_TRUE(FileExists(resume_log));

  ui.answers = {TAnswer::Yes};
  std::vector<std::string> kept;
  auto accepted = NewJob();
  accepted->OnFingerprintAccepted = [&](const std::string& host, const std::string& fingerprint) {
    EXPECT_EQ(host, server->url());
    kept.push_back(fingerprint);
  };
  EXPECT_TRUE(accepted->ResumeUpload(resume_log)) << log.Text();
  EXPECT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(kept, std::vector<std::string>{server->Fingerprint()});
  EXPECT_EQ(Uploaded("site/www/media/pic.jpg"), picture);
  // known_hosts is only read.
  EXPECT_EQ(test::ReadFile(KnownHosts()), "");
}

TEST_F(SftpUploadJobTest, KeptFingerprintDecidesWithoutAQuestion) {
  struct TCase {
    std::string kept;
    bool uploads;
  } cases[] = {
      {server->Fingerprint(), true},
      {server->FingerprintBase64(), true},
      {"SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},  // another key
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kept);
    ui.answers = {TAnswer::Yes};  // never asked
    ui.questions.clear();
    auto job = NewJob();
    job->FingerprintFor = [&](const std::string&) { return c.kept; };
    TTransferList list = List(server->url());
    EXPECT_EQ(job->UploadList(list, ""), c.uploads) << log.Text();
    EXPECT_TRUE(ui.questions.empty());
    if (!c.uploads) {
      EXPECT_NE(log.Text().find("does not match the fingerprint confirmed"), std::string::npos)
          << log.Text();
    }
  }
}

TEST_F(SftpUploadJobTest, ChangedHostKeyIsRefusedWithoutAsking) {
  // A server whose key differs from the stored one could be anybody: not
  // even a user's Yes or an old confirmed fingerprint lets the upload through.
  test::WriteFile(KnownHosts(), server->KnownHostsLine());
  const std::string old_fingerprint = server->Fingerprint();
  server->RenewHostKey();
  ui.answers = {TAnswer::Yes};
  auto job = NewJob();
  job->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
  TTransferList list = List(server->url());
  EXPECT_FALSE(job->UploadList(list, dir.file("album/index.ftp")));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_NE(log.Text().find("has CHANGED"), std::string::npos) << log.Text();
  EXPECT_NE(server->Fingerprint(), old_fingerprint);
  EXPECT_EQ(Uploaded("site/www/index.html"), "<missing>");
}

TEST_F(SftpUploadJobTest, CutConnectionResumesFromTheResumeLog) {
  // The relay resets the connection once the client has sent 200 KB: the
  // page is through, the picture is cut part-way.
  test::TCutRelay relay(server->port());
  relay.cut_after = 200 * 1024;
  relay.cuts_left = 1;
  const std::string host = "sftp://" + relay.host();
  const std::string resume_log = dir.file("album/index.ftp");
  auto job = NewJob();
  job->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
  TTransferList list = List(host);
  EXPECT_FALSE(job->UploadList(list, resume_log)) << log.Text();
  EXPECT_EQ(relay.cuts_done, 1);
  std::string error;
  const auto left = ReadResumeLog(resume_log, error);
  ASSERT_TRUE(left) << error;
  ASSERT_EQ(left->size(), 2u);
  EXPECT_EQ((*left)[0].text.front(), ';') << "the page was sent";
  EXPECT_NE((*left)[1].text.front(), ';') << "the picture was not";

  auto resumed = NewJob();
  resumed->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
  EXPECT_TRUE(resumed->ResumeUpload(resume_log)) << log.Text();
  EXPECT_EQ(Uploaded("site/www/media/pic.jpg"), picture);
  EXPECT_FALSE(FileExists(resume_log));
}

// With cut files continued, a picture cut part-way is written on from where
// the server's copy ends (an offset write) after the reconnect, in the same
// upload; when every attempt is cut, the resumed upload continues it.
TEST_F(SftpUploadJobTest, ACutPictureIsContinuedWhereTheServersCopyEnds) {
  for (const int cuts : {1, 2}) {
    SCOPED_TRACE(cuts == 1 ? "one cut" : "every attempt cut");
    test::TCutRelay relay(server->port());
    relay.cut_after = 200 * 1024;
    relay.cuts_left = cuts;
    const std::string host = "sftp://" + relay.host();
    const std::string resume_log = dir.file("album/index.ftp");
    DeleteFile(server->home() + "/site/www/media/pic.jpg");
    DeleteFile(PublishManifestPath(resume_log));
    auto job = NewJob();
    job->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
    job->ContinueCutFiles = true;
    job->OnlyChanged = true;
    TTransferList list = List(host);
    const size_t mark = log.lines().size();
    const bool ok = job->UploadList(list, resume_log);
    EXPECT_EQ(ok, cuts == 1) << log.Text();
    EXPECT_EQ(relay.cuts_done, cuts);
    if (!ok) {
      const std::string held = Uploaded("site/www/media/pic.jpg");
      ASSERT_NE(held, "<missing>");
      EXPECT_LT(held.size(), picture.size());
      auto resumed = NewJob();
      resumed->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
      resumed->ContinueCutFiles = true;
      resumed->OnlyChanged = true;
      ASSERT_TRUE(resumed->ResumeUpload(resume_log)) << log.Text();
    }
    size_t continued = 0;
    for (size_t i = mark; i < log.lines().size(); ++i)
      continued += log.lines()[i].rfind("Continuing \"pic.jpg\" at byte ", 0) == 0;
    EXPECT_GE(continued, 1u) << log.Text();
    EXPECT_TRUE(Uploaded("site/www/media/pic.jpg") == picture);
    EXPECT_FALSE(FileExists(resume_log));
  }
}

TEST_F(SftpUploadJobTest, StopRequestEndsAStalledTransfer) {
  // The server stops taking data part-way through the picture and the
  // time-outs are far away: only the stop request (as Ctrl+C sets it) can
  // end the wait, and the resume log keeps what is left.
  test::TCutRelay relay(server->port());
  relay.stall_after = 150 * 1024;
  auto job = NewJob();
  job->Ftp().Timeouts.connect_ms = 600000;
  job->Ftp().Timeouts.data_ms = 600000;
  job->FingerprintFor = [&](const std::string&) { return server->Fingerprint(); };
  std::thread stopper([&] {
    while (!relay.stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    job->AbortRequested = true;
  });
  TTransferList list = List("sftp://" + relay.host());
  const std::string resume_log = dir.file("album/index.ftp");
  EXPECT_FALSE(job->UploadList(list, resume_log));
  stopper.join();
  EXPECT_NE(log.Text().find("was aborted"), std::string::npos) << log.Text();
  std::string error;
  const auto left = ReadResumeLog(resume_log, error);
  ASSERT_TRUE(left) << error;
  ASSERT_EQ(left->size(), 2u);
  EXPECT_NE((*left)[1].text.front(), ';');
}

TEST_F(SftpUploadJobTest, LoginWithoutAnyAcceptedKeyIsRefused) {
  // A key the server does not list: the login fails and says what was tried.
  ASSERT_EQ(
      test::RunCommand("ssh-keygen -q -t ed25519 -N '' -f '" + dir.file("other_key") + "' >&2"), 0);
  test::WriteFile(KnownHosts(), server->KnownHostsLine());
  auto job = NewJob();
  job->KeyFileFor = [&](const std::string&) { return dir.file("other_key"); };
  TTransferList list = List(server->url());
  EXPECT_FALSE(job->UploadList(list, ""));
  EXPECT_NE(log.Text().find("Login refused"), std::string::npos) << log.Text();
  EXPECT_EQ(Uploaded("site/www/index.html"), "<missing>");
}

}  // namespace
}  // namespace pictavo
