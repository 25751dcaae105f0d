// What a build writes and lists: pages in the character set they declare,
// each template of a chain with pages of its own names, pictures made as with
// copying off when the image folder cannot be used, and the files that style
// sheets and modern HTML attributes name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "builder/build_album_fixture.h"
#include "builder/page_encoding.h"
#include "platform/file_system.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

TEST(EncodePageText, WritesTheSetAndReferencesWhatItCannotHold) {
  struct TCase {
    std::string charset;
    std::string utf8;
    std::string bytes;
  };
  const TCase cases[] = {
      {"", "Z\u00fcrich \u20ac", "Z\u00fcrich \u20ac"},
      {"UTF-8", "\u65e5\u672c", "\u65e5\u672c"},
      {"ISO-8859-1", "Z\u00fcrich \u2013 \u20ac5", "Z\xfcrich &#8211; &#8364;5"},
      {"ISO-8859-15", "\u20ac \u00bd", "\xa4 &#189;"},
      {"ISO-8859-7", "\u03b1\u03b2 \u00fc", "\xe1\xe2 &#252;"},
      {"SHIFT_JIS", "\u65e5 \u00e9", "\x93\xfa &#233;"},
      {"EUC-JP", "\u65e5", "\xc6\xfc"},
      // Bytes that are no UTF-8 (a file name from another system) are not
      // dropped either.
      {"ISO-8859-1",
       std::string("a\xff"
                   "b"),
       "a&#65533;b"},
      // A text that ends inside a character.
      {"ISO-8859-1", std::string("x\xc3"), "x&#65533;"},
      // A set the system does not know: the text as it is.
      {"NO-SUCH-SET", "\u00fc", "\u00fc"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EncodePageText(c.utf8, c.charset), c.bytes) << c.charset << " " << c.utf8;
  }
  EXPECT_TRUE(CanEncodePages("ISO-8859-2"));
  EXPECT_TRUE(CanEncodePages(""));
  EXPECT_FALSE(CanEncodePages("NO-SUCH-SET"));
  // Longer than one conversion buffer, with references all along.
  std::string long_text, expected;
  for (int i = 0; i < 3000; ++i) {
    long_text += "\u00e9\u20ac";
    expected += "\xe9&#8364;";
  }
  EXPECT_EQ(EncodePageText(long_text, "ISO-8859-1"), expected);
}

class PageOutputTest : public BuildAlbumTest {
 protected:
  static bool Listed(const TAlbumBuilder& builder, const std::string& path) {
    return std::any_of(builder.AlbumFiles.begin(), builder.AlbumFiles.end(),
                       [&](const TAlbumFile& f) { return f.path == path; });
  }
};

TEST_F(PageOutputTest, PagesAreWrittenInTheCharacterSetTheyDeclare) {
  WriteTemplate("Charset.html",
                "<!--album-options\niterategrid=0\n-->\n"
                "<meta charset=\"{USEBEST:{CharSet};utf-8}\">\n"
                "<p>Gr\u00fc\u00dfe \u2013 {PageTitle}</p>\n");
  window_.edtPageTitle = "Z\u00fcrich \u20ac";
  window_.cbxUseEntities = false;
  struct TCase {
    std::string box;
    std::string page;  // the bytes of the page's two lines
  };
  const TCase cases[] = {
      {"[Omit]",
       "<meta charset=\"utf-8\">\r\n<p>Gr\u00fc\u00dfe \u2013 Z\u00fcrich \u20ac</p>\r\n"},
      {"Default encoding",
       "<meta charset=\"UTF-8\">\r\n<p>Gr\u00fc\u00dfe \u2013 Z\u00fcrich \u20ac</p>\r\n"},
      {"Latin 1 (Western/West European)",
       "<meta charset=\"ISO-8859-1\">\r\n<p>Gr\xfc\xdf"
       "e &#8211; Z\xfcrich &#8364;</p>\r\n"},
      {"Latin 9 (\"Euro\")",
       "<meta charset=\"ISO-8859-15\">\r\n<p>Gr\xfc\xdf"
       "e &#8211; Z\xfcrich \xa4</p>\r\n"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    window_.cmbCharSet = c.box;
    window_.edtOutputDir = "charset" + std::to_string(++n);
    TWindow w(window_, folders_, ui_);
    w.state.cmbTemplate = "Charset";
    ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
    EXPECT_EQ(test::ReadFile(w.builder.ContentsPage), c.page) << c.box;
  }
  // A typed set the system does not know: UTF-8, and the log says so.
  window_.cmbCharSet = "x-unknown-set";
  window_.edtOutputDir = "charset-unknown";
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Charset";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  EXPECT_TRUE(LogHas(w.log, "! Character set \"x-unknown-set\" is not known on this system"));
  EXPECT_NE(test::ReadFile(w.builder.ContentsPage).find("Z\u00fcrich \u20ac"), std::string::npos);
}

// The main template names its pages after the pictures; the template it
// chains iterates with pages of its own and links to the picture pages.
TEST_F(PageOutputTest, ChainedTemplateDoesNotWriteOverThePicturePagesOfAnother) {
  WriteTemplate("Pictures.html",
                "<!--album-options\noutputname={imagename}\ntemplatebuild=_Index.html\n-->\n"
                "<!--body_start-->\n<p>picture page of {FileName}</p>\n<!--body_end-->\n");
  WriteTemplate("_Index.html",
                "<!--album-options\npicsperpage=2\noutputname=overview\n-->\n"
                "<!--body_start-->\n<a href=\"{ImageHtmlName}\">{FileName}</a>\n"
                "<!--body_end-->\n");
  window_.edtOutputDir = "chain";
  window_.cbxNumberFirstPage = false;
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Pictures";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  for (const char* name : {"beach", "dunes", "sunset"}) {
    EXPECT_EQ(test::ReadFile(Album(std::string("chain/") + name + ".html")),
              std::string("<p>picture page of ") + name + ".jpg</p>\r\n\r\n")
        << name;
  }
  const std::string overview = test::ReadFile(Album("chain/overview.html"));
  EXPECT_NE(overview.find("<a href=\"beach.html\">beach.jpg</a>"), std::string::npos) << overview;
  EXPECT_NE(overview.find("<a href=\"dunes.html\">dunes.jpg</a>"), std::string::npos) << overview;
  EXPECT_NE(test::ReadFile(Album("chain/overview2.html")).find("<a href=\"sunset.html\">sunset"),
            std::string::npos);
  EXPECT_EQ(w.builder.WrittenPages.size(), 5u);
}

TEST_F(PageOutputTest, UnusableImageFolderFallsBackAsWithCopyingOff) {
  WriteTemplate("Gallery.html", kGalleryTemplate);
  // The image folder would have to be made below a plain file.
  test::WriteFile(dir_.file("plain-file"), "x");
  window_.edtImageFolder = dir_.file("plain-file") + "/images";
  window_.edtOutputDir = "fallback";
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Gallery";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  EXPECT_TRUE(LogHas(w.log, "! Image folder \"" + dir_.file("plain-file") +
                                "/images\" cannot be created or written to"))
      << w.log.Text();
  // The pictures are still processed: thumbnails beside the pictures, as
  // the build makes them with copying off.
  EXPECT_TRUE(FileExists(dir_.file("pics/tn_beach.jpg")));
  const std::string page = test::ReadFile(w.builder.ContentsPage);
  EXPECT_NE(page.find("tn_beach.jpg"), std::string::npos) << page;
  EXPECT_NE(page.find("width=\"100\""), std::string::npos) << page;
  EXPECT_TRUE(Listed(w.builder, dir_.file("pics/tn_beach.jpg")));
}

TEST_F(PageOutputTest, StyleSheetsAndModernAttributesBringTheirFiles) {
  const std::string t = folders_.TemplatesFolder + "Modern/";
  for (const char* file : {"paper.jpg", "dots.png", "bg.png", "favicon.ico", "poster.jpg",
                           "clip.mp4", "wide.jpg", "narrow.jpg", "cell.gif", "app.js"}) {
    test::WriteFile(t + file, "data");
  }
  test::WriteFile(t + "site.css", "@import \"more.css\";\nbody{background:url('paper.jpg')}\n");
  test::WriteFile(t + "more.css", "li{list-style:url(dots.png)}\nb{background:url(/etc/passwd)}\n");
  WriteTemplate("Modern/Modern.html",
                "<html><head>\n<link rel=\"stylesheet\" href=\"site.css\">\n"
                "<link rel=\"icon\" href=\"favicon.ico\">\n<script src=\"app.js\"></script>\n"
                "<style>\nhtml{background:url(bg.png)}\nbody{background:url(\"{BackImage}\")}\n"
                "</style></head>\n<body>\n"
                "<video poster=\"poster.jpg\" controls><source src=\"clip.mp4\"></video>\n"
                "<picture><source srcset=\"wide.jpg 2x, narrow.jpg 1x\"></picture>\n"
                "<div style=\"background:url(cell.gif)\">x</div>\n"
                "<!--body_start-->\n<img src=\"{ThumbUrl}\">\n<!--body_end-->\n</body></html>\n");
  test::WriteFile(folders_.BackgroundsFolder + "/linen.jpg", "JPEG");
  window_.cmbBackgroundImage = "linen.jpg";
  TWindow w(window_, folders_, ui_);
  w.state.cmbTemplate = "Modern/Modern";
  ASSERT_TRUE(w.builder.BuildAlbumCommand()) << w.log.Text();
  for (const char* file :
       {"site.css", "more.css", "paper.jpg", "dots.png", "bg.png", "favicon.ico", "poster.jpg",
        "clip.mp4", "wide.jpg", "narrow.jpg", "cell.gif", "app.js"}) {
    EXPECT_TRUE(Listed(w.builder, t + file)) << file;
  }
  // The background of the page details, named by a style block.
  EXPECT_TRUE(Listed(w.builder, Album("0001/images/linen.jpg")));
  // Links in the page point at the template's files from the album folder.
  const std::string page = test::ReadFile(w.builder.ContentsPage);
  EXPECT_NE(page.find("srcset=\"../../Templates/Modern/wide.jpg 2x, "
                      "../../Templates/Modern/narrow.jpg 1x\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("html{background:url(../../Templates/Modern/bg.png)}"), std::string::npos);
  // A style sheet's link outside the album's folders is not published.
  EXPECT_FALSE(Listed(w.builder, "/etc/passwd"));
  EXPECT_TRUE(LogHas(w.log, "! Not published: \"/etc/passwd\" lies outside the album's folders"));
}

}  // namespace
}  // namespace pictavo
