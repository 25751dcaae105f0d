/*
 * Tests converting between local paths and URLs, recognizing web file types, reading page titles,
 * and scanning HTML and CSS for links. ScanHtmlLinks finds link attributes through a table of tags
 * and attributes. It then either rewrites local links according to THtmlLinkInfo (relative,
 * absolute "file:" URLs, album or media folders, lower case, publish form), or in collect mode
 * leaves the text as it is. In both modes it adds each local file to TReferencedFiles. RewriteInfo
 * supplies the common settings and Listed turns the collected files into comparable pairs. Hooks
 * on THtmlLinkInfo decide which files may be listed and report the rest.
 */
#include "template/html_links.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "support/test_support.h"
#include "template/url_path.h"
#include "template/web_file_type.h"

namespace pictavo {
namespace {

using test::TTempDir;
using test::WriteFile;

// ---------------------------------------------------------------------------
// URLs and paths

TEST(PathToUrl, EscapesOnUtf8BytesAndMakesAbsolutePathsFileUrls) {
  struct TCase {
    std::string path;
    std::string url;
  };
  const TCase cases[] = {
      {"/My Pictures/a.jpg", "file:///My%20Pictures/a.jpg"},
      {"images/my photo.jpg", "images/my%20photo.jpg"},
      {"a.jpg", "a.jpg"},
      {"", ""},
      {"../Templates/bg.gif", "../Templates/bg.gif"},
      {"#1 100%.jpg", "%231%20100%25.jpg"},
      {"\"&';<=>?@[]^`{|}", "%22%26%27%3B%3C%3D%3E%3F%40%5B%5D%5E%60%7B%7C%7D"},
      // Kept: characters outside the escape set.
      {"x/a-b_c.d~e!f$g(h)i*j+k,l:m", "x/a-b_c.d~e!f$g(h)i*j+k,l:m"},
      // Each byte of a non-ASCII character, upper-case hexadecimal digits.
      {"/Fotos/Ålesund é.jpg", "file:///Fotos/%C3%85lesund%20%C3%A9.jpg"},
      // A backslash is part of a Linux name, not a separator.
      {"a\\b.jpg", "a%5Cb.jpg"},
      {std::string("tab\there\x7F"), "tab%09here%7F"},
      // A colon in the first name of a relative path would read as a scheme.
      {"12:30 photo.jpg", "12%3A30%20photo.jpg"},
      {"http://x", "http%3A//x"},
      {"a/b:c.jpg", "a/b:c.jpg"},
      {"/x:y.jpg", "file:///x:y.jpg"},
  };
  // The path is streamed on failure, so the failing case is visible.
  for (const TCase& c : cases) EXPECT_EQ(PathToUrl(c.path), c.url) << c.path;
}

TEST(UrlToPath, RemovesSchemeAndHostAndDecodesEscapesOnce) {
  struct TCase {
    std::string url;
    std::string path;
  };
  const TCase cases[] = {
      {"file:///My%20Pictures/a.jpg", "/My Pictures/a.jpg"},
      {"FILE:///x/y.gif", "/x/y.gif"},
      {"file://localhost/x/y.gif", "/x/y.gif"},
      {"images/my%20photo.jpg", "images/my photo.jpg"},
      {"https://example.com/a/b.jpg", "/a/b.jpg"},
      {"https://example.com", ""},
      {"svn+ssh://host/repo/a.txt", "/repo/a.txt"},
      // "://" after something that is no scheme name is part of the path.
      {"x/a://b", "x/a://b"},
      {"1a://b", "1a://b"},
      {"%C3%85lesund.jpg", "Ålesund.jpg"},
      {"%c3%a9.jpg", "é.jpg"},
      // One level of decoding only.
      {"%2541", "%41"},
      // Percent signs without two hexadecimal digits stay.
      {"100%", "100%"},
      {"a%2", "a%2"},
      {"a%zz%4", "a%zz%4"},
      {"%", "%"},
  };
  for (const TCase& c : cases) EXPECT_EQ(UrlToPath(c.url), c.path) << c.url;
}

TEST(UrlToPath, RoundTripsEveryPathThroughPathToUrl) {
  const std::string paths[] = {
      "/home/ann/My Pictures/#1 100% sure?.jpg",
      "relative/ü ñ/x & y;z.png",
      "/a\\b/c=d@e[f]g{h}i|j^k`l'm\"n<o>p",
      "%41%zz",
      std::string("/ctrl\x01\x1F"
                  "end"),
      "/日本/写真.jpg",
      "12:30/a://b.jpg",
      "file://x",
      "localhost/x",
  };
  for (const std::string& path : paths) {
    const std::string url = PathToUrl(path);
    const size_t rest = url.rfind("file://", 0) == 0 ? 7 : 0;
    EXPECT_EQ(url.find_first_of(" #?\"<>\\", rest), std::string::npos) << url;
    // Decoding once must return exactly the original bytes.
    EXPECT_EQ(UrlToPath(url), path) << url;
  }
}

// ---------------------------------------------------------------------------
// File types

TEST(WebFileTypes, HtmlExtensionsAndTextTypes) {
  // Only the whole extension matches, in any case; "php5" or a list like "htm;html" does not.
  EXPECT_TRUE(IsHtmlFileExt("PHP"));
  EXPECT_TRUE(IsHtmlFileExt("html"));
  EXPECT_TRUE(IsHtmlFileExt("Shtml"));
  EXPECT_FALSE(IsHtmlFileExt("php5"));
  EXPECT_FALSE(IsHtmlFileExt("htm;html"));
  EXPECT_FALSE(IsHtmlFileExt(""));
  // IsWebFileType has its own list: "PHP" is an HTML extension but not a web file type here, and
  // "XHTML" and "TXT2" are not on the list.
  for (const char* ext :
       {"ASP",   "CGI",   "CSS",  "DHTML", "HTA",  "HTT", "INI", "JS",   "LOG",   "PL",
        "PHTML", "SHTML", "SGML", "TXT",   "VRML", "XML", "HTM", "HTML", "HTMLX", "html"}) {
    EXPECT_TRUE(IsWebFileType(ext)) << ext;
  }
  for (const char* ext : {"JPG", "PHP", "HT", "", "TXT2", "XHTML"}) {
    EXPECT_FALSE(IsWebFileType(ext)) << ext;
  }
}

TEST(WebFileTypes, HtmlTitleFromTheFileHead) {
  // Tag names match in any case. An unclosed title, a title after 5000 leading blanks and a
  // missing file all give "".
  TTempDir dir;
  WriteFile(dir.file("a.html"), "<html><HEAD><Title>Summer 2025</TITLE></head>");
  WriteFile(dir.file("open.html"), "<title>never closed");
  WriteFile(dir.file("late.html"), std::string(5000, ' ') + "<title>late</title>");
  EXPECT_EQ(GetHtmlTitle(dir.file("a.html")), "Summer 2025");
  EXPECT_EQ(GetHtmlTitle(dir.file("open.html")), "");
  EXPECT_EQ(GetHtmlTitle(dir.file("late.html")), "");
  EXPECT_EQ(GetHtmlTitle(dir.file("missing.html")), "");
}

// ---------------------------------------------------------------------------
// Scanning

const std::string kTemplates = "/srv/pictavo/Templates";
const std::string kAlbum = "/srv/pictavo/Albums/Trip";

// The build's rewrite settings: relative paths into the album folder.
THtmlLinkInfo RewriteInfo(TReferencedFiles* files = nullptr) {
  // The template folder lies two levels beside the album, so a template-relative "f.dat" becomes
  // "../../Templates/f.dat" from the album. Both folders end in "/".
  THtmlLinkInfo info;
  info.relative = true;
  info.keep_folders = true;
  info.template_folder = kTemplates + "/";
  info.album_folder = kAlbum + "/";
  // The default is null, and then nothing is collected.
  info.referenced_files = files;
  return info;
}

std::vector<std::pair<std::string, bool>> Listed(const TReferencedFiles& files) {
  std::vector<std::pair<std::string, bool>> out;
  // Listed keeps the order of Items, so tests can check the order in which files were found.
  for (const TReferencedFile& f : files.Items()) out.emplace_back(f.path, f.media);
  return out;
}

TEST(ScanHtmlLinks, EveryTagAndAttributeOfTheLinkTable) {
  struct TCase {
    std::string tag;
    std::string attribute;
    bool media;
  };
  // The media flag records whether the found file is listed as media; page, frame, script and
  // stylesheet links are not media.
  const TCase cases[] = {
      {"A", "HREF", false},          {"AREA", "HREF", false},      {"APPLET", "CODEBASE", false},
      {"OBJECT", "CODEBASE", false}, {"BODY", "BACKGROUND", true}, {"TABLE", "BACKGROUND", true},
      {"TD", "BACKGROUND", true},    {"TH", "BACKGROUND", true},   {"TR", "BACKGROUND", true},
      {"BGSOUND", "SRC", true},      {"EMBED", "SRC", true},       {"SOUND", "SRC", true},
      {"FRAME", "SRC", false},       {"IFRAME", "SRC", false},     {"IMG", "SRC", true},
      {"IMG", "LOWSRC", true},       {"IMG", "DYNSRC", true},      {"IMG", "VRML", true},
      {"IMG", "USEMAP", false},      {"IMG", "SRCSET", true},      {"SOURCE", "SRC", true},
      {"SOURCE", "SRCSET", true},    {"VIDEO", "POSTER", true},    {"VIDEO", "SRC", true},
      {"AUDIO", "SRC", true},        {"TRACK", "SRC", true},       {"LINK", "HREF", false},
      {"SCRIPT", "SRC", false},
  };
  for (const TCase& c : cases) {
    // Each pair is tried once with a lower-case tag and upper-case attribute and once the other
    // way round, so both names match in any case. The output keeps the case as written.
    for (bool lower : {false, true}) {
      const std::string tag = lower ? LowerAscii(c.tag) : c.tag;
      const std::string attribute = lower ? c.attribute : LowerAscii(c.attribute);
      TReferencedFiles files;
      const std::string text = "x<" + tag + " " + attribute + "=\"f.dat\">y";
      EXPECT_EQ(ScanHtmlLinks(text, RewriteInfo(&files), false),
                "x<" + tag + " " + attribute + "=\"../../Templates/f.dat\">y")
          << text;
      // The listed path is absolute below the template folder, and its media flag comes from the
      // table.
      const std::vector<std::pair<std::string, bool>> expected = {{kTemplates + "/f.dat", c.media}};
      EXPECT_EQ(Listed(files), expected) << text;
    }
  }
  // Attributes of another tag, and tags outside the table, are not links.
  for (const std::string text :
       {"<P HREF=\"f.dat\">", "<A SRC=\"f.dat\">", "<IMG HREF=\"f.dat\">", "<LINK src=\"s.css\">",
        "<SCRIPT href=\"s.js\">", "<ABBR href=\"f.dat\">", "<IMGX src=\"f.dat\">",
        "<VIDEO srcset=\"v.jpg\">"}) {
    // An attribute counts as a link only on its own tag. "IMGX" is not "IMG", and VIDEO takes SRC
    // and POSTER but not SRCSET.
    EXPECT_EQ(ScanHtmlLinks(text, RewriteInfo(), false), text);
  }
}

TEST(ScanHtmlLinks, ValueForms) {
  struct TCase {
    std::string text;
    std::string rewritten;
  };
  const std::string t = "../../Templates/";
  // Values may be double-quoted, single-quoted or bare; a bare value ends at a blank or a line
  // break. Blanks around "=" are allowed, and a value whose quote is never closed ends at ">". A
  // path is normalized, so "sub/../" disappears and escapes are decoded and written again.
  const TCase cases[] = {
      {"<img src=\"a b.gif\">", "<img src=\"" + t + "a%20b.gif\">"},
      {"<img src=a.gif alt=x>", "<img src=" + t + "a.gif alt=x>"},
      {"<img src='a b.gif' alt=x>", "<img src='" + t + "a%20b.gif' alt=x>"},
      {"<IMG SRC = \"a.gif\" >", "<IMG SRC = \"" + t + "a.gif\" >"},
      {"<img\r\nsrc=a.gif\nalt=x>", "<img\r\nsrc=" + t + "a.gif\nalt=x>"},
      {"<img src=\"a.gif>", "<img src=\"" + t + "a.gif>"},
      // Anchors and queries stay behind the rewritten part.
      {"<a href=\"page.html#top\">", "<a href=\"" + t + "page.html#top\">"},
      {"<a href=page.html?x=1&y=2>", "<a href=" + t + "page.html?x=1&y=2>"},
      // Absolute paths and "file:" URLs are local links too.
      {"<img src=\"file:///srv/pictavo/Shared/x.gif\">", "<img src=\"../../Shared/x.gif\">"},
      {"<img src=\"/srv/pictavo/Albums/Trip/own.gif\">", "<img src=\"own.gif\">"},
      {"<img src=\"sub/../images/%C3%A9.gif\">", "<img src=\"" + t + "images/%C3%A9.gif\">"},
      // Several links: each tag is rewritten in place.
      {"<body background=bg.gif>\n<img src=a.gif><img lowsrc=low.gif src=hi.gif>",
       "<body background=" + t + "bg.gif>\n<img src=" + t + "a.gif><img lowsrc=" + t +
           "low.gif src=" + t + "hi.gif>"},
      // The attribute name counts as a whole name outside quoted values.
      {"<img alt=\"src=x.gif\" src=\"y.gif\">", "<img alt=\"src=x.gif\" src=\"" + t + "y.gif\">"},
      {"<img title='no src=here' class=src>", "<img title='no src=here' class=src>"},
  };
  // Every case runs with the default RewriteInfo, which has no collection list.
  for (const TCase& c : cases) EXPECT_EQ(ScanHtmlLinks(c.text, RewriteInfo(), false), c.rewritten);
}

TEST(ScanHtmlLinks, ValuesAndTagsLeftAlone) {
  // Left alone: web and other schemes in any case, fields in braces, text between "^" marks,
  // inline data, values that are only a fragment, a query, "" or "..", attributes without a value,
  // and tags too short or never closed.
  const std::string texts[] = {
      "<a href=\"http://example.com/a.html\">",
      "<a HREF=\"MAILTO:ann@example.com\">",
      "<a href=\"ftp://host/x\">",
      "<a href=\"view-source:x.html\">",
      "<a href=\"news:comp.lang\"><a href=\"nntp:x\"><a href=\"telnet:h\"><a href=\"wais:x\">",
      "<a href=\"gopher:x\"><a href=\"newsrc:x\"><a href=\"nethelp:x\">",
      "<img src=\"{ThumbUrl}\">",
      "<img src=\"^Background picture^\">",
      // Inline data names no file.
      "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">",
      "<a href=\"DATA:text/plain,hello\">",
      "<a href=\"#top\">",
      "<a href=\"?page=2\">",
      "<a href=\"\">",
      "<a href=\"..\">",
      "<a href>",
      "<a href title=\"x\">",
      // Only blank, CR and LF end a tag name; a tag needs more than five
      // characters up to its ">".
      "<img\tsrc=a.gif>",
      "<img src=a.gif",
      "<a h=b>",
      "<td  >",
      "<img>",
  };
  for (const std::string& text : texts) {
    TReferencedFiles files;
    EXPECT_EQ(ScanHtmlLinks(text, RewriteInfo(&files), false), text);
    // Nothing may be collected from any of these texts either.
    EXPECT_EQ(files.Count(), 0u) << text;
  }
}

TEST(ScanHtmlLinks, HttpsIsALocalLink) {
  TReferencedFiles files;
  THtmlLinkInfo info = RewriteInfo(&files);
  // In absolute mode with no album folder, an https link keeps only its path and becomes a "file:"
  // URL. It is listed as a page link because it came from an A tag.
  info.relative = false;
  info.album_folder.clear();
  EXPECT_EQ(ScanHtmlLinks("<a href=\"https://example.com/x/a.html\">", info, false),
            "<a href=\"file:///x/a.html\">");
  EXPECT_EQ(Listed(files), (std::vector<std::pair<std::string, bool>>{{"/x/a.html", false}}));
}

TEST(ScanHtmlLinks, StarProtectsATag) {
  TReferencedFiles files;
  // "<*" drops the star and leaves that tag's links unchanged and unlisted, while later tags are
  // still rewritten and collected.
  EXPECT_EQ(ScanHtmlLinks("<*img src=\"a.gif\"> <img src=b.gif>", RewriteInfo(&files), false),
            "<img src=\"a.gif\"> <img src=../../Templates/b.gif>");
  EXPECT_EQ(Listed(files),
            (std::vector<std::pair<std::string, bool>>{{kTemplates + "/b.gif", true}}));
  // A protected tag inside a tag of the table does not lend it its links.
  EXPECT_EQ(ScanHtmlLinks("<a <*a href=x.html>", RewriteInfo(), false), "<a <a href=x.html>");
  // In collect mode the text is not changed at all.
  EXPECT_EQ(ScanHtmlLinks("<*img src=\"a.gif\">", RewriteInfo(), true), "<*img src=\"a.gif\">");
}

TEST(ScanHtmlLinks, RewriteModes) {
  struct TCase {
    const char* what;
    bool relative;
    std::string album_folder;
    std::string media_folder;
    std::string value;
    std::string link;
  };
  // Relative with an album folder gives a path from the album. Absolute with no album folder gives
  // the full file URL. Relative without an album folder stays relative to the template folder.
  // Absolute with an album folder keeps only the file name there, and a media folder takes the
  // album's place for media links. Relative with a media folder gives the path from /srv/media, so
  // "../pictavo/Templates/images/bg.gif".
  const TCase cases[] = {
      {"relative into the album", true, kAlbum, "", "images/bg.gif",
       "../../Templates/images/bg.gif"},
      {"absolute, no album folder", false, "", "", "images/bg.gif",
       "file:///srv/pictavo/Templates/images/bg.gif"},
      {"absolute, no album folder, blank", false, "", "", "my bg.gif",
       "file:///srv/pictavo/Templates/my%20bg.gif"},
      {"relative to the template folder", true, "", "", "sub/../images/bg.gif", "images/bg.gif"},
      {"album folder and file name", false, kAlbum, "", "images/bg.gif",
       "file:///srv/pictavo/Albums/Trip/bg.gif"},
      {"media folder", false, kAlbum, "/srv/media", "images/bg.gif", "file:///srv/media/bg.gif"},
      {"relative to the media folder", true, kAlbum, "/srv/media/", "images/bg.gif",
       "../pictavo/Templates/images/bg.gif"},
  };
  for (const TCase& c : cases) {
    THtmlLinkInfo info = RewriteInfo();
    info.relative = c.relative;
    info.album_folder = c.album_folder;
    info.media_folder = c.media_folder;
    // Each case is labelled by its what text on failure.
    EXPECT_EQ(ScanHtmlLinks("<img src=\"" + c.value + "\">", info, false),
              "<img src=\"" + c.link + "\">")
        << c.what;
  }
  // A page link ignores the media folder.
  THtmlLinkInfo info = RewriteInfo();
  // The A link goes to the album folder with its blank escaped as "%20", while the IMG link goes
  // to the media folder.
  info.relative = false;
  info.media_folder = "/srv/media";
  EXPECT_EQ(ScanHtmlLinks("<a href=\"p 2.html\"><img src=a.gif>", info, false),
            "<a href=\"file:///srv/pictavo/Albums/Trip/p%202.html\"><img "
            "src=file:///srv/media/a.gif>");
}

TEST(ScanHtmlLinks, LowerCaseKeepsLinksToFilesThatOnlyExistAsWritten) {
  // With lower_case set, a link keeps its case only while it names a file that exists as written.
  TTempDir dir;
  WriteFile(dir.file("Templates/Images/BG.gif"), "x");
  WriteFile(dir.file("Templates/lower/pic.gif"), "x");
  THtmlLinkInfo info = RewriteInfo();
  info.lower_case = true;
  // From dir/Album, the template folder is reached as "../Templates/".
  info.template_folder = dir.file("Templates/");
  info.album_folder = dir.file("Album/");
  // The Templates folder has a capital: the existing file keeps its link.
  EXPECT_EQ(ScanHtmlLinks("<img src=\"Images/BG.gif\">", info, false),
            "<img src=\"../Templates/Images/BG.gif\">");
  // A link to a missing file is lower-cased.
  EXPECT_EQ(ScanHtmlLinks("<img src=\"Missing/X.GIF\">", info, false),
            "<img src=\"../templates/missing/x.gif\">");
  info.relative = false;
  info.album_folder.clear();
  // In absolute mode the whole file URL is lower-cased, the temporary folder's path and the
  // "%C3%A9" escape included.
  EXPECT_EQ(ScanHtmlLinks("<IMG SRC=Missing/X%C3%A9.GIF>", info, false),
            "<IMG SRC=file://" + LowerAscii(dir.path()) + "/templates/missing/x%c3%a9.gif>");
  // A file that exists in lower case takes the lower-cased link.
  info.relative = true;
  // Album folder cleared and relative set, so the link is written relative to the template folder
  // itself.
  info.template_folder = dir.file("Templates/lower/");
  // "PIC.gif" does not exist but "pic.gif" does, so the lower-cased link names a real file.
  EXPECT_EQ(ScanHtmlLinks("<img src=\"PIC.gif\">", info, false), "<img src=\"pic.gif\">");
}

TEST(ScanHtmlLinks, CollectModeListsEachLocalFileOnceAndChangesNothing) {
  const std::string page =
      "<html><body background=\"images/bg.gif\">\r\n"
      "<a href=\"page2.html\"><img src=\"tn_a.jpg\"></a>\n"
      "<a href=\"a.jpg\"><img src=\"tn_a.jpg\" alt=\"\"></a>\n"
      "<a HREF=\"page2.html#pics\">next</a> <a href=\"http://example.com/\">web</a>\n"
      "<frame src=\"../Other/f.html\"><img src=\"/srv/x y.gif\"><img src=\"{ThumbUrl}\">\n"
      "<a href=\"..\">up</a></body></html>";
  TReferencedFiles files;
  THtmlLinkInfo info = RewriteInfo(&files);
  // Links resolve against this folder, so "../Other/f.html" becomes
  // "/srv/pictavo/Albums/Other/f.html".
  info.template_folder = kAlbum + "/";  // the build scans written pages from the album folder
  // Collect mode returns the page unchanged. Each file is listed once: "tn_a.jpg" and both
  // page2.html links count once. Web links, the field and ".." are skipped.
  EXPECT_EQ(ScanHtmlLinks(page, info, true), page);
  // Found from the end of the page to its start.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"/srv/x y.gif", true},          {"/srv/pictavo/Albums/Other/f.html", false},
      {kAlbum + "/page2.html", false}, {kAlbum + "/tn_a.jpg", true},
      {kAlbum + "/a.jpg", false},      {kAlbum + "/images/bg.gif", true},
  };
  EXPECT_EQ(Listed(files), expected);
  // A second page adds only what is new.
  ScanHtmlLinks("<img src=tn_a.jpg><img src=tn_b.jpg>", info, true);
  // Only "tn_b.jpg" is new; "tn_a.jpg" is already listed.
  EXPECT_EQ(files.Count(), expected.size() + 1);
  EXPECT_EQ(files.Items().back().path, kAlbum + "/tn_b.jpg");
}

TEST(ScanHtmlLinks, PublishModeRewritesToTheRemoteForm) {
  // What the upload uses: relative, publish, no kept folders, the page's
  // folder as template folder, no album folder, the media prefix.
  THtmlLinkInfo info;
  info.relative = true;
  info.publish = true;
  info.lower_case = true;
  info.template_folder = kAlbum + "/";
  info.media_folder = "images/";
  const std::string page =
      "<a href=\"My Page2.html\"><img src=\"tn_My Pic.JPG\"></a>"
      "<a href=\"sub/p.html#x\"><img src=\"../../Templates/bg.gif\"></a>"
      "<a href=\"http://Example.com/A.html\"><iframe src=\"Frame.HTML\">";
  // "sub/p.html#x" keeps its anchor as "p.html#x", "../../Templates/bg.gif" becomes
  // "images/bg.gif", and the web link is left untouched.
  EXPECT_EQ(ScanHtmlLinks(page, info, false),
            "<a href=\"my_page2.html\"><img src=\"images/tn_my_pic.jpg\"></a>"
            "<a href=\"p.html#x\"><img src=\"images/bg.gif\"></a>"
            "<a href=\"http://Example.com/A.html\"><iframe src=\"frame.html\">");
  // An absolute media folder gives a web path, never a "file:" URL.
  info.media_folder = "/media";
  info.lower_case = false;
  // The escaped "#" in "x%231.html" survives unchanged. With lower_case off, only the blank
  // becomes "_".
  EXPECT_EQ(ScanHtmlLinks("<img src=\"a b.jpg\"><a href=x%231.html>", info, false),
            "<img src=\"/media/a_b.jpg\"><a href=x%231.html>");
  // Keeping folders: the path below the template folder.
  info.keep_folders = true;
  // With keep_folders on, the path below the template folder is kept ("img/a_b.jpg"), even though
  // this folder has no trailing "/". The link that climbs out with "../" stays as written.
  info.template_folder = kTemplates;
  EXPECT_EQ(ScanHtmlLinks("<img src=\"img/a b.jpg\"><a href=\"../Other/x.html\">", info, false),
            "<img src=\"img/a_b.jpg\"><a href=\"../Other/x.html\">");
}

TEST(ScanHtmlLinks, SrcsetCandidatesAreLinksOfTheirOwn) {
  struct TCase {
    std::string text;
    std::string rewritten;
    std::vector<std::string> files;  // below the templates folder, as found
  };
  const std::string t = "../../Templates/";
  // Each candidate URL is rewritten on its own. Descriptors, commas and whitespace between
  // candidates are kept, and a comma right after a URL ends it.
  const TCase cases[] = {
      {"<img srcset=\"a.jpg 1x, b.jpg 2x\">",
       "<img srcset=\"" + t + "a.jpg 1x, " + t + "b.jpg 2x\">",
       {"a.jpg", "b.jpg"}},
      // A comma that ends a URL ends its candidate.
      {"<img srcset=\"a.jpg, b.jpg,\">",
       "<img srcset=\"" + t + "a.jpg, " + t + "b.jpg,\">",
       {"a.jpg", "b.jpg"}},
      {"<source srcset=\"  big.webp 1200w ,\n small.webp 600w\">",
       "<source srcset=\"  " + t + "big.webp 1200w ,\n " + t + "small.webp 600w\">",
       {"big.webp", "small.webp"}},
      // Anchors and queries stay on their candidate; fields, data and the
      // web are left alone.
      {"<img srcset=\"a.svg#x 1x, b.png?v=2 2x\">",
       "<img srcset=\"" + t + "a.svg#x 1x, " + t + "b.png?v=2 2x\">",
       {"a.svg", "b.png"}},
      {"<img srcset=\"{ThumbUrl} 1x, http://x/b.jpg 2x, data:image/png;base64,AAA= 3x\">",
       "<img srcset=\"{ThumbUrl} 1x, http://x/b.jpg 2x, data:image/png;base64,AAA= 3x\">",
       {}},
  };
  for (const TCase& c : cases) {
    TReferencedFiles files;
    EXPECT_EQ(ScanHtmlLinks(c.text, RewriteInfo(&files), false), c.rewritten) << c.text;
    std::vector<std::pair<std::string, bool>> expected;
    for (const std::string& f : c.files) expected.emplace_back(kTemplates + "/" + f, true);
    std::vector<std::pair<std::string, bool>> listed = Listed(files);
    // The order in which candidates are listed is not checked here, so both sides are compared
    // sorted.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << c.text;
  }
}

TEST(ScanHtmlLinks, StyleSheetsInPagesAreScanned) {
  struct TCase {
    std::string text;
    std::string rewritten;
    std::vector<std::pair<std::string, bool>> files;  // below the templates folder
  };
  const std::string t = "../../Templates/";
  // url() is found in any case, quoted or bare, with blanks inside its parentheses. It is found in
  // style blocks, style attributes and @font-face rules, and a query or anchor stays after the
  // rewritten part. Sheets brought in by @import are listed as non-media, files from url() as
  // media.
  const TCase cases[] = {
      {"<style>\nbody { background: url(paper.jpg) repeat; }\n</style>",
       "<style>\nbody { background: url(" + t + "paper.jpg) repeat; }\n</style>",
       {{"paper.jpg", true}}},
      {"<STYLE type=\"text/css\">a{background:URL( \"x y.png\" )}</STYLE>",
       "<STYLE type=\"text/css\">a{background:URL( \"" + t + "x%20y.png\" )}</STYLE>",
       {{"x y.png", true}}},
      {"<style>@import \"more.css\";@import url('print.css') print;</style>",
       "<style>@import \"" + t + "more.css\";@import url('" + t + "print.css') print;</style>",
       {{"more.css", false}, {"print.css", false}}},
      {"<div class=\"a\" style=\"background-image: url('bg.gif')\">x</div>",
       "<div class=\"a\" style=\"background-image: url('" + t + "bg.gif')\">x</div>",
       {{"bg.gif", true}}},
      {"<td style=\"background:url(cell.png)\" background=\"old.gif\">",
       "<td style=\"background:url(" + t + "cell.png)\" background=\"" + t + "old.gif\">",
       {{"cell.png", true}, {"old.gif", true}}},
      {"<style>@font-face{src:url(f.woff2?v=1#iefix)}</style>",
       "<style>@font-face{src:url(" + t + "f.woff2?v=1#iefix)}</style>",
       {{"f.woff2", true}}},
      // Left alone: fields, wizard markers, data, the web, fragments, a
      // protected tag, and url( in a longer name.
      {"<style>body{background:url(\"{_BackImage}\")}i{x:url(^?[Picture])}"
       "b{y:url(data:image/gif;base64,R0l=)}u{z:url(http://h/x.png)}f{filter:url(#s)}"
       "q{w:myurl(z.png)}</style>",
       "<style>body{background:url(\"{_BackImage}\")}i{x:url(^?[Picture])}"
       "b{y:url(data:image/gif;base64,R0l=)}u{z:url(http://h/x.png)}f{filter:url(#s)}"
       "q{w:myurl(z.png)}</style>",
       {}},
      {"<*div style=\"background:url(keep.png)\">", "<div style=\"background:url(keep.png)\">", {}},
      // Unclosed values end the scan of the sheet, never the page.
      {"<style>a{b:url(\"open.png}</style><img src=\"i.gif\">",
       "<style>a{b:url(\"open.png}</style><img src=\"" + t + "i.gif\">",
       {{"i.gif", true}}},
  };
  for (const TCase& c : cases) {
    TReferencedFiles files;
    EXPECT_EQ(ScanHtmlLinks(c.text, RewriteInfo(&files), false), c.rewritten) << c.text;
    std::vector<std::pair<std::string, bool>> expected;
    for (const auto& [f, media] : c.files) expected.emplace_back(kTemplates + "/" + f, media);
    std::vector<std::pair<std::string, bool>> listed = Listed(files);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << c.text;
    // Collect mode finds the same files and changes nothing.
    TReferencedFiles collected;
    // Collect mode must find the same number of files as rewriting does, and must return the text
    // unchanged.
    EXPECT_EQ(ScanHtmlLinks(c.text, RewriteInfo(&collected), true), c.text);
    EXPECT_EQ(collected.Count(), files.Count()) << c.text;
  }
}

TEST(ScanCssLinks, StyleSheetFileLinksAreRelativeToTheSheet) {
  TReferencedFiles files;
  THtmlLinkInfo info;
  // Links are resolved against the sheet's own folder, so "../img/hero.jpg" becomes
  // "/site/img/hero.jpg".
  info.template_folder = "/site/css/";
  info.referenced_files = &files;
  const std::string css =
      "@import 'base.css';\n.hero{background:url(../img/hero.jpg)}\n"
      "/* url(old.png) */ li{list-style:url(\"dot.svg\")}";
  // Files are listed in the order they appear, and a url( inside a CSS comment is listed too.
  EXPECT_EQ(ScanCssLinks(css, info, true), css);
  const std::vector<std::pair<std::string, bool>> expected = {{"/site/css/base.css", false},
                                                              {"/site/img/hero.jpg", true},
                                                              {"/site/css/old.png", true},
                                                              {"/site/css/dot.svg", true}};
  EXPECT_EQ(Listed(files), expected);
}

// A template that links to a private file (by an absolute path, a file URL,
// "../.." climbing out of its folder, or a link inside its folder pointing
// elsewhere) never gets it listed for publishing: the link stays as written
// and the file is reported.
TEST(ScanHtmlLinks, TemplateLinkToPrivateFileIsNotPublished) {
  TTempDir dir;
  const std::string templates = dir.file("Templates");
  WriteFile(templates + "/own.gif", "g");
  WriteFile(dir.file("home/.ssh/id_rsa"), "secret");
  // key.gif sits inside the template folder but points to the private file outside it. It is
  // reported under its own path in the template folder, not under its target.
  ASSERT_EQ(symlink(dir.file("home/.ssh/id_rsa").c_str(), (templates + "/key.gif").c_str()), 0);
  const std::string key = dir.file("home/.ssh/id_rsa");
  struct TCase {
    std::string text;
    std::string reported;
  };
  const TCase cases[] = {
      {"<img src=\"" + key + "\">", key},
      {"<a href=\"file://" + key + "\">", key},
      {"<embed src=\"../home/.ssh/id_rsa\">", key},
      {"<iframe src=\"../../../../../../.." + key + "\">", key},
      {"<body background=\"/etc/passwd\">", "/etc/passwd"},
      {"<style>b{background:url(/etc/passwd)}</style>", "/etc/passwd"},
      {"<img srcset=\"own.gif 1x, /etc/passwd 2x\">", "/etc/passwd"},
      {"<img src=\"key.gif\">", templates + "/key.gif"},
  };
  for (bool collect : {false, true}) {
    for (const TCase& c : cases) {
      TReferencedFiles files;
      std::vector<std::string> reported;
      THtmlLinkInfo info;
      info.relative = true;
      info.template_folder = templates + "/";
      info.album_folder = dir.file("Albums/a/");
      info.referenced_files = &files;
      // Only files inside the template folder may be listed; each other local file goes to
      // on_outside_file instead.
      info.belongs_to_album = [&](const std::string& path) {
        return IsInsideFolder(path, templates);
      };
      info.on_outside_file = [&](const std::string& path) { reported.push_back(path); };
      const std::string out = ScanHtmlLinks(c.text, info, collect);
      // Exactly one report per case, in rewrite and collect mode alike.
      EXPECT_EQ(reported, std::vector<std::string>{c.reported}) << c.text;
      for (const TReferencedFile& f : files.Items()) {
        EXPECT_EQ(f.path, templates + "/own.gif") << c.text;
      }
      // The private file's link is not rewritten to reach it from the album.
      if (out.find("own.gif") == std::string::npos) {
        EXPECT_EQ(out, c.text) << c.text;
      }
    }
  }
}

TEST(ScanHtmlLinks, MalformedTextNeverBreaksTheScan) {
  // These texts are unclosed, nested, empty, overlong, or contain control bytes and an embedded
  // NUL.
  const std::string texts[] = {
      "",
      "<",
      ">",
      "<<<<>>>>",
      "< img src=a.gif>",
      "<img src=",
      "<img src=\"",
      "<img src=\">",
      "<img src= >",
      "<img src=\"\"\"\">",
      "<img src='a.gif>",
      "<img src=a.gif <img src=b.gif>",
      "<a href=\"x.html\" <*img src=y.gif>",
      "<*>",
      "<* * * * * * *>",
      "\"<img src='\"' src=\"'\">",
      "<img \n\n\n\n\n\n>",
      "<img src=\"a.gif\">>>>>> <",
      "<IMG SRC==== ===a.gif>",
      "<img\x01src=a.gif>",
      std::string("<img src=\"a\0b.gif\">", 19),
      "<a href=%>",
      "<a href=%%%%%%>",
      "<a href=file://>",
      "<a href=https://host>",
      "<a href=\"/\">",
      "<a href=\"./\">",
      "<img src=\"" + std::string(300, 'x') + "\">",
      std::string(1000, '<') + " src=" + std::string(1000, '>'),
  };
  for (const std::string& text : texts) {
    // Modes 0 to 2 are rewrite, collect and publish. In each mode the scan must return, collect
    // must change nothing, and no listed path may be empty.
    for (int mode = 0; mode < 3; ++mode) {
      TReferencedFiles files;
      THtmlLinkInfo info = RewriteInfo(&files);
      info.publish = mode == 2;
      const bool collect = mode == 1;
      const std::string out = ScanHtmlLinks(text, info, collect);
      if (collect) {
        EXPECT_EQ(out, text);
      }
      for (const TReferencedFile& f : files.Items()) EXPECT_FALSE(f.path.empty());
    }
  }
}

}  // namespace
}  // namespace pictavo
