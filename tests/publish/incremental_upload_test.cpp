// Publishing only what changed (the publish manifest), the dry run and the
// orphans, a cut file continued where the server's copy ends, and the media
// files shared out among several connections: against a real FTP server on
// a loopback port, with the album built by the real build driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builder/progress_log.h"
#include "imaging/product_manifest.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "publish/built_album_helper.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_server_helper.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/upload_job.h"
#include "settings/window_state.h"
#include "support/test_support.h"
#include "template/web_file_type.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TBuiltAlbum;
using test::TFtpProxy;
using test::TFtpTestServer;
using test::TTempDir;
using test::WriteFile;

// ------------------------------------------------------------ the manifest

TEST(PublishManifest, RecordsSurviveTheFileAndDecideWhatIsUnchanged) {
  TTempDir dir;
  TPublishManifest manifest;
  const std::string target = PublishTarget("ftpes://ftp.example.com:2121", "alice");
  manifest.Record({target, "/www/index.html", "/a/index.html", 120, 0x0123456789abcdefULL, true});
  manifest.Record({target, "/www/img/big.jpg", "/a/big.jpg", 5000, 42, false, 1765600000123456789});
  manifest.Record({"@other.example.com", "/www/index.html", "/a/index.html", 7, 1, true});
  // Values that cannot be written are not recorded (nor do they leave an old record).
  manifest.Record({target, "/www/bad\tname.jpg", "/a/x.jpg", 1, 1, true});
  manifest.Record({target, "/www/x.jpg", "/a/line\nbreak.jpg", 1, 1, true});

  const std::string path = PublishManifestPath(dir.file("index.ftp"));
  EXPECT_EQ(path, dir.file("index.published"));
  EXPECT_EQ(PublishManifestPath(dir.file("index.html")), path);
  WriteFile(path, "an older file anybody may read");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  manifest.Save(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const TPublishManifest loaded = TPublishManifest::Load(path);
  EXPECT_EQ(loaded.Files(), manifest.Files());
  ASSERT_EQ(loaded.Files().size(), 3u);
  EXPECT_TRUE(loaded.HasTarget(target));
  EXPECT_FALSE(loaded.HasTarget(PublishTarget("ftp.example.com", "alice")));

  struct TCase {
    const char* what;
    std::string target;
    std::string remote;
    int64_t size;
    uint64_t hash;
    bool unchanged;
  } cases[] = {
      {"same bytes, same place", target, "/www/index.html", 120, 0x0123456789abcdefULL, true},
      {"other size", target, "/www/index.html", 121, 0x0123456789abcdefULL, false},
      {"other hash", target, "/www/index.html", 120, 0x0123456789abcdeeULL, false},
      {"other remote path", target, "/www/INDEX.html", 120, 0x0123456789abcdefULL, false},
      {"other login", PublishTarget("ftpes://ftp.example.com:2121", "bob"), "/www/index.html", 120,
       0x0123456789abcdefULL, false},
      {"store broke off", target, "/www/img/big.jpg", 5000, 42, false},
      {"never sent", target, "/www/new.html", 1, 1, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(loaded.Unchanged(c.target, c.remote, c.size, c.hash), c.unchanged) << c.what;
  }

  // A damaged file: the lines that still parse are kept; no header, nothing.
  const std::string text = loaded.Text();
  const std::string damaged = text + "half a line\t/x\n" + target + "\t/y\t12\tnothex\t1\t/l\n";
  EXPECT_EQ(TPublishManifest::Parse(damaged).Files(), loaded.Files());
  EXPECT_TRUE(TPublishManifest::Parse(text.substr(text.find('\n') + 1)).empty());
  EXPECT_TRUE(TPublishManifest::Load(dir.file("missing.published")).empty());
}

// ------------------------------------------------------------ on a server

// The remote file name of a local file (lower-cased, blanks as "_").
std::string RemoteName(const std::string& path) {
  std::string name = LowerAscii(NamePart(path));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

std::multiset<std::string> Stored(const TMemoryProgressLog& log) {
  std::multiset<std::string> names;
  for (const std::string& line : log.lines()) {
    if (line.rfind("> STOR ", 0) == 0) names.insert(line.substr(7));
  }
  return names;
}

size_t CountLines(const TMemoryProgressLog& log, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(log.lines().begin(), log.lines().end(),
                    [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A page template that shows each picture's size: a picture whose size
// changes changes the page that shows it, and only that page.
constexpr char kSizedTemplate[] =
    "<!--album-options\n"
    "thumbmaxsize=100x100\n"
    "-->\n"
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<a href=\"{FileUrl}\"><img src=\"{ThumbUrl}\" title=\"{ImageWidth}x{ImageHeight}\"></a>\n"
    "<!--body_end-->\n"
    "</body></html>\n";

// Answers the abort question once three media files went out.
class TCancelAfterMedia : public test::TScriptedUserInterface {
 public:
  void ProcessEvents() override {
    if (job == nullptr || cancelled) return;
    int sent = 0;
    for (const TTransferEntry& entry : job->Transfer)
      sent += entry.tag < 0 && !entry.text.empty() && entry.text[0] == ';';
    if (sent >= 3) cancelled = job->Cancel();
  }
  TUploadJob* job = nullptr;
  bool cancelled = false;
};

class IncrementalUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TFtpTestServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    server = std::make_unique<TFtpTestServer>();
  }
  void Build(int extra_pictures = 0) {
    album = std::make_unique<TBuiltAlbum>(kSizedTemplate, extra_pictures);
    ASSERT_TRUE(album->ok) << album->BuildLog();
  }
  TUploadTarget Panel(const std::string& host) const {
    TUploadTarget panel;
    panel.host = host;
    panel.user_id = TFtpTestServer::kUser;
    panel.password = TFtpTestServer::kPassword;
    panel.html_folder = "www/holiday";
    panel.media_folder = "www/holiday/thumbs";
    panel.passive = true;
    return panel;
  }
  std::unique_ptr<TUploadJob> NewJob(TMemoryProgressLog& log, int connections = 1) {
    auto job = std::make_unique<TUploadJob>(log, ui);
    job->Ftp().Timeouts.connect_ms = 2000;
    job->Ftp().Timeouts.reply_ms = 30000;
    job->Ftp().Timeouts.data_ms = 5000;
    job->OnlyChanged = true;
    job->Connections = connections;
    job->ContinueCutFiles = true;
    return job;
  }
  std::string Manifest() const { return PublishManifestPath(album->builder->ContentsPage); }
  std::string ResumeLog() const { return ResumeLogPath(album->builder->ContentsPage); }
  std::string ServerFile(const TAlbumFile& file) const {
    return server->DiskPath(
        std::string(file.destination < 0 ? "/www/holiday/thumbs/" : "/www/holiday/") +
        RemoteName(file.path));
  }
  // The local bytes of every file of the album, by remote name.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> bytes;
    for (const TAlbumFile& file : album->builder->AlbumFiles)
      bytes[RemoteName(file.path)] = ReadFile(file.path);
    return bytes;
  }
  // Every media file and every file that is not a page is on the server
  // with the local bytes; every page is there.
  void ExpectOnServer() {
    for (const TAlbumFile& file : album->builder->AlbumFiles) {
      const std::string remote = ServerFile(file);
      ASSERT_TRUE(FileExists(remote)) << remote;
      if (file.destination < 0 || !IsWebFileType(FileExt(file.path))) {
        EXPECT_TRUE(ReadFile(remote) == ReadFile(file.path)) << remote << " differs";
      }
    }
  }

  // The files the resume log still lists; every file it marks sent is on
  // the server (a media file with the local bytes).
  std::set<std::string> LeftInResumeLog() {
    std::string error;
    const std::optional<TTransferList> list = ReadResumeLog(ResumeLog(), error);
    EXPECT_TRUE(list) << error;
    std::set<std::string> left;
    for (const TTransferEntry& entry : list.value_or(TTransferList{})) {
      const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
      EXPECT_TRUE(line) << entry.text;
      if (!line) continue;
      const std::string remote =
          server->DiskPath(std::string(line->media ? "/www/holiday/thumbs/" : "/www/holiday/") +
                           RemoteName(line->local_path));
      if (line->done) {
        EXPECT_TRUE(FileExists(remote)) << remote << " is marked sent";
        if (line->media) {
          EXPECT_TRUE(ReadFile(remote) == ReadFile(line->local_path)) << remote;
        }
      } else {
        left.insert(RemoteName(line->local_path));
      }
    }
    return left;
  }
  // Resuming over two connections sends each file left once, nothing else,
  // and completes the album.
  void ResumeSendsExactly(const std::set<std::string>& left) {
    TMemoryProgressLog resumed;
    auto job = NewJob(resumed, 2);
    job->OnlyChanged = false;
    ASSERT_TRUE(job->ResumeUpload(ResumeLog())) << resumed.Text();
    const std::multiset<std::string> sent = Stored(resumed);
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), left);
    EXPECT_EQ(sent.size(), left.size());
    ExpectOnServer();
  }

  std::unique_ptr<TFtpTestServer> server;
  std::unique_ptr<TBuiltAlbum> album;
  TSilentUserInterface ui;
};

TEST_F(IncrementalUploadTest, ASecondUploadSendsOnlyTheChangedPictureAndThePagesShowingIt) {
  Build();
  const TUploadTarget panel = Panel(server->host());
  TMemoryProgressLog first;
  ASSERT_TRUE(NewJob(first)->StartTransfer(&panel, album->Source()).success) << first.Text();
  EXPECT_EQ(Stored(first).size(), album->builder->AlbumFiles.size()) << first.Text();
  ASSERT_TRUE(FileExists(Manifest()));
  EXPECT_EQ(ReadFile(Manifest()).find(TFtpTestServer::kPassword), std::string::npos);

  // Nothing changed: nothing is sent, and the log says why.
  TMemoryProgressLog same;
  ASSERT_TRUE(NewJob(same)->StartTransfer(&panel, album->Source()).success) << same.Text();
  EXPECT_TRUE(Stored(same).empty()) << same.Text();
  EXPECT_EQ(CountLines(same, std::to_string(album->builder->AlbumFiles.size()) +
                                 " unchanged files were not sent again"),
            1u)
      << same.Text();

  // One picture turned on its side: the picture, its thumbnail and the page
  // that shows its size change; the other page and pictures do not.
  const std::map<std::string, std::string> before = Snapshot();
  ASSERT_EQ(test::RunCommand("convert -size 240x320 gradient:green-yellow '" +
                             album->Picture("beach.jpg") + "'"),
            0);
  ASSERT_TRUE(album->Rebuild()) << album->BuildLog();
  std::multiset<std::string> changed;
  for (const auto& [name, bytes] : Snapshot()) {
    if (!before.count(name) || before.at(name) != bytes) changed.insert(name);
  }
  ASSERT_TRUE(changed.count("beach.jpg")) << "the build did not change the picture";
  const size_t pages =
      static_cast<size_t>(std::count_if(changed.begin(), changed.end(), [](const std::string& n) {
        return IsHtmlFileExt(FileExt(n));
      }));
  EXPECT_GE(pages, 1u);
  EXPECT_LT(changed.size(), album->builder->AlbumFiles.size() / 2);

  TMemoryProgressLog second;
  ASSERT_TRUE(NewJob(second)->StartTransfer(&panel, album->Source()).success) << second.Text();
  EXPECT_EQ(Stored(second), changed) << second.Text();
  ExpectOnServer();

  // With the option off every file goes again, whatever the manifest says.
  TMemoryProgressLog all;
  auto job = NewJob(all);
  job->OnlyChanged = false;
  ASSERT_TRUE(job->StartTransfer(&panel, album->Source()).success) << all.Text();
  EXPECT_EQ(Stored(all).size(), album->builder->AlbumFiles.size());

  // "Upload new media files only" keeps its meaning: a changed picture or
  // thumbnail that the server has is not replaced; the changed page is sent.
  ASSERT_EQ(test::RunCommand("convert -size 300x100 gradient:black-white '" +
                             album->Picture("dunes.jpg") + "'"),
            0);
  ASSERT_TRUE(album->Rebuild()) << album->BuildLog();
  TMemoryProgressLog new_only;
  auto job2 = NewJob(new_only);
  job2->UploadNewOnly = true;
  ASSERT_TRUE(job2->StartTransfer(&panel, album->Source()).success) << new_only.Text();
  EXPECT_FALSE(Stored(new_only).empty()) << new_only.Text();
  for (const std::string& name : Stored(new_only)) {
    EXPECT_TRUE(IsHtmlFileExt(FileExt(name))) << name << " was replaced";
  }
}

TEST_F(IncrementalUploadTest, ADryRunListsAndOrphansGoOnlyWhenAskedFor) {
  Build();
  const TUploadTarget panel = Panel(server->host());
  TMemoryProgressLog first;
  ASSERT_TRUE(NewJob(first)->StartTransfer(&panel, album->Source()).success) << first.Text();
  std::vector<std::string> dunes_files;
  for (const TAlbumFile& file : album->builder->AlbumFiles) {
    if (RemoteName(file.path).find("dunes") != std::string::npos)
      dunes_files.push_back(ServerFile(file));
  }
  ASSERT_FALSE(dunes_files.empty());
  const std::string manifest_before = ReadFile(Manifest());

  // The picture leaves the album.
  ASSERT_TRUE(DeleteFile(album->Picture("dunes.jpg")));
  ASSERT_TRUE(album->Rebuild()) << album->BuildLog();

  TMemoryProgressLog dry;
  auto job = NewJob(dry);
  job->DryRun = true;
  ASSERT_TRUE(job->StartTransfer(&panel, album->Source()).success) << dry.Text();
  EXPECT_EQ(CountLines(dry, "Opening FTP connection"), 0u) << dry.Text();
  EXPECT_TRUE(Stored(dry).empty());
  EXPECT_EQ(ReadFile(Manifest()), manifest_before);
  EXPECT_FALSE(job->LastPlan.to_send.empty());
  EXPECT_EQ(CountLines(dry, "Would send \""), job->LastPlan.to_send.size());
  std::set<std::string> orphans;
  for (const TPublishedFile& file : job->LastPlan.orphans)
    orphans.insert(server->DiskPath("/" + file.remote_path));
  EXPECT_EQ(orphans, std::set<std::string>(dunes_files.begin(), dunes_files.end())) << dry.Text();
  EXPECT_EQ(CountLines(dry, "Not in the album any more: \""), dunes_files.size()) << dry.Text();
  for (const std::string& path : dunes_files) EXPECT_TRUE(FileExists(path)) << path;

  // The upload itself deletes nothing; DeleteOrphans does, and forgets them.
  TMemoryProgressLog upload;
  auto job2 = NewJob(upload);
  ASSERT_TRUE(job2->StartTransfer(&panel, album->Source()).success) << upload.Text();
  for (const std::string& path : dunes_files) EXPECT_TRUE(FileExists(path)) << path;
  // One orphan is already gone: it is forgotten all the same.
  ASSERT_TRUE(DeleteFile(dunes_files.front()));
  ASSERT_TRUE(job2->DeleteOrphans(job2->Transfer, Manifest())) << upload.Text();
  for (const std::string& path : dunes_files) EXPECT_FALSE(FileExists(path)) << path;
  EXPECT_TRUE(job2->ListOrphans(job2->Transfer, Manifest()).empty());
  ExpectOnServer();
}

// A data connection cut part-way: the store is continued where the server's
// copy ends (REST), in the same upload or, when every attempt is cut, by the
// resumed upload; the file on the server is the local one, byte for byte.
TEST_F(IncrementalUploadTest, ACutFileIsContinuedWhereTheServersCopyEnds) {
  Build();
  const TUploadTarget panel = Panel(server->host());
  const TAlbumFile* big = nullptr;
  for (const TAlbumFile& file : album->builder->AlbumFiles)
    if (RemoteName(file.path) == "big_wave.jpg") big = &file;
  ASSERT_NE(big, nullptr);
  ASSERT_GT(ReadFile(big->path).size(), 150000u);

  {
    SCOPED_TRACE("one cut, continued by the retry");
    TFtpProxy proxy(server->port());
    proxy.cut_after = 60000;
    proxy.cuts_left = 1;
    TMemoryProgressLog log;
    const TUploadTarget through = Panel(proxy.host());
    ASSERT_TRUE(NewJob(log)->StartTransfer(&through, album->Source()).success) << log.Text();
    EXPECT_NE(proxy.ClientText().find("REST "), std::string::npos) << log.Text();
    EXPECT_EQ(CountLines(log, "Continuing \"big_wave.jpg\" at byte "), 1u) << log.Text();
    EXPECT_TRUE(ReadFile(ServerFile(*big)) == ReadFile(big->path));
  }

  ASSERT_TRUE(DeleteFile(ServerFile(*big)));
  ASSERT_TRUE(DeleteFile(Manifest()));
  {
    SCOPED_TRACE("every attempt cut, continued by the resumed upload");
    TFtpProxy proxy(server->port());
    proxy.cut_after = 60000;
    proxy.cuts_left = -1;
    TMemoryProgressLog log;
    const TUploadTarget through = Panel(proxy.host());
    ASSERT_FALSE(NewJob(log)->StartTransfer(&through, album->Source()).success) << log.Text();
    const int64_t held = static_cast<int64_t>(ReadFile(ServerFile(*big)).size());
    EXPECT_GT(held, 0);
    const TPublishManifest manifest = TPublishManifest::Load(Manifest());
    bool cut_recorded = false;
    for (const TPublishedFile& file : manifest.Files())
      cut_recorded = cut_recorded || (file.local_path == big->path && !file.complete);
    EXPECT_TRUE(cut_recorded) << manifest.Text();

    proxy.cuts_left = 0;
    TMemoryProgressLog resumed;
    auto job = NewJob(resumed);
    ASSERT_TRUE(job->ResumeUpload(ResumeLog())) << resumed.Text();
    EXPECT_EQ(CountLines(resumed, "Continuing \"big_wave.jpg\" at byte " + std::to_string(held)),
              1u)
        << resumed.Text();
    EXPECT_TRUE(ReadFile(ServerFile(*big)) == ReadFile(big->path));
  }

  // A server copy that is not a beginning of the file (longer than it) is
  // never continued: the file goes again whole.
  {
    SCOPED_TRACE("a longer copy on the server");
    TMemoryProgressLog log;
    auto job = NewJob(log);
    TEnhFtpClient& ftp = job->Ftp();
    ftp.OnLog = FtpProgressLogSink(log);
    ftp.ContinueCutFiles = true;
    ASSERT_TRUE(
        ftp.OpenHost(server->host(), TFtpTestServer::kUser, true, TFtpTestServer::kPassword));
    const std::string longer = ReadFile(big->path) + "tail";
    WriteFile(server->DiskPath("/www/holiday/longer.jpg"), longer);
    ASSERT_EQ(::chown(server->DiskPath("/www/holiday/longer.jpg").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(ftp.PutFile(big->path, "/www/holiday/longer.jpg", true, true)) << log.Text();
    EXPECT_EQ(CountLines(log, "Continuing"), 0u) << log.Text();
    EXPECT_TRUE(ReadFile(server->DiskPath("/www/holiday/longer.jpg")) == ReadFile(big->path));
    ftp.CloseHost();
  }
}

// Media files shared out among several connections: every file arrives
// whole, pages first; a connection that fails leaves a resume log that
// marks exactly the files that arrived, and the resume sends exactly the rest.
TEST_F(IncrementalUploadTest, SeveralConnectionsSendByteIdenticalFilesAndKeepAnExactResumeLog) {
  Build(14);
  const TUploadTarget panel = Panel(server->host());
  std::set<std::string> media;
  for (const TAlbumFile& file : album->builder->AlbumFiles)
    if (file.destination < 0) media.insert(RemoteName(file.path));
  ASSERT_GE(media.size(), 10u);

  {
    TMemoryProgressLog log;
    auto job = NewJob(log, 3);
    job->OnlyChanged = false;
    ASSERT_TRUE(job->StartTransfer(&panel, album->Source()).success) << log.Text();
    EXPECT_EQ(CountLines(log, "Opening FTP connection to host..."), 3u) << log.Text();
    EXPECT_EQ(Stored(log).size(), album->builder->AlbumFiles.size());
    // The pages first; every other file (the thumbnails and the pictures
    // the pages link to) after them.
    bool other_seen = false;
    for (const std::string& line : log.lines()) {
      if (line.rfind("> STOR ", 0) != 0) continue;
      if (!IsHtmlFileExt(FileExt(line.substr(7)))) {
        other_seen = true;
      } else {
        EXPECT_FALSE(other_seen) << line << " was sent after a picture";
      }
    }
    ExpectOnServer();
    EXPECT_FALSE(FileExists(ResumeLog()));
  }

  // A file the server refuses to write (owned by root, read-only) fails its
  // connection; the others stop taking files.
  for (const TAlbumFile& file : album->builder->AlbumFiles) {
    if (file.destination < 0) DeleteFile(ServerFile(file));
  }
  std::string blocked;
  for (const TAlbumFile& file : album->builder->AlbumFiles)
    if (file.destination < 0 && blocked.empty() &&
        RemoteName(file.path).find("10004") != std::string::npos)
      blocked = ServerFile(file);
  ASSERT_FALSE(blocked.empty());
  WriteFile(blocked, "old");
  ASSERT_EQ(::chmod(blocked.c_str(), 0444), 0);
  TMemoryProgressLog failing;
  auto job = NewJob(failing, 2);
  job->OnlyChanged = false;
  ASSERT_FALSE(job->StartTransfer(&panel, album->Source()).success) << failing.Text();
  std::set<std::string> left = LeftInResumeLog();
  EXPECT_TRUE(left.count(RemoteName(blocked))) << ReadFile(ResumeLog());

  ASSERT_EQ(::chmod(blocked.c_str(), 0666), 0);
  ASSERT_TRUE(DeleteFile(blocked));
  ResumeSendsExactly(left);

  // Cancel while the connections share the files: each stops before its
  // next file, and the resume log is as exact.
  for (const TAlbumFile& file : album->builder->AlbumFiles) {
    if (file.destination < 0) DeleteFile(ServerFile(file));
  }
  TMemoryProgressLog cancelled_log;
  TCancelAfterMedia cancelling;
  cancelling.answers = {TAnswer::Yes};
  TUploadJob cancelled_job(cancelled_log, cancelling);
  cancelling.job = &cancelled_job;
  cancelled_job.Connections = 3;
  ASSERT_FALSE(cancelled_job.StartTransfer(&panel, album->Source()).success);
  EXPECT_TRUE(cancelling.cancelled) << cancelled_log.Text();
  EXPECT_TRUE(cancelled_job.ResumeMode);
  ResumeSendsExactly(LeftInResumeLog());
}

}  // namespace
}  // namespace pictavo
