// What an upload or a local copy may publish and where: only files inside
// the album's own folders (a hand-edited resume log only files of its
// album), never outside the target folder, and the user's password only to
// the host it was given for. Real files in temporary folders, real FTP
// servers on loopback: a second server plays the attacker's host and must
// receive nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builder/progress_log.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_server_helper.h"
#include "publish/resume_log.h"
#include "publish/upload_job.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TFtpProxy;
using test::TFtpTestServer;
using test::TTempDir;
using test::WriteFile;

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// An album folder with a page, a picture and a second template's page, and a
// private file outside it.
struct TAlbumOnDisk {
  TTempDir dir;
  std::string album, secret;
  std::vector<TAlbumFile> files;
  TAlbumOnDisk() {
    album = dir.file("album");
    secret = dir.file("private/id_rsa");
    WriteFile(album + "/index.html", "<html><img src=\"a.jpg\"></html>");
    WriteFile(album + "/a.jpg", "JPEG bytes");
    WriteFile(album + "/more.html", "<html><img src=\"b.jpg\"></html>");
    WriteFile(album + "/b.jpg", "more JPEG bytes");
    WriteFile(secret, "PRIVATE KEY");
    files = {{album + "/index.html", 2},
             {album + "/a.jpg", -2},
             {album + "/more.html", 3},
             {album + "/b.jpg", -3}};
  }
  TUploadSource Source(const TFtpInfos* infos) const {
    return {&files, infos, album + "/index.html", album + "/index.html", {album}};
  }
};

// Files a template or a picture list names outside the album's folders are
// left out of a local copy, one line each; a symbolic link inside the album
// that points out counts as outside.
TEST(PublishPolicy, FilesOutsideTheAlbumsFoldersAreNotCopied) {
  TAlbumOnDisk disk;
  ASSERT_EQ(::symlink(disk.secret.c_str(), (disk.album + "/key.jpg").c_str()), 0);
  struct TCase {
    const char* attack;
    std::string path;
  } cases[] = {
      {"a private file named by its path", disk.secret},
      {"a link in the album pointing at a private file", disk.album + "/key.jpg"},
      {"a climb out of the album folder", disk.album + "/../private/id_rsa"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    std::vector<TAlbumFile> files = disk.files;
    files.push_back({c.path, -2});
    TUploadSource source = disk.Source(nullptr);
    source.album_files = &files;
    TMemoryProgressLog log;
    TSilentUserInterface ui;
    TUploadJob job(log, ui);
    TUploadTarget panel;
    const std::string target = disk.dir.file("site");
    std::filesystem::remove_all(target);
    panel.host = target;
    ASSERT_TRUE(job.StartTransfer(&panel, source).success) << log.Text();
    EXPECT_NE(log.Text().find(NotPublishedLine(c.path)), std::string::npos) << log.Text();
    EXPECT_EQ(ReadFile(target + "/a.jpg"), "JPEG bytes");
    EXPECT_FALSE(Exists(target + "/id_rsa"));
    EXPECT_FALSE(Exists(target + "/key.jpg"));
  }
}

// HTML and media folders that would leave a local target are refused before
// anything is copied.
TEST(PublishPolicy, LocalCopyFoldersStayInsideTheTarget) {
  TAlbumOnDisk disk;
  struct TCase {
    const char* attack;
    std::string html, media;
  } cases[] = {
      {"an HTML folder climbing out", "../escape", ""},
      {"a media folder climbing out", "www", "www/../../escape"},
      {"a template's folder climbing out", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    TFtpInfos infos(2);
    if (c.html.empty()) infos[1].Info.HtmlDir = "../../escape";
    TMemoryProgressLog log;
    TSilentUserInterface ui;
    TUploadJob job(log, ui);
    TUploadTarget panel;
    panel.host = disk.dir.file("site");
    panel.html_folder = c.html;
    panel.media_folder = c.media;
    EXPECT_FALSE(job.StartTransfer(&panel, disk.Source(&infos)).success);
    EXPECT_NE(log.Text().find("lies outside the target folder"), std::string::npos) << log.Text();
    EXPECT_FALSE(Exists(disk.dir.file("escape")));
    EXPECT_FALSE(Exists(disk.dir.path() + "/../escape"));
  }
}

// A template's ftp_host naming a local folder never chooses where a copy
// goes, not even with template hosts allowed.
TEST(PublishPolicy, ATemplateNeverChoosesTheFolderACopyGoesTo) {
  TAlbumOnDisk disk;
  const std::string chosen = disk.dir.file("config/autostart");
  struct TCase {
    const char* attack;
    size_t record;
    std::string panel_host;
  } cases[] = {
      {"the main template names a folder", 0, ""},
      {"a chained template names a folder", 1, disk.dir.file("site")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    TFtpInfos infos(2);
    infos[c.record].Info.Host = chosen;
    TMemoryProgressLog log;
    TSilentUserInterface ui;
    TUploadJob job(log, ui);
    job.AllowTemplateHosts = true;
    TUploadTarget panel;
    panel.host = c.panel_host;
    job.StartTransfer(&panel, disk.Source(&infos));
    EXPECT_FALSE(Exists(chosen)) << log.Text();
    EXPECT_NE(log.Text().find("! The template's upload host \"" + chosen + "\" is not used"),
              std::string::npos)
        << log.Text();
  }
}

class PublishPolicyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = TFtpTestServer::Unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << "The tests need real servers: " << unavailable;
    own = std::make_unique<TFtpTestServer>();
    attacker = std::make_unique<TFtpTestServer>();
    attacker_proxy = std::make_unique<TFtpProxy>(attacker->port());
  }
  std::unique_ptr<TUploadJob> NewJob(TMemoryProgressLog& log) {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->Ftp().Timeouts.connect_ms = 2000;
    job->Ftp().Timeouts.reply_ms = 30000;  // a refused login is answered after a delay
    job->Ftp().Timeouts.data_ms = 5000;
    return job;
  }
  TUploadTarget Panel() const {
    TUploadTarget panel;
    panel.host = own->host();
    panel.user_id = TFtpTestServer::kUser;
    panel.password = TFtpTestServer::kPassword;
    panel.html_folder = "www";
    panel.passive = true;
    return panel;
  }
  // The attacker's server got no connection at all: no login, no file.
  void ExpectAttackerGotNothing() {
    EXPECT_EQ(attacker_proxy->control_connections.load(), 0);
    EXPECT_EQ(attacker_proxy->ClientText(), "");
    EXPECT_TRUE(std::filesystem::is_empty(attacker->home()));
  }

  std::unique_ptr<TFtpTestServer> own, attacker;
  std::unique_ptr<TFtpProxy> attacker_proxy;
  TSilentUserInterface ui;
};

// A template naming its own FTP host, for the main album or for a template
// of its chain, sends nothing there: the panel's host gets every file.
TEST_F(PublishPolicyServerTest, ATemplatesHostGetsNothingWithoutPermission) {
  struct TCase {
    const char* attack;
    size_t record;  // the record naming the attacker's host
  } cases[] = {
      {"ftp_host in the main template", 0},
      {"ftp_host in a chained template", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    TAlbumOnDisk disk;
    TFtpInfos infos(2);
    infos[c.record].Info.Host = attacker_proxy->host();
    infos[c.record].Info.UserId = "evil";
    TMemoryProgressLog log;
    auto job = NewJob(log);
    const TUploadTarget panel = Panel();
    ASSERT_TRUE(job->StartTransfer(&panel, disk.Source(&infos)).success) << log.Text();
    EXPECT_EQ(ReadFile(own->DiskPath("/www/more.html")).find("<html>"), 0u);
    EXPECT_EQ(ReadFile(own->DiskPath("/b.jpg")), "more JPEG bytes");
    EXPECT_NE(log.Text().find("! The template's upload host \"" + attacker_proxy->host() +
                              "\" is not used"),
              std::string::npos)
        << log.Text();
    ExpectAttackerGotNothing();
  }
}

// Allowed template hosts get the login the user stored for them, or the
// template's own; never the password the user gave for the panel's host.
TEST_F(PublishPolicyServerTest, APasswordIsNeverSentToAnotherHost) {
  TAlbumOnDisk disk;
  TFtpInfos infos(2);
  infos[1].Info.Host = attacker_proxy->host();
  // A record that inherited the panel's password must not pass it on.
  infos[1].Info.UserId = TFtpTestServer::kUser;
  infos[1].Info.Password = TFtpTestServer::kPassword;
  TMemoryProgressLog log;
  auto job = NewJob(log);
  job->AllowTemplateHosts = true;
  const TUploadTarget panel = Panel();
  EXPECT_FALSE(job->StartTransfer(&panel, disk.Source(&infos)).success);
  const std::string sent = attacker_proxy->ClientText();
  EXPECT_NE(sent.find("USER " + std::string(TFtpTestServer::kUser)), std::string::npos) << sent;
  EXPECT_EQ(sent.find(TFtpTestServer::kPassword), std::string::npos) << sent;
  EXPECT_TRUE(std::filesystem::is_empty(attacker->home()));

  // With a login stored for that host (a profile), the chained pages go there.
  TMemoryProgressLog log2;
  auto job2 = NewJob(log2);
  job2->AllowTemplateHosts = true;
  job2->StoredLoginFor = [&](const std::string& host) -> std::optional<TUploadJob::TLogin> {
    if (host != attacker_proxy->host()) return std::nullopt;
    return TUploadJob::TLogin{TFtpTestServer::kUser, TFtpTestServer::kPassword};
  };
  ASSERT_TRUE(job2->StartTransfer(&panel, disk.Source(&infos)).success) << log2.Text();
  EXPECT_EQ(ReadFile(attacker->DiskPath("/b.jpg")), "more JPEG bytes");
  EXPECT_EQ(ReadFile(own->DiskPath("/a.jpg")), "JPEG bytes");
  EXPECT_FALSE(Exists(own->DiskPath("/b.jpg")));
}

// A hand-edited resume log that names a private file beside the album's
// own: the album's files are sent, the private one is not.
TEST_F(PublishPolicyServerTest, AResumeLogSendsOnlyFilesOfItsAlbum) {
  TAlbumOnDisk disk;
  TTransferList list;
  for (const std::string& path :
       {disk.album + "/index.html", disk.secret, disk.album + "/../private/id_rsa"}) {
    TFtpTransferLine line;
    line.local_path = path;
    line.host = own->host();
    line.user_id = TFtpTestServer::kUser;
    line.scrambled_password = ScramblePassword(TFtpTestServer::kPassword);
    line.media = true;
    line.passive = true;
    list.push_back({*FormatFtpTransferLine(line), 0});
  }
  const std::string log_path = disk.album + "/index.ftp";
  WriteResumeLog(log_path, list);
  TMemoryProgressLog log;
  auto job = NewJob(log);
  ASSERT_TRUE(job->ResumeUpload(log_path)) << log.Text();
  EXPECT_TRUE(Exists(own->DiskPath("/index.html")));
  EXPECT_FALSE(Exists(own->DiskPath("/id_rsa")));
  EXPECT_NE(log.Text().find(NotPublishedLine(disk.secret)), std::string::npos) << log.Text();
}

// An empty media (or HTML) folder means the login folder: the pictures do
// not follow the pages into their folder, where the pages' links would miss
// them.
TEST_F(PublishPolicyServerTest, AnEmptyFolderMeansTheLoginFolder) {
  struct TCase {
    std::string html, media, page_at, picture_at;
  } cases[] = {
      {"www", "", "/www/index.html", "/a.jpg"},
      {"", "img", "/index.html", "/img/a.jpg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.html + " / " + c.media);
    std::filesystem::remove_all(own->home() + "/www");
    std::filesystem::remove_all(own->home() + "/img");
    TAlbumOnDisk disk;
    TMemoryProgressLog log;
    auto job = NewJob(log);
    TUploadTarget panel = Panel();
    panel.html_folder = c.html;
    panel.media_folder = c.media;
    ASSERT_TRUE(job->StartTransfer(&panel, disk.Source(nullptr)).success) << log.Text();
    EXPECT_TRUE(Exists(own->DiskPath(c.page_at))) << log.Text();
    EXPECT_EQ(ReadFile(own->DiskPath(c.picture_at)), "JPEG bytes") << log.Text();
  }
}

}  // namespace
}  // namespace pictavo
