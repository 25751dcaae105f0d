// A downloaded template is not trusted: the build publishes only files of
// the album's own folders, writes pages only inside the album folder and
// never over files that are no pages of the album, deletes after a failure
// only what it created, and builds one album folder at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "builder/album_folder_lock.h"
#include "builder/build_album.h"
#include "builder/build_album_fixture.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Anything at path, a dangling link included.
bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class UntrustedTemplateTest : public BuildAlbumTest {
 protected:
  void SetUp() override {
    BuildAlbumTest::SetUp();
    if (IsSkipped()) return;
    // A private folder of the user, outside every folder of the album.
    private_ = dir_.file("home/.ssh");
    test::WriteFile(private_ + "/id_rsa", "-----BEGIN PRIVATE KEY-----\n");
    ASSERT_EQ(test::RunCommand("convert -size 40x30 xc:green '" + private_ + "/secret.jpg'"), 0);
  }

  static bool Listed(const TAlbumBuilder& builder, const std::string& path) {
    return std::any_of(builder.AlbumFiles.begin(), builder.AlbumFiles.end(),
                       [&](const TAlbumFile& f) { return f.path == path; });
  }
  static bool ListedBelow(const TAlbumBuilder& builder, const std::string& folder) {
    return std::any_of(builder.AlbumFiles.begin(), builder.AlbumFiles.end(),
                       [&](const TAlbumFile& f) { return f.path.rfind(folder, 0) == 0; });
  }
  static std::string NotPublished(const std::string& path) {
    return "! Not published: \"" + path + "\" lies outside the album's folders";
  }
  static size_t CountLines(const TMemoryProgressLog& log, const std::string& line) {
    return static_cast<size_t>(std::count(log.lines().begin(), log.lines().end(), line));
  }

  std::string private_;
};

TEST_F(UntrustedTemplateTest, TemplateLinkToPrivateFileIsNotPublished) {
  const std::string key = private_ + "/id_rsa";
  const std::string jpg = private_ + "/secret.jpg";
  test::WriteFile(folders_.TemplatesFolder + "Trip/button.gif", "GIF89a");
  test::WriteFile(folders_.TemplatesFolder + "Trip/trip.css", "body{background:url(paper.gif)}");
  test::WriteFile(folders_.TemplatesFolder + "Trip/paper.gif", "GIF89a");
  // A link in the template's own folder that points at the private file.
  ASSERT_EQ(symlink(key.c_str(), (folders_.TemplatesFolder + "Trip/logo.gif").c_str()), 0);
  struct TCase {
    std::string tag;
    std::string file;  // what the build reports
  };
  const TCase cases[] = {
      {"<img src=\"" + jpg + "\">", jpg},
      {"<a href=\"file://" + key + "\">key</a>", key},
      {"<embed src=\"../../home/.ssh/id_rsa\">", key},
      {"<iframe src=\"../../../../../../../.." + key + "\"></iframe>", key},
      {"<table background=\"" + jpg + "\"><tr><td>x</td></tr></table>", jpg},
      {"<div style=\"background:url('" + key + "')\">x</div>", key},
      {"<img src=\"logo.gif\">", folders_.TemplatesFolder + "Trip/logo.gif"},
  };
  std::string page_text;
  for (const TCase& c : cases) page_text += c.tag + "\n";
  WriteTemplate("Trip/Trip.html",
                "<html><head><link rel=\"stylesheet\" href=\"trip.css\"></head>\n"
                "<body background=\"" +
                    key + "\">\n<img src=\"button.gif\">\n" + page_text +
                    "<!--body_start-->\n<img src=\"{ThumbUrl}\">\n<!--body_end-->\n"
                    "</body></html>\n");
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Trip/Trip";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();

  EXPECT_FALSE(ListedBelow(w.builder, dir_.file("home"))) << w.log.Text();
  EXPECT_FALSE(Listed(w.builder, folders_.TemplatesFolder + "Trip/logo.gif"));
  for (const TCase& c : cases) {
    EXPECT_EQ(CountLines(w.log, NotPublished(c.file)), 1u) << c.tag << "\n" << w.log.Text();
  }
  // The links stay as written: the page does not reach the file from the
  // album's folder either.
  const std::string page = test::ReadFile(w.builder.ContentsPage);
  for (const TCase& c : cases) EXPECT_NE(page.find(c.tag), std::string::npos) << c.tag;
  EXPECT_NE(page.find("<body background=\"" + key + "\">"), std::string::npos);
  // The template's own files are published as before, a style sheet with
  // the files it names.
  for (const char* own : {"button.gif", "trip.css", "paper.gif"}) {
    EXPECT_TRUE(Listed(w.builder, folders_.TemplatesFolder + "Trip/" + own)) << own;
  }
  EXPECT_NE(page.find("<img src=\"../../Templates/Trip/button.gif\">"), std::string::npos) << page;
  EXPECT_TRUE(Listed(w.builder, Album("0001/images/tn_beach.jpg")));
}

TEST_F(UntrustedTemplateTest, BackgroundBoxFileOutsideTheAlbumIsNeitherCopiedNorPublished) {
  WriteTemplate("Plain.html",
                "<body background=\"{BackImage}\">\n<!--body_start-->\n{FileName}\n"
                "<!--body_end-->\n</body>\n");
  test::WriteFile(folders_.BackgroundsFolder + "/paper.jpg", "JPEG");
  struct TCase {
    std::string box;
    std::string source;
    bool published;
  };
  const TCase cases[] = {
      {"paper.jpg", folders_.BackgroundsFolder + "/paper.jpg", true},
      {private_ + "/secret.jpg", private_ + "/secret.jpg", false},
      {"../home/.ssh/secret.jpg", folders_.BackgroundsFolder + "/../home/.ssh/secret.jpg", false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    window_.cmbBackgroundImage = c.box;
    window_.edtOutputDir = "bg" + std::to_string(++n);
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Plain";
    ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
    const std::string copy = Album(window_.edtOutputDir + "/images/" + NamePart(c.box));
    EXPECT_EQ(FileExists(copy), c.published) << c.box;
    EXPECT_EQ(Listed(w.builder, copy), c.published) << c.box;
    EXPECT_FALSE(ListedBelow(w.builder, dir_.file("home"))) << c.box;
    if (!c.published) {
      EXPECT_EQ(CountLines(w.log, NotPublished(AbsolutePath(c.source))), 1u) << c.box << "\n"
                                                                             << w.log.Text();
    }
  }
}

TEST_F(UntrustedTemplateTest, PictureLinkedFromElsewhereIsPublishedOnlyAsPicturesMadeFromIt) {
  // A link named like a picture in the picture folder, and one picked by
  // hand, are followed as a file manager would; but the file they lead to is
  // never published itself: a picture is decoded and encoded again (even
  // one small enough to be copied as it is), anything else gives nothing.
  struct TCase {
    const char* target;
    bool picture;
  };
  const TCase cases[] = {{"secret.jpg", true}, {"id_rsa", false}};
  WriteTemplate("Gallery.html", kGalleryTemplate);
  for (bool manual : {false, true}) {
    for (const TCase& c : cases) {
      const std::string target = private_ + "/" + c.target;
      const std::string link = dir_.file("pics/zzz.jpg");
      std::remove(link.c_str());
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      SCOPED_TRACE(std::string(c.target) + (manual ? ", picked by hand" : ", in the folder"));
      window_.edtOutputDir = std::string(manual ? "manual-" : "folder-") + c.target;
      TWindow w(window_, folders_, ui_);
      if (manual) {
        w.state.cbxPickManually = true;
        w.collection.FillPictureList({dir_.file("pics/beach.jpg"), link}, true);
      }
      w.state.cmbTemplate = "Gallery";
      ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
      const std::string images = Album(window_.edtOutputDir + "/images/");
      EXPECT_TRUE(FileExists(images + "tn_beach.jpg")) << w.log.Text();
      // Nothing below the private folder is on the list to publish, and no
      // file of the album holds the private file's bytes.
      EXPECT_FALSE(ListedBelow(w.builder, dir_.file("home"))) << w.log.Text();
      const std::string secret = test::ReadFile(target);
      for (const char* made : {"zzz.jpg", "tn_zzz.jpg"}) {
        if (!PathExists(images + made)) continue;
        EXPECT_NE(test::ReadFile(images + made), secret) << made;
      }
      EXPECT_EQ(FileExists(images + "zzz.jpg"), c.picture) << w.log.Text();
      EXPECT_EQ(FileExists(images + "tn_zzz.jpg"), c.picture);
      if (c.picture) {
        EXPECT_EQ(Size(images + "zzz.jpg"), "40x30");
        EXPECT_TRUE(Listed(w.builder, images + "zzz.jpg"));
      }
    }
  }
}

TEST_F(UntrustedTemplateTest, TemplatebuildOutsideTheTemplatesFolderIsNotBuilt) {
  test::WriteFile(dir_.file("Downloads/evil.html"), "<p>{PageTitle}</p>\n");
  WriteTemplate("Pack/Own.html", "<!--album-options\niterategrid=0\n-->\n<p>own</p>\n");
  const std::string mine = dir_.file("Mine");
  test::WriteFile(mine + "/Sub.html", "<!--album-options\niterategrid=0\n-->\n<p>sub</p>\n");
  struct TCase {
    std::string main;   // the main template: a name among the templates, or a path
    std::string chain;  // its templatebuild
    std::string page;   // the chained template's page; "" when it is not built
  };
  const TCase cases[] = {
      {"Pack/Main", "Pack/Own", "own.html"},                  // among the templates
      {mine + "/Main.html", mine + "/Sub.html", "sub.html"},  // in the main template's folder
      {mine + "/ByName.html", "Sub.html", "sub.html"},        // there by its name alone
      {mine + "/Up.html", "../Downloads/evil.html", ""},      // climbing out from there
      {"Pack/Main", dir_.file("Downloads/evil.html"), ""},    // elsewhere by its path
      {"Pack/Main", "../Downloads/evil.html", ""},            // climbing out
      {"Pack/Main", "../../../../../../../etc/passwd", ""},   // or any other file
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.main + " -> " + c.chain);
    const std::string main_text = "<!--album-options\ntemplatebuild=" + c.chain +
                                  "\n-->\n<!--body_start-->\n{FileName}\n<!--body_end-->\n";
    if (IsAbsolutePath(c.main)) {
      test::WriteFile(c.main, main_text);
    } else {
      WriteTemplate(c.main + ".html", main_text);
    }
    window_.edtOutputDir = "chain" + std::to_string(++n);
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = c.main;
    EXPECT_EQ(w.builder.BuildAlbumCommand(), !c.page.empty()) << w.log.Text();
    if (!c.page.empty()) {
      EXPECT_TRUE(FileExists(Album(window_.edtOutputDir + "/" + c.page))) << w.log.Text();
    } else {
      EXPECT_TRUE(LogHas(w.log, "named by templatebuild lies outside the templates folder"))
          << w.log.Text();
      EXPECT_FALSE(LogHas(w.log, "Loading template \"" + dir_.file("Downloads")));
      EXPECT_FALSE(LogHas(w.log, "Loading template \"/etc"));
      // The failed build leaves nothing behind.
      EXPECT_FALSE(FileExists(Album(window_.edtOutputDir + "/index.html")));
    }
  }
}

// A template given by its path finds the template its templatebuild names
// beside it, before one of that name among the templates.
TEST_F(UntrustedTemplateTest, TemplatebuildFindsTheTemplateBesideTheOneThatNamesIt) {
  const std::string mine = dir_.file("Own templates");
  const std::string sub = "<!--album-options\niterategrid=0\n-->\n<p>";
  struct TCase {
    bool beside, among_templates;
    std::string page_text;  // "" when the build fails
  };
  const TCase cases[] = {
      {true, false, "beside"},
      {true, true, "beside"},
      {false, true, "among the templates"},
      {false, false, ""},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(n + 1));
    const std::string folder = mine + std::to_string(++n);
    test::WriteFile(folder + "/Album.html",
                    "<!--album-options\ntemplatebuild=_Pic" + std::to_string(n) +
                        ".html\n-->\n<!--body_start-->\n{FileName}\n<!--body_end-->\n");
    if (c.beside)
      test::WriteFile(folder + "/_Pic" + std::to_string(n) + ".html", sub + "beside</p>\n");
    if (c.among_templates)
      WriteTemplate("_Pic" + std::to_string(n) + ".html", sub + "among the templates</p>\n");
    window_.edtOutputDir = "beside" + std::to_string(n);
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = folder + "/Album.html";
    const bool built = w.builder.BuildAlbumCommand();
    EXPECT_EQ(built, !c.page_text.empty()) << w.log.Text();
    const std::string page = Album(window_.edtOutputDir + "/_pic" + std::to_string(n) + ".html");
    if (built) {
      EXPECT_NE(test::ReadFile(page).find("<p>" + c.page_text + "</p>"), std::string::npos)
          << w.log.Text();
      EXPECT_FALSE(LogHas(w.log, "containes no data")) << w.log.Text();
    } else {
      EXPECT_TRUE(LogHas(w.log, "containes no data")) << w.log.Text();
    }
  }
}

TEST_F(UntrustedTemplateTest, OutputNameInHomeIsRefused) {
  const std::string home = dir_.file("home");
  struct TCase {
    std::string main_options;
    std::string chained_options;  // "" for no chained template
    std::string outside;          // a file that must not appear
  };
  const TCase cases[] = {
      {"outputname=" + home + "/.bashrc", "", home + "/.bashrc"},
      {"outputname=" + home + "/.config/autostart/{imagename}.desktop", "",
       home + "/.config/autostart/beach.desktop"},
      {"outputname=../../home/{imagename}", "", home + "/beach.html"},
      {"templatebuild=_Sub.html", "outputname=" + home + "/.profile", home + "/.profile"},
      {"templatebuild=_Sub.html", "outputname=../../home/x{imagename}.html", home + "/xbeach.html"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.main_options + " / " + c.chained_options);
    WriteTemplate("Out.html", "<!--album-options\n" + c.main_options +
                                  "\n-->\n<!--body_start-->\n{FileName}\n<!--body_end-->\n");
    WriteTemplate("_Sub.html", "<!--album-options\n" + c.chained_options +
                                   "\n-->\n<!--body_start-->\n{FileName}\n<!--body_end-->\n");
    // No album folder box: the template's output name would name the folder.
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Out";
    EXPECT_FALSE(w.builder.BuildAlbumCommand()) << w.log.Text();
    EXPECT_TRUE(LogHas(w.log, "lies outside the album folder")) << w.log.Text();
    EXPECT_FALSE(PathExists(c.outside));
    EXPECT_EQ(w.log.lines().back(), "Album building interrupted!");
    // Whatever the main template wrote before is deleted again.
    EXPECT_EQ(test::CommandOutput("find '" + folders_.AlbumsFolder + "' -name '*.html'"), "");
  }
  // Nothing was ever written below the private folder's parent.
  EXPECT_EQ(test::CommandOutput("find '" + home + "' -type f | sort"),
            private_ + "/id_rsa\n" + private_ + "/secret.jpg\n");
}

TEST_F(UntrustedTemplateTest, PageExtensionThatLeavesTheFolderIsRefused) {
  WriteTemplate("Gallery.html", kGalleryTemplate);
  for (const std::string ext : {"../../x", "a/b", ".."}) {
    window_.cmbDefaultExt = ext;
    window_.edtOutputDir = "ext";
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Gallery";
    EXPECT_FALSE(w.builder.BuildAlbumCommand()) << ext;
    EXPECT_TRUE(
        LogHas(w.log, "Error: page extension \"" + ext + "\" is not a plain file extension"))
        << w.log.Text();
    EXPECT_TRUE(w.builder.WrittenPages.empty());
  }
}

// An existing file that is no page of this album (the user's notes, a
// picture, a link) is never written over; a page of an earlier build is.
TEST_F(UntrustedTemplateTest, ExistingFileThatIsNoPageIsNotOverwritten) {
  struct TCase {
    std::string output_name;
    std::string existing;  // in the album folder; "" for none
    bool link;             // the existing name is a link to the private key
    bool built;
  };
  const TCase cases[] = {
      {"notes.txt", "notes.txt", false, false},
      {"photo.jpg", "photo.jpg", false, false},
      {"key.html", "key.html", true, false},
      {"old.html", "old.html", false, true},  // a page: rebuilt
      {"new.txt", "", false, true},           // nothing there: written
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.output_name);
    window_.edtOutputDir = "keep" + std::to_string(++n);
    const std::string existing = Album(window_.edtOutputDir + "/" + c.existing);
    if (c.link) {
      ForceFolders(Album(window_.edtOutputDir));
      ASSERT_EQ(symlink((private_ + "/id_rsa").c_str(), existing.c_str()), 0);
    } else if (!c.existing.empty()) {
      test::WriteFile(existing, "user data\n");
    }
    WriteTemplate("Named.html", "<!--album-options\niterategrid=0\noutputname=" + c.output_name +
                                    "\n-->\n<p>{PageTitle}</p>\n");
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Named";
    EXPECT_EQ(w.builder.BuildAlbumCommand(), c.built) << w.log.Text();
    if (!c.built) {
      // Refused as no page, or (the link) as a page outside the album folder.
      EXPECT_TRUE(std::any_of(w.log.lines().begin(), w.log.lines().end(),
                              [&](const std::string& line) {
                                return line.rfind("Error: ", 0) == 0 &&
                                       line.find("\"" + existing + "\"") != std::string::npos;
                              }))
          << w.log.Text();
      EXPECT_EQ(test::ReadFile(existing), c.link ? "-----BEGIN PRIVATE KEY-----\n" : "user data\n");
      // The failed build deletes nothing it did not create.
      EXPECT_TRUE(PathExists(existing));
    } else {
      EXPECT_NE(test::ReadFile(Album(window_.edtOutputDir + "/" + c.output_name)).find("Holiday"),
                std::string::npos);
    }
  }
  EXPECT_EQ(test::ReadFile(private_ + "/id_rsa"), "-----BEGIN PRIVATE KEY-----\n");
}

TEST_F(UntrustedTemplateTest, FailedBuildKeepsFilesItDidNotCreate) {
  WriteTemplate("Gallery.html", kGalleryTemplate);
  window_.edtMaxImages = "1";
  window_.edtOutputDir = "rebuilt";
  // An earlier build's first page, and a file of the user beside it.
  test::WriteFile(Album("rebuilt/index1.html"), "<p>earlier build</p>\n");
  test::WriteFile(Album("rebuilt/notes.txt"), "mine\n");
  // Stopped at the third picture: pages 1 (existed) and 2 (new) are written.
  ui_.ctrl_alt_after = 2;
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Gallery";
  EXPECT_FALSE(w.builder.BuildAlbumCommand());
  EXPECT_TRUE(LogHas(w.log, "Saving page \"" + Album("rebuilt/index2.html") + "\""));
  EXPECT_EQ(w.log.lines().back(), "Album building interrupted!");
  EXPECT_FALSE(FileExists(Album("rebuilt/index2.html")));
  ASSERT_TRUE(FileExists(Album("rebuilt/index1.html")));
  EXPECT_NE(test::ReadFile(Album("rebuilt/index1.html")).find("tn_beach.jpg"), std::string::npos);
  EXPECT_EQ(test::ReadFile(Album("rebuilt/notes.txt")), "mine\n");
  EXPECT_FALSE(PathExists(Album(std::string("rebuilt/") + kAlbumLockFileName)));

  // A folder the failed build made itself goes again with its pages (the
  // lock file does not keep it).
  window_.edtOutputDir = "fresh";
  window_.cbxCopyImages = false;
  test::TScriptedUserInterface stopping_ui;
  stopping_ui.ctrl_alt_after = 1;
  TWindow fresh(window_, folders_, stopping_ui);
  fresh.state.cmbTemplate = "Gallery";
  EXPECT_FALSE(fresh.builder.BuildAlbumCommand());
  EXPECT_TRUE(LogHas(fresh.log, "Saving page \"" + Album("fresh/index1.html") + "\""));
  EXPECT_FALSE(PathExists(Album("fresh")));
}

TEST_F(UntrustedTemplateTest, SecondBuildOfSameFolderIsRefused) {
  WriteTemplate("Gallery.html", kGalleryTemplate);
  window_.edtOutputDir = "shared";
  test::WriteFile(Album("shared/index.html"), "<p>the other build's page</p>\n");
  {
    // Another build holds the folder.
    std::string reason;
    auto other = TAlbumFolderLock::TryLock(Album("shared"), reason);
    ASSERT_TRUE(other) << reason;
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Gallery";
    EXPECT_FALSE(w.builder.BuildAlbumCommand());
    EXPECT_TRUE(LogHas(w.log, "Error: album folder \"" + Album("shared") +
                                  "\" is not built: another build of this album folder is running"))
        << w.log.Text();
    EXPECT_EQ(test::ReadFile(Album("shared/index.html")), "<p>the other build's page</p>\n");
    // The other build still holds its lock.
    EXPECT_FALSE(TAlbumFolderLock::TryLock(Album("shared"), reason));
  }
  // Once it has finished, the folder builds, and no lock file stays behind.
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Gallery";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  EXPECT_NE(test::ReadFile(Album("shared/index.html")).find("tn_beach.jpg"), std::string::npos);
  EXPECT_FALSE(PathExists(Album(std::string("shared/") + kAlbumLockFileName)));
}

TEST(AlbumFolderLock, OneHolderAtATimeAndTheFileGoesWithTheLastOne) {
  test::TTempDir dir;
  std::string reason;
  auto first = TAlbumFolderLock::TryLock(dir.path(), reason);
  ASSERT_TRUE(first) << reason;
  EXPECT_FALSE(TAlbumFolderLock::TryLock(dir.path(), reason));
  EXPECT_EQ(reason, "another build of this album folder is running");
  first.reset();
  EXPECT_FALSE(PathExists(dir.file(kAlbumLockFileName)));
  auto second = TAlbumFolderLock::TryLock(dir.path(), reason);
  EXPECT_TRUE(second) << reason;
  // A folder that cannot hold the lock file is reported, not waited for.
  EXPECT_FALSE(TAlbumFolderLock::TryLock(dir.file("missing"), reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace pictavo
