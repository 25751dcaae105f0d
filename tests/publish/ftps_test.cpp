// FTP over TLS: the protocol chosen by the host's scheme, fingerprints, and
// uploads to real TLS-only FTP servers on loopback ports (explicit and
// implicit TLS; the implicit one requires session reuse on data connections)
// with a self-signed certificate made for the test: byte-identical files, refused
// certificates before the login, a changed certificate refused, and the
// upload job asking the user and keeping the confirmed fingerprint.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builder/progress_log.h"
#include "platform/file_system.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_client.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_protocol.h"
#include "publish/ftp_server_helper.h"
#include "publish/resume_log.h"
#include "publish/tls_channel.h"
#include "publish/upload_job.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TFtpsTestServer;
using test::TTempDir;

// ---------------------------------------------------------------- no server

TEST(FtpProtocol, SchemeChoosesProtocolAndPort) {
  // Each case gives the host as typed, then the expected protocol, the text after the scheme, the
  // protocol's default port and the key from HostKey.
  struct TCase {
    const char* host;
    TFtpProtocol protocol;
    const char* rest;
    int port;
    const char* key;
  } cases[] = {
      {"ftp.example.com", TFtpProtocol::Plain, "ftp.example.com", 21, "ftp.example.com"},
      {" ftp://Example.com/www ", TFtpProtocol::Plain, "Example.com/www", 21, "example.com"},
      {"ftpes://Example.com:2121", TFtpProtocol::ExplicitTls, "Example.com:2121", 21,
       "ftpes://example.com:2121"},
      {"FTPS://example.com/public_html/", TFtpProtocol::ImplicitTls, "example.com/public_html/",
       990, "ftps://example.com"},
      {"sftp://example.com", TFtpProtocol::Sftp, "example.com", 22, "sftp://example.com"},
      {"gopher://example.com", TFtpProtocol::Unknown, "example.com", 21, "example.com"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.host);
    const TFtpHostScheme split = SplitHostScheme(c.host);
    EXPECT_EQ(split.protocol, c.protocol);
    EXPECT_EQ(split.rest, c.rest);
    EXPECT_EQ(DefaultPort(split.protocol), c.port);
    EXPECT_EQ(HostKey(c.host), c.key);
  }
  EXPECT_EQ(UnsupportedHostReason("ftpes://example.com"), "");
  EXPECT_EQ(UnsupportedHostReason("example.com"), "");
  // The FTP protocol client never speaks FTP to an SFTP host; an upload may go there.
  EXPECT_NE(UnsupportedHostReason("sftp://example.com").find("sftp://"), std::string::npos);
  // An SFTP host is refused by the FTP client yet accepted for an upload; an unknown scheme is
  // refused by both, and both reasons quote the scheme.
  EXPECT_EQ(UnsupportedUploadHostReason("sftp://example.com"), "");
  EXPECT_NE(UnsupportedHostReason("gopher://example.com").find("gopher://"), std::string::npos);
  EXPECT_NE(UnsupportedUploadHostReason("gopher://example.com").find("gopher://"),
            std::string::npos);
}

// Every accepted spelling must normalize to the same upper-case, colon-separated 32-byte form; a
// wrong length, a non-hex digit or empty text gives no value.
TEST(FtpProtocol, FingerprintsHaveOneWrittenForm) {
  const std::string upper =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:"
      "67:89";
  struct TCase {
    std::string text;
    bool valid;
  } cases[] = {
      {upper, true},
      {"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", true},
      {" ab cd ef 01 23 45 67 89 AB CD EF 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 "
       "45 67 89",
       true},
      {upper.substr(3), false},         // 31 bytes
      {upper + ":00", false},           // 33 bytes
      {"ZZ" + upper.substr(2), false},  // not hexadecimal
      {"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto normal = NormalizeFingerprint(c.text);
    ASSERT_EQ(normal.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*normal, upper);
    }
  }
}

// ConnectErrorCode stays 0 because the refusal comes before any socket is opened.
TEST(FtpProtocol, FtpClientRefusesSftpHostBeforeAnyConnection) {
  TFtpClient client;
  client.Host = "sftp://127.0.0.1:1";
  try {
    client.Connect();
    FAIL() << "connected";
  } catch (const EFtpError& e) {
    EXPECT_NE(std::string(e.what()).find("SFTP (sftp://) host is not reached through the FTP"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(client.ConnectErrorCode(), 0);
}

// A TLS handshake with a server that never answers stops within a poll
// period of the abort flag, without waiting for the time-out.
TEST(FtpTls, StalledHandshakeStopsOnAbortFlag) {
  test::TSilentServer silent;
  TFtpClient client;
  const std::string port = silent.host().substr(silent.host().find(':') + 1);
  client.Host = "ftps://127.0.0.1:" + port;
  // A ten-minute connect timeout means only the abort flag can end Connect within the test.
  client.Timeouts.connect_ms = 600000;
  std::atomic<bool> abort{false};
  client.IsCancelled = [&] { return abort.load(); };
  // The flag is set only after the silent server has accepted, so the cancel lands during the TLS
  // handshake and not before the TCP connect.
  std::thread stopper([&] {
    while (silent.accepted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abort = true;
  });
  try {
    client.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EFtpError& e) {
    EXPECT_EQ(e.socket_error(), kSocketCancelled) << e.what();
  }
  stopper.join();
  EXPECT_FALSE(client.Connected());
}

// A server that answers an implicit TLS client in clear text fails the
// handshake at once with a TLS error, not a time-out, and hears nothing of
// the login.
TEST(FtpTls, ClearTextAnswerToImplicitTlsFailsTheHandshake) {
  std::atomic<bool> heard_login{false};
  // The script greets in clear text and then only listens, setting heard_login if any line
  // contains USER, until the stream ends or the server stops.
  test::THostileServer server([&](TSocket& control, int, test::THostileServer& self) {
    self.Send(control, "220 Welcome, no TLS here\r\n");
    while (!self.Stopping()) {
      const std::string line = self.ReadCommand(control);
      if (line.empty()) break;
      if (line.find("USER") != std::string::npos) heard_login = true;
    }
  });
  TFtpClient client;
  client.Host = "ftps://" + server.host();
  client.Username = "ann";
  client.Password = "secret";
  // With a time-out out of reach, kTlsFailure shows the handshake failed on the clear-text bytes
  // themselves.
  client.Timeouts.connect_ms = 600000;
  try {
    client.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EFtpError& e) {
    EXPECT_EQ(e.socket_error(), kTlsFailure) << e.what();
    EXPECT_NE(std::string(e.what()).find("TLS handshake"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_FALSE(heard_login);
}

// ---------------------------------------------------------------- real server

using test::RandomBytes;

class FtpsServerTest : public ::testing::TestWithParam<TFtpsTestServer::TMode> {
 protected:
  // Each mode skips with the reason when its server cannot run on this machine.
  void SetUp() override {
    if (const std::string why = TFtpsTestServer::Unavailable(GetParam()); !why.empty())
      GTEST_SKIP() << why;
    server = std::make_unique<TFtpsTestServer>(GetParam());
  }
  void SetUpClient(TFtpClient& client) const {
    client.Host = server->url();
    client.Username = test::TFtpTestServer::kUser;
    client.Password = test::TFtpTestServer::kPassword;
    client.Timeouts.connect_ms = 5000;
    client.Timeouts.reply_ms = 10000;
    client.Timeouts.data_ms = 10000;
  }
  // The error of a Connect that must fail.
  std::string ConnectError(TFtpClient& client) const {
    try {
      client.Connect();
    } catch (const EFtpError& e) {
      EXPECT_FALSE(client.Connected());
      return e.what();
    }
    // Reached only when Connect returned without throwing.
    ADD_FAILURE() << "the connection was accepted";
    return "";
  }

  std::unique_ptr<TFtpsTestServer> server;
};

TEST_P(FtpsServerTest, ConfirmedCertificateCarriesByteIdenticalUploads) {
  TFtpClient client;
  SetUpClient(client);
  std::vector<std::string> asked;
  // Accepting the certificate lets Connect go on; the subject carries the loopback address because
  // the certificate was made for it.
  client.OnUntrustedCertificate = [&](const TCertificateInfo& certificate) {
    asked.push_back(certificate.fingerprint);
    EXPECT_FALSE(certificate.trusted);
    EXPECT_NE(certificate.subject.find("127.0.0.1"), std::string::npos) << certificate.subject;
    return true;
  };
  std::vector<std::string> sent;
  client.OnLog = [&](const std::string& line, bool is_sent) {
    if (is_sent) sent.push_back(line);
  };
  client.Connect();
  // Exactly one question, carrying the server's fingerprint, and the accepted fingerprint is
  // stored in TrustedFingerprint.
  ASSERT_EQ(asked, std::vector<std::string>{server->fingerprint()});
  EXPECT_EQ(client.TrustedFingerprint, server->fingerprint());
  ASSERT_NE(client.Certificate(), nullptr);
  // Explicit TLS asks for it before the login; both protect the data.
  const bool explicit_tls = GetParam() == TFtpsTestServer::TMode::Explicit;
  // Implicit TLS starts at connect, so its first command is the login; explicit TLS must first
  // send AUTH TLS.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), explicit_tls ? "AUTH TLS" : "USER alice");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "PROT P"), sent.end());

  // Several data connections, each taking up the control connection's
  // session (the server refuses any other): two files and a listing.
  client.Mkd("upload");
  client.Cwd("upload");
  client.SetBinary(true);
  // A 700 KiB file plus 17 bytes and a 3-byte file give data connections of very different
  // lengths.
  const std::string big = RandomBytes(700 * 1024 + 17, 1);
  const std::string small = RandomBytes(3, 2);
  std::istringstream big_stream(big), small_stream(small);
  EXPECT_EQ(client.Stor("big.bin", big_stream), big.size());
  EXPECT_EQ(client.Stor("small.bin", small_stream), small.size());
  const std::vector<std::string> listed = client.Nlst("");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "big.bin"), listed.end());
  // In active mode the server connects, and the client still leads the TLS.
  client.Passive = false;
  std::istringstream active_stream(small + big);
  EXPECT_EQ(client.Stor("active.bin", active_stream), small.size() + big.size());
  client.Quit();
  // Checked after Quit, so the files are complete on disk.
  EXPECT_EQ(test::ReadFile(server->home() + "/upload/big.bin"), big);
  EXPECT_EQ(test::ReadFile(server->home() + "/upload/small.bin"), small);
  EXPECT_EQ(test::ReadFile(server->home() + "/upload/active.bin"), small + big);
}

TEST_P(FtpsServerTest, UntrustedCertificateIsRefusedBeforeTheLogin) {
  struct TCase {
    const char* name;
    bool hook;  // a question is attached (and answers no)
  } cases[] = {{"no question attached", false}, {"the question answered no", true}};
  // With no hook the certificate is refused outright; with a hook that answers no it is asked once
  // and refused.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFtpClient client;
    SetUpClient(client);
    std::vector<std::string> sent;
    client.OnLog = [&](const std::string& line, bool is_sent) {
      if (is_sent) sent.push_back(line);
    };
    int asked = 0;
    if (c.hook) {
      client.OnUntrustedCertificate = [&](const TCertificateInfo&) {
        ++asked;
        return false;
      };
    }
    const std::string error = ConnectError(client);
    EXPECT_EQ(asked, c.hook ? 1 : 0);
    EXPECT_NE(error.find("is not trusted"), std::string::npos) << error;
    EXPECT_NE(error.find(server->fingerprint()), std::string::npos) << error;
    EXPECT_TRUE(client.TrustedFingerprint.empty());
    // The user name and the password never went out.
    for (const std::string& line : sent) EXPECT_EQ(line, "AUTH TLS");
  }
  // ProtocolLog is empty in explicit mode, so this check only has effect for the implicit server.
  EXPECT_EQ(server->ProtocolLog().find("USER"), std::string::npos) << server->ProtocolLog();
}

TEST_P(FtpsServerTest, KeptFingerprintAcceptsOnlyThatCertificate) {
  const std::string old_fingerprint = server->fingerprint();
  {
    // The kept fingerprint, written in another form, is accepted without a question.
    TFtpClient client;
    SetUpClient(client);
    std::string lower;
    // Lower case with spaces instead of colons, one of the spellings NormalizeFingerprint accepts.
    for (char c : old_fingerprint) lower += c == ':' ? ' ' : static_cast<char>(std::tolower(c));
    client.TrustedFingerprint = lower;
    client.OnUntrustedCertificate = [](const TCertificateInfo&) -> bool {
      ADD_FAILURE() << "asked about a kept certificate";
      return false;
    };
    client.Connect();
    client.Quit();
  }
  // A new key gives a new fingerprint. In explicit mode the port changes too, which is why the
  // second client is set up only after the renewal.
  server->RenewCertificate();
  ASSERT_NE(server->fingerprint(), old_fingerprint);
  TFtpClient client;
  SetUpClient(client);
  client.TrustedFingerprint = old_fingerprint;
  int asked = 0;
  client.OnUntrustedCertificate = [&](const TCertificateInfo&) {
    ++asked;
    return true;
  };
  const std::string error = ConnectError(client);
  EXPECT_EQ(asked, 0) << "a changed certificate is refused, never put to the user";
  EXPECT_NE(error.find("has changed"), std::string::npos) << error;
  EXPECT_NE(error.find(old_fingerprint), std::string::npos) << error;
  EXPECT_NE(error.find(server->fingerprint()), std::string::npos) << error;
  EXPECT_EQ(server->ProtocolLog().find("USER"), std::string::npos);
}

TEST_P(FtpsServerTest, TrustStoreVouchesWithoutAQuestion) {
  // The test's certificate made the system's trust store for this client.
  const char* old = ::getenv("SSL_CERT_FILE");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("SSL_CERT_FILE", server->CertificateFile().c_str(), 1);
  TFtpClient client;
  SetUpClient(client);
  client.OnUntrustedCertificate = [](const TCertificateInfo&) -> bool {
    ADD_FAILURE() << "asked about a trusted certificate";
    return false;
  };
  // Even a stale kept fingerprint does not stop a trusted certificate (a
  // renewed one from the host's authority).
  std::string stale = "00";
  // "00" followed by 31 ":00" makes 32 byte groups, a well-formed fingerprint, so the client takes
  // it as a kept one and does not reject it as malformed.
  for (int i = 1; i < 32; ++i) stale += ":00";
  client.TrustedFingerprint = stale;
  // A thrown error becomes a test failure here, so the environment restore below still runs.
  try {
    client.Connect();
    ASSERT_NE(client.Certificate(), nullptr);
    EXPECT_TRUE(client.Certificate()->trusted);
    client.Quit();
  } catch (const EFtpError& e) {
    ADD_FAILURE() << e.what();
  }
  if (old != nullptr) {
    ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

// The suffixes Explicit and Implicit name each mode's instance of the fixture's tests.
INSTANTIATE_TEST_SUITE_P(TlsModes, FtpsServerTest,
                         ::testing::Values(TFtpsTestServer::TMode::Explicit,
                                           TFtpsTestServer::TMode::Implicit),
                         [](const ::testing::TestParamInfo<TFtpsTestServer::TMode>& mode) {
                           return mode.param == TFtpsTestServer::TMode::Explicit ? "Explicit"
                                                                                 : "Implicit";
                         });

// A server without TLS: explicit TLS is refused and nothing falls back to
// plain FTP (the login never goes out in clear text).
TEST(FtpTls, ServerWithoutTlsIsLeftBeforeTheLogin) {
  if (const std::string why = test::TFtpTestServer::Unavailable(); !why.empty())
    GTEST_SKIP() << why;
  test::TFtpTestServer plain;
  // The plain server sits behind the proxy only so ClientText shows every byte the client sent.
  test::TFtpProxy proxy(plain.port());
  TFtpClient client;
  client.Host = "ftpes://" + proxy.host();
  client.Username = test::TFtpTestServer::kUser;
  client.Password = test::TFtpTestServer::kPassword;
  try {
    client.Connect();
    FAIL() << "connected without TLS";
  } catch (const EFtpError& e) {
    EXPECT_NE(std::string(e.what()).find("does not offer FTP over TLS"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(client.Connected());
  // Neither the USER command nor the password appears, so nothing went out in clear text.
  EXPECT_EQ(proxy.ClientText().find("USER"), std::string::npos) << proxy.ClientText();
  EXPECT_EQ(proxy.ClientText().find(test::TFtpTestServer::kPassword), std::string::npos);
}

// ---------------------------------------------------------------- upload job

class FtpsUploadJobTest : public ::testing::Test {
 protected:
  // The upload job tests use explicit TLS only; the 150 KiB picture is written under the temporary
  // folder before each test.
  void SetUp() override {
    if (const std::string why = TFtpsTestServer::Unavailable(TFtpsTestServer::TMode::Explicit);
        !why.empty())
      GTEST_SKIP() << why;
    server = std::make_unique<TFtpsTestServer>(TFtpsTestServer::TMode::Explicit);
    picture = RandomBytes(150 * 1024, 7);
    test::WriteFile(dir.file("album/pic.jpg"), picture);
  }
  // One transfer line of the picture to the server's ftpes URL, with the password scrambled and
  // the media folder upload/media; the line is formatted into the job's list form.
  TTransferList List() const {
    TFtpTransferLine line;
    line.local_path = dir.file("album/pic.jpg");
    line.host = server->url();
    line.user_id = test::TFtpTestServer::kUser;
    line.scrambled_password = ScramblePassword(test::TFtpTestServer::kPassword);
    line.media = true;
    line.media_folder = "upload/media";
    line.passive = true;
    return {{*FormatFtpTransferLine(line), -1}};
  }
  std::unique_ptr<TUploadJob> NewJob() {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->Ftp().Timeouts.connect_ms = 5000;
    job->Ftp().Timeouts.reply_ms = 10000;
    job->TransferRunning = true;
    return job;
  }

  std::unique_ptr<TFtpsTestServer> server;
  TTempDir dir;
  std::string picture;
  TMemoryProgressLog log;
  test::TScriptedUserInterface ui;
};

TEST_F(FtpsUploadJobTest, UserConfirmsTheFingerprintAndItIsKept) {
  auto job = NewJob();
  std::vector<std::pair<std::string, std::string>> kept;
  job->OnFingerprintAccepted = [&](const std::string& host, const std::string& fingerprint) {
    kept.emplace_back(host, fingerprint);
  };
  // The single scripted Yes answers the certificate question.
  ui.answers = {TAnswer::Yes};
  TTransferList list = List();
  ASSERT_TRUE(job->UploadList(list, dir.file("album/index.ftp"))) << log.Text();
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find(server->fingerprint()), std::string::npos) << ui.questions[0];
  EXPECT_NE(ui.questions[0].find("not trusted"), std::string::npos) << ui.questions[0];
  // The accepted fingerprint is handed out once, keyed by the URL with its scheme.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, server->url());
  EXPECT_EQ(kept[0].second, server->fingerprint());
  EXPECT_EQ(test::ReadFile(server->home() + "/upload/media/pic.jpg"), picture);
  EXPECT_NE(log.Text().find("Encrypted connection (TLS)"), std::string::npos) << log.Text();

  // The next upload offers the kept fingerprint: no question.
  auto again = NewJob();
  // Returns the kept fingerprint only for the same host string, so the second upload needs no
  // answer and the question count stays at one.
  again->FingerprintFor = [&](const std::string& host) {
    return host == kept[0].first ? kept[0].second : std::string();
  };
  TTransferList second = List();
  EXPECT_TRUE(again->UploadList(second, dir.file("album/index.ftp"))) << log.Text();
  EXPECT_EQ(ui.questions.size(), 1u);
}

TEST_F(FtpsUploadJobTest, RefusedCertificateLeavesAResumeLogThatKeepsTheScheme) {
  auto job = NewJob();
  // The No answer refuses the certificate, so nothing is uploaded and the resume log is left
  // behind.
  ui.answers = {TAnswer::No};
  TTransferList list = List();
  const std::string resume_log = dir.file("album/index.ftp");
  EXPECT_FALSE(job->UploadList(list, resume_log));
  EXPECT_FALSE(FileExists(server->home() + "/upload/media/pic.jpg"));
  EXPECT_NE(log.Text().find("is not trusted"), std::string::npos) << log.Text();
  // Resumed, the upload is encrypted again.
  std::string error;
  // The resumed line keeps the ftpes URL, so a resumed upload is encrypted again.
  const auto resumed = ReadResumeLog(resume_log, error);
  ASSERT_TRUE(resumed) << error;
  const auto line = ParseFtpTransferLine(resumed->front().text);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->host, server->url());
  auto resume_job = NewJob();
  // Accepts only the server's current fingerprint; after a successful resume the resume log is
  // removed.
  resume_job->ConfirmCertificate = [&](const std::string&, const TCertificateInfo& certificate) {
    return certificate.fingerprint == server->fingerprint();
  };
  EXPECT_TRUE(resume_job->ResumeUpload(resume_log)) << log.Text();
  EXPECT_EQ(test::ReadFile(server->home() + "/upload/media/pic.jpg"), picture);
  EXPECT_FALSE(FileExists(resume_log));
}

}  // namespace
}  // namespace pictavo
