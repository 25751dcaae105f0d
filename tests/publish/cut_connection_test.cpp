// Cut connections against real servers on loopback ports: a cut file on a
// server that refuses REST (continued with APPE, checked by its size) or that
// cannot tell a file's size (sent again from the start); and two connections
// over FTP with TLS and over SFTP, byte for byte, with an exact resume log
// when one of the two connections is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "builder/progress_log.h"
#include "platform/file_system.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_server_helper.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/sftp_server_helper.h"
#include "publish/upload_job.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

using test::RandomBytes;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The names of the files the log says were uploaded, once per upload.
std::multiset<std::string> Uploaded(const TMemoryProgressLog& log) {
  std::multiset<std::string> names;
  for (const std::string& line : log.lines()) {
    if (line.rfind("Uploading \"", 0) != 0) continue;
    const size_t end = line.find('"', 11);
    if (end != std::string::npos) names.insert(line.substr(11, end - 11));
  }
  return names;
}

// A page and the files given, as transfer lines: the page into "site/www",
// the files into "site/www/media".
struct TAlbumFiles {
  TTempDir dir;
  std::vector<std::string> names;  // the media files

  TTransferList List(const std::string& host, const std::string& user,
                     const std::string& password) const {
    TTransferList list;
    std::vector<std::string> all = {"index.html"};
    all.insert(all.end(), names.begin(), names.end());
    for (const std::string& name : all) {
      TFtpTransferLine line;
      line.local_path = dir.file("album/" + name);
      line.host = host;
      line.user_id = user;
      line.scrambled_password = ScramblePassword(password);
      line.media = name != "index.html";
      line.html_folder = "site/www";
      line.media_folder = "site/www/media";
      line.passive = true;
      list.push_back({*FormatFtpTransferLine(line), line.media ? -1 : 0});
    }
    return list;
  }
  std::string Local(const std::string& name) const { return ReadFile(dir.file("album/" + name)); }
  std::string ResumeLog() const { return dir.file("album/index.ftp"); }
};

// A page and that many pictures of random bytes of about that size.
void MakeAlbum(TAlbumFiles& album, int pictures, size_t size) {
  WriteFile(album.dir.file("album/index.html"), "<html><body>pictures</body></html>\n");
  for (int i = 0; i < pictures; ++i) {
    const std::string name = "pic" + std::to_string(10 + i) + ".jpg";
    WriteFile(album.dir.file("album/" + name),
              RandomBytes(size + static_cast<size_t>(i), 100 + static_cast<unsigned>(i)));
    album.names.push_back(name);
  }
}

// ---------------------------------------------- servers that lack commands

struct TLackingCase {
  const char* name;
  std::vector<std::string> missing;
  bool continued;  // continued where the server's copy ends (else sent again whole)
};

void PrintTo(const TLackingCase& c, std::ostream* os) {
  *os << c.name;
}

class LackingServerTest : public ::testing::TestWithParam<TLackingCase> {};

TEST_P(LackingServerTest, ACutFileEndsWholeOnTheServer) {
  const TLackingCase& c = GetParam();
  if (const std::string why = test::TLimitedFtpServer::Unavailable(); !why.empty())
    GTEST_SKIP() << why;
  test::TLimitedFtpServer server(c.missing);
  test::TFtpProxy proxy(server.port());
  proxy.cut_after = 100000;
  TAlbumFiles album;
  MakeAlbum(album, 1, 300 * 1024);
  const std::string on_server = server.DiskPath("/site/www/media/pic10.jpg");
  test::TScriptedUserInterface ui;
  const auto new_job = [&](TMemoryProgressLog& log) {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->Ftp().Timeouts.connect_ms = 2000;
    job->Ftp().Timeouts.reply_ms = 10000;
    job->Ftp().Timeouts.data_ms = 5000;
    job->TransferRunning = true;
    job->ContinueCutFiles = true;
    job->OnlyChanged = true;  // the manifest records a cut file
    return job;
  };
  const auto continued_at = [](const TMemoryProgressLog& log) {
    const std::string prefix = "Continuing \"pic10.jpg\" at byte ";
    std::vector<std::string> offsets;
    for (const std::string& line : log.lines())
      if (line.rfind(prefix, 0) == 0)
        offsets.push_back(
            line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
    return offsets;
  };
  // What the client sent from a mark on: where it continued, how often it
  // stored the file whole.
  const auto expect_protocol = [&](const std::string& sent, size_t stores_when_resent) {
    const size_t appe = sent.find("APPE pic10.jpg");
    if (c.continued) {
      // REST is refused; APPE adds the rest, and the size on the server is
      // asked after it.
      EXPECT_NE(sent.find("REST "), std::string::npos) << sent;
      ASSERT_NE(appe, std::string::npos) << sent;
      EXPECT_NE(sent.find("SIZE pic10.jpg", appe), std::string::npos) << sent;
    } else {
      // Nothing tells how much arrived: the file goes again from the start.
      EXPECT_EQ(sent.find("REST "), std::string::npos) << sent;
      EXPECT_EQ(appe, std::string::npos) << sent;
      EXPECT_EQ(Count(sent, "STOR pic10.jpg"), stores_when_resent) << sent;
    }
  };

  {
    SCOPED_TRACE("one cut, taken up by the retry");
    proxy.cuts_left = 1;
    TMemoryProgressLog log;
    TTransferList list =
        album.List(proxy.host(), test::TFtpTestServer::kUser, test::TFtpTestServer::kPassword);
    ASSERT_TRUE(new_job(log)->UploadList(list, album.ResumeLog())) << log.Text();
    EXPECT_FALSE(FileExists(album.ResumeLog()));
    EXPECT_TRUE(ReadFile(on_server) == album.Local("pic10.jpg"));
    EXPECT_EQ(continued_at(log).size(), c.continued ? 1u : 0u) << log.Text();
    expect_protocol(proxy.ClientText(), 2);
    if (c.continued) {
      EXPECT_EQ(Count(proxy.ClientText(), "STOR pic10.jpg"), 1u);
    }
  }

  ASSERT_TRUE(DeleteFile(on_server));
  ASSERT_TRUE(DeleteFile(PublishManifestPath(album.ResumeLog())));
  {
    SCOPED_TRACE("every attempt cut, taken up by the resumed upload");
    proxy.cuts_left = -1;
    TMemoryProgressLog log;
    TTransferList list =
        album.List(proxy.host(), test::TFtpTestServer::kUser, test::TFtpTestServer::kPassword);
    ASSERT_FALSE(new_job(log)->UploadList(list, album.ResumeLog())) << log.Text();
    const size_t held = ReadFile(on_server).size();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, album.Local("pic10.jpg").size());

    proxy.cuts_left = 0;
    const size_t mark = proxy.ClientText().size();
    TMemoryProgressLog resumed;
    ASSERT_TRUE(new_job(resumed)->ResumeUpload(album.ResumeLog())) << resumed.Text();
    EXPECT_TRUE(ReadFile(on_server) == album.Local("pic10.jpg"));
    if (c.continued) {
      EXPECT_EQ(continued_at(resumed), std::vector<std::string>{std::to_string(held)})
          << resumed.Text();
    } else {
      EXPECT_TRUE(continued_at(resumed).empty()) << resumed.Text();
    }
    expect_protocol(proxy.ClientText().substr(mark), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, LackingServerTest,
                         ::testing::Values(TLackingCase{"WithoutRest", {"REST"}, true},
                                           TLackingCase{"WithoutSize", {"SIZE"}, false}),
                         [](const ::testing::TestParamInfo<TLackingCase>& param) {
                           return param.param.name;
                         });

// --------------------------------------------- two connections, encrypted

enum class TSecure { Ftpes, Sftp };

void PrintTo(TSecure secure, std::ostream* os) {
  *os << (secure == TSecure::Ftpes ? "ftpes" : "sftp");
}

class TwoSecureConnectionsTest : public ::testing::TestWithParam<TSecure> {
 protected:
  void SetUp() override {
    MakeAlbum(album, 12, 48 * 1024);
    if (GetParam() == TSecure::Ftpes) {
      using TMode = test::TFtpsTestServer::TMode;
      if (const std::string why = test::TFtpsTestServer::Unavailable(TMode::Explicit); !why.empty())
        GTEST_SKIP() << why;
      ftps = std::make_unique<test::TFtpsTestServer>(TMode::Explicit);
      // Only the control connections go through the relay (the data
      // connections go straight to the server's passive ports).
      relay = std::make_unique<test::TCutRelay>(ftps->pure_port());
      home = ftps->home();
    } else {
      if (const std::string why = test::TSshTestServer::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
      ssh = std::make_unique<test::TSshTestServer>();
      relay = std::make_unique<test::TCutRelay>(ssh->port());
      home = ssh->home();
      WriteFile(album.dir.file("known_hosts"), "");
    }
  }
  TTransferList List() const {
    if (GetParam() == TSecure::Ftpes)
      return album.List("ftpes://" + relay->host(), test::TFtpTestServer::kUser,
                        test::TFtpTestServer::kPassword);
    return album.List("sftp://" + relay->host(), "", "");
  }
  std::unique_ptr<TUploadJob> NewJob(TMemoryProgressLog& log) {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->Ftp().Timeouts.connect_ms = 5000;
    job->Ftp().Timeouts.reply_ms = 10000;
    job->Ftp().Timeouts.data_ms = 5000;
    job->TransferRunning = true;
    job->Connections = 2;
    if (ftps) {
      job->FingerprintFor = [this](const std::string&) { return ftps->fingerprint(); };
    } else {
      job->FingerprintFor = [this](const std::string&) { return ssh->Fingerprint(); };
      job->KnownHostsFile = album.dir.file("known_hosts");
      job->KeyFileFor = [this](const std::string&) { return ssh->ClientKeyFile(); };
    }
    return job;
  }
  std::string OnServer(const std::string& name) const {
    const std::string path =
        home + (name == "index.html" ? "/site/www/" : "/site/www/media/") + name;
    return FileExists(path) ? ReadFile(path) : std::string("<missing>");
  }
  void ExpectAllOnServer() {
    EXPECT_EQ(OnServer("index.html"), album.Local("index.html"));
    for (const std::string& name : album.names)
      EXPECT_TRUE(OnServer(name) == album.Local(name)) << name << " differs";
  }
  void DeleteOnServer() {
    DeleteFile(home + "/site/www/index.html");
    for (const std::string& name : album.names) DeleteFile(home + "/site/www/media/" + name);
  }

  TAlbumFiles album;
  std::unique_ptr<test::TFtpsTestServer> ftps;
  std::unique_ptr<test::TSshTestServer> ssh;
  std::unique_ptr<test::TCutRelay> relay;
  std::string home;
  test::TScriptedUserInterface ui;
};

TEST_P(TwoSecureConnectionsTest, FilesArriveWholeAndACutLeavesAnExactResumeLog) {
  {
    SCOPED_TRACE("no cut");
    TMemoryProgressLog log;
    TTransferList list = List();
    ASSERT_TRUE(NewJob(log)->UploadList(list, album.ResumeLog())) << log.Text();
    EXPECT_EQ(relay->accepted, 2) << log.Text();
    const std::multiset<std::string> sent = Uploaded(log);
    EXPECT_EQ(sent.size(), album.names.size() + 1) << log.Text();
    ExpectAllOnServer();
  }

  DeleteOnServer();
  // The second connection of this upload is cut part-way through the media
  // files. SFTP: the session is reset while a file's data flows. FTP: the
  // data connections do not pass the relay, so its control connection is
  // reset as it sends a command; a connection lost between files is opened
  // again, so the server then seems gone.
  const bool ftp = GetParam() == TSecure::Ftpes;
  relay->cut_connection = relay->accepted + 1;
  relay->cut_after = ftp ? 1200 : 150 * 1024;
  relay->cuts_left = 1;
  relay->refuse_after_cut = ftp;
  TMemoryProgressLog log;
  TTransferList list = List();
  const bool whole = NewJob(log)->UploadList(list, album.ResumeLog());
  EXPECT_EQ(relay->cuts_done, 1) << log.Text();
  ASSERT_FALSE(whole) << log.Text();
  relay->refuse_after_cut = false;

  // Every file the resume log marks sent is on the server, byte for byte.
  std::string error;
  const std::optional<TTransferList> left_list = ReadResumeLog(album.ResumeLog(), error);
  ASSERT_TRUE(left_list) << error;
  std::set<std::string> left;
  for (const TTransferEntry& entry : *left_list) {
    const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
    ASSERT_TRUE(line) << entry.text;
    const std::string name = line->local_path.substr(line->local_path.rfind('/') + 1);
    if (line->done) {
      EXPECT_TRUE(OnServer(name) == album.Local(name)) << name << " is marked sent";
    } else {
      left.insert(name);
    }
  }
  EXPECT_FALSE(left.empty());

  // The resumed upload sends each of those once, nothing else.
  TMemoryProgressLog resumed;
  ASSERT_TRUE(NewJob(resumed)->ResumeUpload(album.ResumeLog())) << resumed.Text();
  const std::multiset<std::string> sent = Uploaded(resumed);
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), left) << resumed.Text();
  EXPECT_EQ(sent.size(), left.size()) << resumed.Text();
  ExpectAllOnServer();
  EXPECT_FALSE(FileExists(album.ResumeLog()));
}

// With only what changed sent, a further connection is opened only for a
// second file that is to go.
TEST_P(TwoSecureConnectionsTest, OnlyFilesLeftToSendGetAConnection) {
  const auto publish = [&](TMemoryProgressLog& log) {
    auto job = NewJob(log);
    job->OnlyChanged = true;
    TTransferList list = List();
    const int before = relay->accepted;
    EXPECT_TRUE(job->UploadList(list, album.ResumeLog())) << log.Text();
    return relay->accepted - before;
  };
  TMemoryProgressLog first;
  EXPECT_EQ(publish(first), 2) << first.Text();
  ExpectAllOnServer();

  struct TCase {
    std::vector<std::string> changed;
    int connections;
  };
  for (const TCase& c :
       {TCase{{}, 1}, TCase{{"pic13.jpg"}, 1}, TCase{{"pic10.jpg", "pic20.jpg"}, 2}}) {
    SCOPED_TRACE(std::to_string(c.changed.size()) + " changed");
    for (const std::string& name : c.changed)
      WriteFile(album.dir.file("album/" + name), RandomBytes(30000, 7));
    TMemoryProgressLog log;
    EXPECT_EQ(publish(log), c.connections) << log.Text();
    const std::multiset<std::string> sent = Uploaded(log);
    EXPECT_EQ(sent, std::multiset<std::string>(c.changed.begin(), c.changed.end())) << log.Text();
    ExpectAllOnServer();
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, TwoSecureConnectionsTest,
                         ::testing::Values(TSecure::Ftpes, TSecure::Sftp),
                         [](const ::testing::TestParamInfo<TSecure>& param) {
                           return param.param == TSecure::Ftpes ? "Ftpes" : "Sftp";
                         });

}  // namespace
}  // namespace pictavo
