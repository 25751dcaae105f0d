/*
 * Checks how template fields expand into page text. EvaluateField takes a field id, a
 * TFileMergeInfo that places the page and picture, and a TBuildContext that holds the window
 * settings, folders and a page-naming callback, and it returns the field's text. The fixture
 * builds one picture on page 2 of 3 and a window with every option that shows in the output, so
 * each test changes only the inputs it checks. Negative ids ask for a field's conditional form. A
 * derived fixture adds real image converters, so picture and thumbnail fields write files into the
 * album's image folder; that fixture and the EXIF test skip when their external tools are absent.
 */
#include "template/template_fields.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image_conv.h"
#include "imaging/image_obj.h"
#include "imaging/imaging_fixture.h"
#include "imaging/responsive_images.h"
#include "pictures/image_info.h"
#include "pictures/picture_item.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/window_state.h"
#include "support/test_support.h"
#include "template/album_options.h"
#include "template/field_ids.h"

namespace pictavo {
namespace {

using test::TTempDir;

// A stand-in for the page-merge engine's page naming with its visible rules:
// page names when asked for and present (empty out of range), else the base
// "Index.html" numbered from page 2 within 1..page count.
std::string TestPageFileName(const TFileMergeInfo& info, int n, bool full_path, bool use_page_names,
                             bool write) {
  // Field evaluation is expected to ask only for a bare name that it will not write, so any other
  // call fails the test that made it.
  EXPECT_FALSE(full_path);
  EXPECT_FALSE(write);
  if (use_page_names && !info.page_names.empty()) {
    // Page names are not clamped: asking for page 4 of three names, as the next link from the last
    // page does, gives an empty name.
    if (n < 1 || static_cast<size_t>(n) > info.page_names.size()) return {};
    return info.page_names[static_cast<size_t>(n) - 1];
  }
  // Without page names the number is clamped into 1..page_count, so with 3 pages a request for
  // page 4 gives Index3.html and page 0 gives Index.html; the fields then show these names in
  // lower case.
  n = std::max(1, std::min(n, info.page_count));
  return n < 2 ? "Index.html" : "Index" + std::to_string(n) + ".html";
}

// Builds a local time at noon on the given date, so a one-hour daylight-saving shift cannot move
// it to another day; tm_isdst of -1 lets mktime decide whether daylight saving applies.
std::time_t LocalTime(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Fixture holding one picture, a window state, a build context and the merge info of its page; all
// paths live under a temporary folder that TTempDir owns.
class TemplateFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setlocale returns a pointer into storage that later calls may overwrite, so the name is
    // copied into a std::string before the locale is forced to C for stable date and number text;
    // TearDown puts it back.
    saved_locale_ = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    album_ = dir_.file("album");
    pics_ = dir_.file("pics");
    ASSERT_TRUE(ForceFolders(album_));
    // The picture file holds text, not image data. With no image objects in the context, the
    // fields use the file as it is, and its presence on disk decides which case the URLs keep.
    test::WriteFile(pics_ + "/My Photo.jpg", "not decoded here");
    // The upper-case extension shows whether a background URL keeps the name's case or lowers it.
    test::WriteFile(dir_.file("bg/Paper.GIF"), "GIF89a");

    picture_.fldPathName = pics_ + "/";
    picture_.fldFileName = "My Photo";
    picture_.fldFileType = "jpg";
    picture_.fldFileDate = LocalTime(2023, 7, 14);
    picture_.fldFileSize = 16;
    picture_.fldImageWidth = 800;
    picture_.fldImageHeight = 600;
    // Text before :: is the image title and the rest is the image info; the item info field keeps
    // the whole string.
    picture_.fldDescription = "Sunset::Taken at <b>the</b> beach & more";
    picture_.fldFullName = pics_ + "/My Photo.jpg";
    picture_.fldIndex = 1;

    window_.cbxPickManually = true;
    window_.edtPageTitle = "Tom & Jerry's <Album> \u00e9";
    window_.edtPageDescription = "<b>Holiday</b> \u00a9 2024";
    window_.edtKeywords = "sea, sand";
    window_.cmbBaseUrl = "HTTP://Example.COM/";
    window_.cmbBackgroundImage = "Paper.GIF";
    // The colour keeps red in its low byte, so 0x0000FF comes out in the page as FF0000.
    window_.btnBackgroundColor = 0x0000FF;  // red
    // Display names of character sets map to standard names; this one gives ISO-8859-1 in the
    // table.
    window_.cmbCharSet = "Latin 1 (Western/West European)";
    window_.cmbName = "Zo\u00eb";
    window_.cmbEMail = "Me@Example.com";
    window_.cmbHomepage = "HTTP://Me.Example.com/";
    window_.cmbCopyright = "(c) <i>me</i> \u00a9";
    // The table expects this format in the today's date field, while the file date field still
    // shows 2023/07/14.
    window_.cmbDateFormat = "yyyy";

    context_.window = &window_;
    context_.AlbumFolder = album_ + "/";
    context_.PageExt = "html";
    context_.ContentsPage = album_ + "/index.html";
    context_.BackgroundsFolder = dir_.file("bg");
    // EvaluateField builds every page name it shows through this callback.
    context_.PageFileName = &TestPageFileName;

    // Page 2 of 3 (5 per page, 12 pictures), seventh picture slot.
    info_.picture_count = 12;
    info_.page_count = 3;
    info_.pictures_per_page = 5;
    info_.current_page = 2;
    // Running picture 7 of 12 comes out as 07, padded to the two digits of the picture count.
    info_.running_picture = 7;
    info_.picture_on_page = 2;
    info_.current_picture = &picture_;
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_locale_.c_str()); }

  // Evaluates one field for the fixture's current page and picture, reading the fixture's state as
  // it is at the moment of the call.
  std::string Field(int id) { return EvaluateField(id, info_, context_); }

  TTempDir dir_;
  std::string album_, pics_, saved_locale_;
  TPictureItem picture_;
  TWindowState window_;
  TBuildContext context_;
  TFileMergeInfo info_;
};

TEST_F(TemplateFieldsTest, EveryFieldForAPictureAndWithoutOne) {
  // The expected today field is the current local year, because the fixture's date format is yyyy.
  const std::string year = std::to_string(1900 + [] {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_year;
  }());
  struct TFieldCase {
    int id;
    std::string with_picture;
    std::string without_picture;
  };
  // Derived rows: the tag size matches a 650 by 450 limit, with a factor of min(650/800, 450/600)
  // = 0.75 giving 600 by 450. The thumbnail fits 150 by 150, so 600*150/800 = 112.5 gives 112. The
  // page image index and count are picture_on_page 2 and pictures_per_page 5. Page 2 of 3 is
  // neither first nor last, so only the multi-page and middle-page flags give their names.
  const std::vector<TFieldCase> cases = {
      {fidDefaultExt, "html", "html"},
      // The picture's own file (no image objects in this build): the names
      // keep their case because only "My Photo.jpg" exists on disk.
      {fidFileUrl, "../pics/My%20Photo.jpg", ""},
      {fidFileName, "My%20Photo.jpg", ""},
      {fidFileNoExt, "my photo", ""},
      {fidFileDosName, "My Photo.jpg", ""},
      {fidCharSet, "ISO-8859-1", "ISO-8859-1"},
      {fidBaseUrl, "http://example.com/", "http://example.com/"},
      {fidBackImage, "../bg/Paper.GIF", "../bg/Paper.GIF"},
      {fidBackColor, "FF0000", "FF0000"},
      {fidTextColor, "000000", "000000"},
      {fidLinkColor, "0000FF", "0000FF"},
      {fidVLinkColor, "800080", "800080"},
      {fidPageName, "index2.html", "index2.html"},
      {fidPageNext, "index3.html", "index3.html"},
      {fidPagePrev, "index.html", "index.html"},
      {fidPageFirst, "index.html", "index.html"},
      {fidPageLast, "index3.html", "index3.html"},
      {fidPageIndex, "2", "2"},
      {fidPageCount, "3", "3"},
      {fidPageTitle, "Tom &amp; Jerry's &lt;Album&gt; &eacute;",
       "Tom &amp; Jerry's &lt;Album&gt; &eacute;"},
      {fidPageInfo, "<b>Holiday</b> &copy; 2024", "<b>Holiday</b> &copy; 2024"},
      {fidPageKeywords, "sea, sand", "sea, sand"},
      {fidPageContents, "index.html", "index.html"},
      {fidImageFolder, "../pics", ""},
      {fidImageName, "My Photo", ""},
      {fidImageIndex, "07", "07"},
      {fidImageCount, "12", "12"},
      {fidImageDate, "2023/07/14", ""},
      {fidImageSize, "0", ""},
      {fidImageKbSize, "0", ""},
      {fidImageWidth, "800", ""},
      {fidImageHeight, "600", ""},
      {fidImageTagWidth, "600", ""},
      {fidImageTagHeight, "450", ""},
      {fidItemInfo, "Sunset::Taken at <b>the</b> beach & more", ""},
      {fidImageHtmlName, "my%20photo.html", ""},
      {fidImageInfo, "Taken at <b>the</b> beach & more", ""},
      {fidImageTitle, "Sunset", ""},
      {fidThumbUrl, "../pics/My%20Photo.jpg", ""},
      {fidThumbWidth, "150", ""},
      {fidThumbHeight, "112", ""},
      {fidThumbDefWidth, "150", "150"},
      {fidThumbDefHeight, "150", "150"},
      {fidPageImageIndex, "2", "2"},
      {fidPageImageCount, "5", "5"},
      {fidAuthorName, "Zo&euml;", "Zo&euml;"},
      {fidAuthorEmail, "Me@Example.com", "Me@Example.com"},
      {fidAuthorHomepage, "http://me.example.com/", "http://me.example.com/"},
      {fidAuthorCopyright, "(c) <i>me</i> &copy;", "(c) <i>me</i> &copy;"},
      {fidDateToday, year, year},
      {fidIsSinglePage, "", ""},
      {fidIsMultiPage, "MultiPage", "MultiPage"},
      {fidIsMultiItem, "IsMultiItem", "IsMultiItem"},
      {fidIsFirstPage, "", ""},
      {fidIsMiddlePage, "MiddlePage", "MiddlePage"},
      {fidIsLastPage, "", ""},
      {fidIsImageFile, "ImageFile", ""},
      {fidIsHtmlFile, "", ""},
      {fidIsLandscape, "Landscape", ""},
      {fidIsPortrait, "", ""},
      {fidIsNoItemInfo, "", "NoItemInfo"},
      {fidMerge, "", ""},
      {fidLink, "", ""},
      {fidAppName, "Pictavo", "Pictavo"},
      {fidAppVersion, "3.5", "3.5"},
      {fidCalc, "", ""},
      {fidClearTags, "", ""},
      {fidUseBest, "", ""},
      {fidUseGreater, "", ""},
      {fidUseSmaller, "", ""},
      // Without responsive copies: the display picture alone.
      {fidImageSrcSet, "../pics/My%20Photo.jpg 800w", ""},
      {fidImageWebpSrcSet, "../pics/My%20Photo.jpg 800w", ""},
      {fidImageWebpUrl, "../pics/My%20Photo.jpg", ""},
      {fidImagePicture,
       "<picture><img src=\"../pics/My%20Photo.jpg\" width=\"800\" height=\"600\" "
       "alt=\"Sunset::Taken at the beach &amp; more\" loading=\"lazy\"></picture>",
       ""},
      {fidThumbSrcSet, "../pics/My%20Photo.jpg", ""},
      // A file without EXIF: no capture data.
      {fidImageDateTaken, "", ""},
      {fidImageCamera, "", ""},
      {fidImageLens, "", ""},
      {fidImageExposure, "", ""},
      {fidImageShutter, "", ""},
      {fidImageAperture, "", ""},
      {fidImageIso, "", ""},
      {fidImageFocalLength, "", ""},
  };
  // The table names every field id once, in order.
  for (size_t i = 0; i < cases.size(); ++i) ASSERT_EQ(cases[i].id, static_cast<int>(i) + 1);
  // Together with the loop above, this proves the ids run 1..kLastFieldId without gaps, so a new
  // field id fails here until the table gains its row.
  ASSERT_EQ(cases.back().id, kLastFieldId);
  for (const TFieldCase& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.id));
    // Restored on each pass because the previous pass cleared it.
    info_.current_picture = &picture_;
    EXPECT_EQ(Field(c.id), c.with_picture);
    // Without a picture, and no included picture at the page's position.
    info_.current_picture = nullptr;
    // included_pictures is empty here, so no picture at the page's position takes the place of the
    // current one.
    EXPECT_EQ(Field(c.id), c.without_picture);
  }
  // Id 0, ids past the last field, and a negative id whose plain form does not exist all give
  // empty text.
  EXPECT_EQ(Field(0), "");
  EXPECT_EQ(Field(kLastFieldId + 1), "");
  EXPECT_EQ(Field(-66), "");
}

// With no current picture, picture fields read included_pictures at index current_page - 1. Page 2
// gives the second entry, and page 3, past the two entries, gives empty text.
TEST_F(TemplateFieldsTest, WithoutAPictureTheFieldsTakeTheOneAtThePagesPosition) {
  TPictureItem first = picture_, second = picture_;
  first.fldFileName = "first";
  second.fldFileName = "second";
  info_.current_picture = nullptr;
  info_.included_pictures = {&first, &second};
  EXPECT_EQ(Field(fidImageName), "second");  // page 2
  info_.current_page = 3;
  EXPECT_EQ(Field(fidImageName), "");
}

// The plain navigation fields always name a page, clamped to the page range. Their negative,
// conditional forms are empty in the cases shown: next on the last page, previous on the first,
// and first or last with a single page. On page 1 of 3 the conditional first link still names
// index.html.
TEST_F(TemplateFieldsTest, NavigationFieldsAndTheirConditionalForms) {
  info_.current_page = 3;
  EXPECT_EQ(Field(fidPageNext), "index3.html");
  EXPECT_EQ(Field(-fidPageNext), "");
  EXPECT_EQ(Field(-fidPagePrev), "index2.html");
  info_.current_page = 1;
  EXPECT_EQ(Field(fidPagePrev), "index.html");
  EXPECT_EQ(Field(-fidPagePrev), "");
  EXPECT_EQ(Field(-fidPageFirst), "index.html");
  info_.page_count = 1;
  EXPECT_EQ(Field(fidPageLast), "index.html");
  EXPECT_EQ(Field(-fidPageLast), "");
  EXPECT_EQ(Field(-fidPageFirst), "");
  // A conditional data field has the same value as the plain one.
  EXPECT_EQ(Field(-fidImageTitle), "Sunset");
}

// Per-picture page names are lower-cased like other page URLs. Navigation beyond them gives empty
// text because the naming callback does not clamp them.
TEST_F(TemplateFieldsTest, PerPicturePageNames) {
  info_.page_names = {"Alpha.html", "Beta.html", "Gamma.html"};
  info_.page_count = 3;
  info_.current_page = 3;
  EXPECT_EQ(Field(fidPageName), "gamma.html");
  EXPECT_EQ(Field(fidPageNext), "");  // no nearest page with page names
  info_.current_page = 1;
  EXPECT_EQ(Field(fidPagePrev), "");
  // The page of max(running picture, page number); also without a picture.
  info_.running_picture = 2;
  // max(running picture 2, current page 1) is 2, so the field gives the second page name,
  // Beta.html, in lower case.
  EXPECT_EQ(Field(fidImageHtmlName), "beta.html");
  info_.current_picture = nullptr;
  EXPECT_EQ(Field(fidImageHtmlName), "beta.html");
}

// The link names the page the picture page template writes for the picture
// ({imagename} as its output name), so a dotted name keeps its dots.
TEST_F(TemplateFieldsTest, ImageHtmlNameIsThePagePicturePageTemplatesWrite) {
  struct Case {
    const char* name;
    const char* ext;
    const char* page;
  };
  const Case cases[] = {
      {"my.photo", "html", "my.photo.html"},  // not my.html, which no template writes
      {"beach", "php", "beach.php"},
      {"index.htm", "html", "index.htm"},  // already a page name
      {"trailing.", "html", "trailing.html"},
  };
  // Each case changes both the picture name and the page extension on the shared fixture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    picture_.fldFileName = c.name;
    context_.PageExt = c.ext;
    EXPECT_EQ(Field(fidImageHtmlName), c.page);
  }
}

// Pictures that share a name get pages of their own, named as the template
// with the output name {imagename} names the pages it writes (which a
// contents page built before it links to).
TEST_F(TemplateFieldsTest, PicturesSharingANameLinkTheirOwnPages) {
  // Six pictures whose names clash when case is ignored; skipped has fldIndex -1, and the loop
  // below expects it to be left out of the page list.
  std::vector<TPictureItem> pictures;
  for (const char* name : {"x", "X", "skipped", "x", "x02", "y"}) {
    TPictureItem p = picture_;
    p.fldFileName = name;
    p.fldFullName = pics_ + "/" + name + ".jpg";
    p.fldIndex = std::string(name) == "skipped" ? -1 : 1;
    pictures.push_back(p);
  }
  // In both URL modes the field must name the same page that BuildPageNames lists, so links and
  // written pages agree.
  for (bool lower : {true, false}) {
    SCOPED_TRACE(lower ? "lower-case URLs" : "names as they are");
    window_.cbxLowercaseURLs = lower;
    // OwnPageNames is rebuilt for each mode because the lower flag changes the names it assigns.
    context_.OwnPageNames = OwnPageNames(pictures, "html", lower);
    const std::vector<std::string> pages = BuildPageNames("", 0, pictures, album_, "html", lower);
    // k walks the page list in step with the included pictures only.
    size_t k = 0;
    for (const TPictureItem& p : pictures) {
      if (!p.Included()) continue;
      info_.current_picture = &p;
      ASSERT_LT(k, pages.size());
      // NamePart strips the folder from the page path that BuildPageNames returns.
      EXPECT_EQ(Field(fidImageHtmlName), NamePart(pages[k++])) << p.fldFullName;
    }
  }
  // The first of a name keeps it; later ones take the first free number,
  // in list order.
  window_.cbxLowercaseURLs = true;
  context_.OwnPageNames = OwnPageNames(pictures, "html", true);
  // Worked order: x keeps x.html. X clashes with it and takes x02. The second x finds x02 used and
  // takes x03. x02 then clashes with x02.html and takes its own first number, x0202. y is free.
  // Index 2, the skipped picture, gets no page.
  const std::pair<size_t, const char*> expected[] = {
      {0, "x.html"}, {1, "x02.html"}, {3, "x03.html"}, {4, "x0202.html"}, {5, "y.html"}};
  for (const auto& [index, page] : expected) {
    info_.current_picture = &pictures[index];
    EXPECT_EQ(Field(fidImageHtmlName), page) << index;
  }
}

// Padding uses the digit count of picture_count: 120 pictures need 3 digits, so picture 1 is 001,
// while 9 pictures need only one digit.
TEST_F(TemplateFieldsTest, ImageIndexIsPaddedToTheDigitsOfTheCount) {
  info_.picture_count = 120;
  info_.running_picture = 1;
  EXPECT_EQ(Field(fidImageIndex), "001");
  info_.running_picture = 120;
  EXPECT_EQ(Field(fidImageIndex), "120");
  info_.picture_count = 9;
  info_.running_picture = 9;
  EXPECT_EQ(Field(fidImageIndex), "9");
}

TEST_F(TemplateFieldsTest, BaseUrlLocalAndOptionsOff) {
  window_.cmbBaseUrl = "[local]";
  EXPECT_EQ(Field(fidBaseUrl), "");
  window_.cmbBaseUrl = "HTTP://X/";
  window_.cbxLowercaseURLs = false;
  window_.cbxRelativePaths = false;
  window_.cbxUseEntities = false;
  EXPECT_EQ(Field(fidBaseUrl), "HTTP://X/");
  EXPECT_EQ(Field(fidFileNoExt), "My Photo");
  EXPECT_EQ(Field(fidFileUrl), "file://" + pics_ + "/My%20Photo.jpg");
  EXPECT_EQ(Field(fidImageHtmlName), "My%20Photo.html");
  // With entities off, é stays while © still becomes its entity; the
  // picture name always converts with entities.
  EXPECT_EQ(Field(fidPageTitle), "Tom &amp; Jerry's &lt;Album&gt; \u00e9");
  EXPECT_EQ(Field(fidPageInfo), "<b>Holiday</b> &copy; 2024");
  picture_.fldFileName = "Caf\u00e9";
  EXPECT_EQ(Field(fidImageName), "Caf&eacute;");
}

// The expected URLs are lower case when the lower-case file exists or no file exists at all. They
// keep their case when only the named file exists, as in the fixture's pics folder. Paths inside
// the album folder are relative to it, with no ../ prefix.
TEST_F(TemplateFieldsTest, LowerCaseUrlsWhenTheLowerCaseNameIsTheFile) {
  // A file the build wrote in lower case, and one that does not exist yet.
  test::WriteFile(album_ + "/images/my photo.jpg", "x");
  picture_.fldFullName = album_ + "/images/My Photo.jpg";
  EXPECT_EQ(Field(fidFileUrl), "images/my%20photo.jpg");
  picture_.fldFullName = album_ + "/Missing/File.JPG";
  EXPECT_EQ(Field(fidFileUrl), "missing/file.jpg");
  EXPECT_EQ(Field(fidFileName), "file.jpg");
}

TEST_F(TemplateFieldsTest, UrlEscaping) {
  window_.cbxRelativePaths = false;
  window_.cbxLowercaseURLs = false;
  EXPECT_EQ(FieldUrl("/a b/c#d%e&f'g;h<i=j>k?l@m[n]o^p`q{r|s}t\\u\"v", context_),
            "file:///a%20b/"
            "c%23d%25e%26f%27g%3Bh%3Ci%3Dj%3Ek%3Fl%40m%5Bn%5Do%5Ep%60q%7Br%7Cs%7Dt%5Cu%22v");
  EXPECT_EQ(FieldUrl("images/caf\u00e9.jpg", context_), "images/caf%C3%A9.jpg");
  EXPECT_EQ(FieldUrl("", context_), "");
}

// In folder mode the image folder comes from the folder tree's folder, relative to the album
// folder, so it has a value even with no picture. With subfolders included it comes from the
// picture's own path, here the album's sub folder.
TEST_F(TemplateFieldsTest, ImageFolderInFolderMode) {
  window_.cbxPickManually = false;
  window_.vclShellTree = pics_ + "/";
  EXPECT_EQ(Field(fidImageFolder), "../pics");
  info_.current_picture = nullptr;
  EXPECT_EQ(Field(fidImageFolder), "../pics");  // the folder tree's folder, also without a picture
  window_.cbxIncludeSubFolders = true;
  info_.current_picture = &picture_;
  picture_.fldPathName = album_ + "/sub/";
  EXPECT_EQ(Field(fidImageFolder), "sub");
}

// A description without :: has no title and is all info, with é turned into its entity. An empty
// description stays empty in item info until cbxImageNameIfNoInfo is set. Then the escaped file
// name stands for item and image info, but never for the title.
TEST_F(TemplateFieldsTest, DescriptionsAndTheImageNameInstead) {
  picture_.fldDescription = "no separator \u00e9";
  EXPECT_EQ(Field(fidImageTitle), "");
  EXPECT_EQ(Field(fidImageInfo), "no separator &eacute;");
  picture_.fldDescription = "";
  EXPECT_EQ(Field(fidItemInfo), "");
  window_.cbxImageNameIfNoInfo = true;
  picture_.fldFileName = "A&B";
  EXPECT_EQ(Field(fidItemInfo), "A&amp;B");
  EXPECT_EQ(Field(fidImageInfo), "A&amp;B");
  EXPECT_EQ(Field(fidImageTitle), "");
}

// Tag sizes scale by the smaller of max/width and max/height, never above 1, and truncate. For
// example, 1000*450/1234 is 364.69, giving 364, and 2*100/5000 is 0.04, raised to 1. Empty, zero
// or non-numeric limits mean no limit on that side.
TEST_F(TemplateFieldsTest, TagSizesFollowTheMaximumImageSize) {
  struct TCase {
    int w, h;
    const char* max_w;
    const char* max_h;
    const char* tag_w;
    const char* tag_h;
  } cases[] = {
      {800, 600, "650", "450", "600", "450"},  // the height's factor is smaller
      {1300, 500, "650", "450", "650", "250"},
      {640, 480, "", "", "640", "480"},  // no limits: the image size
      {640, 480, "0", "abc", "640", "480"},
      {640, 480, "1000", "1000", "640", "480"},
      {1234, 1000, "450", "", "450", "364"},  // 364.69 rounds towards zero
      {5000, 2, "100", "", "100", "1"},       // at least 1
  };
  for (const TCase& c : cases) {
    picture_.fldImageWidth = c.w;
    picture_.fldImageHeight = c.h;
    window_.edtImageMaxWidth = c.max_w;
    window_.edtImageMaxHeight = c.max_h;
    EXPECT_EQ(Field(fidImageTagWidth), c.tag_w) << c.w << "x" << c.h;
    EXPECT_EQ(Field(fidImageTagHeight), c.tag_h) << c.w << "x" << c.h;
  }
}

TEST_F(TemplateFieldsTest, ThumbnailSizes) {
  TJwImageConv thumbs;
  thumbs.MaxWidth = 200;
  thumbs.MaxHeight = 100;
  context_.ThumbConverter = &thumbs;
  struct TCase {
    int w, h;
    const char* tw;
    const char* th;
  } cases[] = {
      {800, 600, "133", "100"}, {300, 100, "200", "67"}, {100, 50, "100", "50"},
      {-1, -1, "-1", "-1"},     {250, 2, "200", "2"},
  };
  for (const TCase& c : cases) {
    picture_.fldImageWidth = c.w;
    picture_.fldImageHeight = c.h;
    EXPECT_EQ(Field(fidThumbWidth), c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(Field(fidThumbHeight), c.th) << c.w << "x" << c.h;
  }
  EXPECT_EQ(Field(fidThumbDefWidth), "200");
  EXPECT_EQ(Field(fidThumbDefHeight), "100");
}

// Character set display names map to standard names, [Omit] in any case gives none, and a name
// already standard passes unchanged. ColorToHtml swaps the low and high bytes, so 0x123456 gives
// 563412.
TEST_F(TemplateFieldsTest, CharSetNames) {
  EXPECT_EQ(CharSetName("[Omit]"), "");
  EXPECT_EQ(CharSetName("[omit]"), "");
  EXPECT_EQ(CharSetName("Default encoding"), "UTF-8");
  EXPECT_EQ(CharSetName("Latin/Thai"), "ISO-8859-11");
  EXPECT_EQ(CharSetName("Latin 7 (Baltic Rim)"), "ISO-8859-13");
  EXPECT_EQ(CharSetName("Latin 9 (\"Euro\")"), "ISO-8859-15");
  EXPECT_EQ(CharSetName("Latin 6 (Nordic: S\u00e1mi, Inuit, Icelandic)"), "ISO-8859-10");
  EXPECT_EQ(CharSetName("Japanese (EUC-JP)"), "EUC-JP");
  EXPECT_EQ(CharSetName("windows-1251"), "windows-1251");
  EXPECT_EQ(ColorToHtml(0xFFFFFF), "FFFFFF");
  EXPECT_EQ(ColorToHtml(0x123456), "563412");
}

// With an image converter whose destination is the album's images folder, the background is copied
// there under a lower-case name and linked relatively.
TEST_F(TemplateFieldsTest, BackgroundImageIsCopiedIntoTheImageFolder) {
  TJwImageConv pictures;
  pictures.SetDestFolder(album_ + "/images/");
  context_.ImageConverter = &pictures;
  ASSERT_TRUE(ForceFolders(album_ + "/images"));
  EXPECT_EQ(Field(fidBackImage), "images/paper.gif");
  EXPECT_EQ(test::ReadFile(album_ + "/images/paper.gif"), "GIF89a");
  // Without overwriting an existing copy stays as it is.
  test::WriteFile(album_ + "/images/paper.gif", "older");
  context_.picture_switches.overwrite = false;
  EXPECT_EQ(Field(fidBackImage), "images/paper.gif");
  EXPECT_EQ(test::ReadFile(album_ + "/images/paper.gif"), "older");
  // A copy that fails links to the source.
  context_.picture_switches.overwrite = true;
  window_.cmbBackgroundImage = "Missing.gif";
  // The missing file fails to copy, and the link to the source is lower-cased because no file of
  // that name exists.
  EXPECT_EQ(Field(fidBackImage), "../bg/missing.gif");
  // Not copying: the file in the backgrounds folder; none chosen: empty.
  window_.cmbBackgroundImage = "Paper.GIF";
  context_.picture_switches.copy = false;
  // Paper.GIF exists in the backgrounds folder, so the link keeps its case.
  EXPECT_EQ(Field(fidBackImage), "../bg/Paper.GIF");
  window_.cmbBackgroundImage = "";
  EXPECT_EQ(Field(fidBackImage), "");
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

// Fixture with real converters: the picture becomes an 800 by 600 JPEG made with ImageMagick, and
// SetupBuildConverters prepares the picture and thumbnail converters for the album folder.
// objects_ collects the image objects the fields create.
class TemplateFieldsImageTest : public TemplateFieldsTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it sets picture_.fldFullName and creates the pics folder
    // that convert writes into.
    TemplateFieldsTest::SetUp();
    if (!test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
    // The quotes keep the space in My Photo.jpg inside one shell argument.
    ASSERT_EQ(test::RunCommand("convert -size 800x600 xc:red '" + picture_.fldFullName + "'"), 0);
    // Names keep their case here: the lower-case URL rules have tests of
    // their own, and the temporary folder's name has upper-case letters.
    TBuildImageOptions options;
    // Lower-casing is turned off both for the converters and in the window state, so file names
    // and URLs keep their case.
    options.LowercaseUrls = false;
    window_.cbxLowercaseURLs = false;
    setup_ = SetupBuildConverters(options, TAlbumImageOptions{}, album_ + "/", pictures_, thumbs_);
    context_.ImageObjects = &objects_;
    context_.ImageConverter = &pictures_;
    context_.ThumbConverter = &thumbs_;
    // The copy switches come from the same setup the converters were made with.
    context_.picture_switches = setup_.picture_switches;
    context_.thumbnail_switches = setup_.thumbnail_switches;
  }

  TJwImageConv pictures_, thumbs_;
  TBuildImageSetup setup_;
  TImageObjects objects_;
};

// Picture fields convert on first use. The 800x600 source is fitted to 600x450 in the image
// folder, so width, height and size describe the copy. One object exists after the picture fields
// and a second after the thumbnail fields, and later calls add none.
TEST_F(TemplateFieldsImageTest, FieldsProduceThePictureAndItsThumbnailOnce) {
  // 800 x 600 exceeds 650 x 450: converted into the image folder.
  EXPECT_EQ(Field(fidFileUrl), "images/My%20Photo.jpg");
  EXPECT_EQ(Field(fidFileName), "My%20Photo.jpg");
  EXPECT_EQ(Field(fidFileDosName), "My Photo.jpg");
  EXPECT_EQ(Field(fidImageWidth), "600");
  EXPECT_EQ(Field(fidImageHeight), "450");
  EXPECT_EQ(Field(fidImageTagWidth), "600");
  int64_t size = FileSize(album_ + "/images/My Photo.jpg");
  ASSERT_GT(size, 0);
  EXPECT_EQ(Field(fidImageSize), std::to_string(size));
  // The kilobyte size is the byte size divided by 1024 with integer division.
  EXPECT_EQ(Field(fidImageKbSize), std::to_string(size / 1024));
  EXPECT_EQ(objects_.size(), 1u);

  EXPECT_EQ(Field(fidThumbUrl), "images/tn_My%20Photo.jpg");
  EXPECT_EQ(Field(fidThumbWidth), "150");
  EXPECT_EQ(Field(fidThumbHeight), "112");
  TImageInfo thumb;
  // The thumbnail file itself is measured to confirm that the written file matches the fields.
  GetImageInfo(album_ + "/images/tn_My Photo.jpg", thumb);
  EXPECT_TRUE(thumb.valid);
  EXPECT_EQ(thumb.width, 150);
  // Asking again reuses both objects.
  EXPECT_EQ(Field(fidThumbUrl), "images/tn_My%20Photo.jpg");
  EXPECT_EQ(Field(fidFileUrl), "images/My%20Photo.jpg");
  EXPECT_EQ(objects_.size(), 2u);
  // Without a picture nothing is produced.
  info_.current_picture = nullptr;
  EXPECT_EQ(Field(fidFileUrl), "");
  EXPECT_EQ(objects_.size(), 2u);
}

// Responsive copies are made only for widths below the 600-pixel display width: 300 is made, 1280
// is not, and the display copy takes its place at 600w. The thumbnail switches ask for a
// double-size copy and no WebP, so the thumbnail srcset pairs 1x with a 2x file of 300 by 225,
// twice 150 by 112.5.
TEST_F(TemplateFieldsImageTest, ResponsiveFieldsListTheCopiesMade) {
  TResponsiveOptions pictures;
  pictures.widths = {300, 1280};
  context_.picture_switches.responsive = std::make_shared<const TResponsiveOptions>(pictures);
  TResponsiveOptions thumbs;
  thumbs.double_size = true;
  thumbs.webp = false;
  context_.thumbnail_switches.responsive = std::make_shared<const TResponsiveOptions>(thumbs);
  // Quotes and tags in the description test the alt text: tags are dropped and quotes become
  // &quot;.
  picture_.fldDescription = "Sunset \"at\" <b>the</b> beach & more";

  // The 800 x 600 source shown 600 x 450: a 300 pixels wide copy in both
  // formats, and the display copy standing for the wider widths in both
  // lists (nothing wider than it is published).
  EXPECT_EQ(Field(fidImageSrcSet), "images/My%20Photo-300.jpg 300w, images/My%20Photo.jpg 600w");
  EXPECT_EQ(Field(fidImageWebpSrcSet),
            "images/My%20Photo-300.webp 300w, images/My%20Photo.jpg 600w");
  // The widest real WebP copy stands for the display copy.
  EXPECT_EQ(Field(fidImageWebpUrl), "images/My%20Photo-300.webp");
  EXPECT_EQ(Field(fidImagePicture),
            "<picture><source type=\"image/webp\" srcset=\"images/My%20Photo-300.webp 300w, "
            "images/My%20Photo.jpg 600w\" sizes=\"(max-width: 600px) 100vw, 600px\">"
            "<img src=\"images/My%20Photo.jpg\" srcset=\"images/My%20Photo-300.jpg 300w, "
            "images/My%20Photo.jpg 600w\" sizes=\"(max-width: 600px) 100vw, 600px\" "
            "width=\"600\" height=\"450\" alt=\"Sunset &quot;at&quot; the beach &amp; more\" "
            "loading=\"lazy\"></picture>");
  for (const char* name : {"My Photo-300.jpg", "My Photo-300.webp"})
    EXPECT_TRUE(FileExists(album_ + "/images/" + name)) << name;
  for (const char* name : {"My Photo-600.webp", "My Photo-800.jpg", "My Photo-1280.webp"})
    EXPECT_FALSE(FileExists(album_ + "/images/" + name)) << name;
  const std::string thumb_srcset = Field(fidThumbSrcSet);
  // Only the first entry is compared exactly; the 2x entry is checked through the file it names
  // below.
  EXPECT_EQ(thumb_srcset.substr(0, thumb_srcset.find(", ")), "images/tn_My%20Photo.jpg 1x");
  EXPECT_NE(thumb_srcset.find("2x"), std::string::npos) << thumb_srcset;
  TImageInfo hidpi;
  GetImageInfo(album_ + "/images/tn_My Photo@2x.jpg", hidpi);
  EXPECT_TRUE(hidpi.valid);
  EXPECT_EQ(hidpi.width, 300);
  EXPECT_EQ(hidpi.height, 225);

  // A picture without a description is named by its name.
  picture_.fldDescription.clear();
  EXPECT_NE(Field(fidImagePicture).find(" alt=\"My Photo\" "), std::string::npos);
}

// Without responsive options, every list holds the display copy alone and no -640 copies appear.
TEST_F(TemplateFieldsImageTest, WithoutTheOptionTheFieldsGiveThePlainJpeg) {
  EXPECT_EQ(Field(fidImageSrcSet), "images/My%20Photo.jpg 600w");
  EXPECT_EQ(Field(fidImageWebpSrcSet), "images/My%20Photo.jpg 600w");
  EXPECT_EQ(Field(fidImageWebpUrl), "images/My%20Photo.jpg");
  EXPECT_EQ(Field(fidThumbSrcSet), "images/tn_My%20Photo.jpg");
  EXPECT_EQ(Field(fidImagePicture),
            "<picture><img src=\"images/My%20Photo.jpg\" width=\"600\" height=\"450\" "
            "alt=\"Sunset::Taken at the beach &amp; more\" loading=\"lazy\"></picture>");
  EXPECT_FALSE(FileExists(album_ + "/images/My Photo-640.jpg"));
  EXPECT_FALSE(FileExists(album_ + "/images/My Photo-640.webp"));
}

// A source that does not exist still gives a URL, while its width reads 0.
TEST_F(TemplateFieldsImageTest, AMissingPictureFallsBackToItsOwnPath) {
  picture_.fldFullName = pics_ + "/Gone.jpg";
  picture_.fldFileName = "Gone";
  std::string url = Field(fidFileUrl);
  EXPECT_FALSE(url.empty());
  EXPECT_EQ(Field(fidImageWidth), "0");  // an object that could not measure its file
}

// The capture fields of real JPEG files with EXIF written by exiftool: the
// album date format, escaping, parts left out, and the tags read once per
// file.
TEST_F(TemplateFieldsTest, CaptureFieldsOfRealFiles) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  struct TCase {
    const char* name;
    const char* tags;
    std::vector<std::pair<int, std::string>> fields;
  };
  const std::vector<TCase> cases = {
      {"full",
       "'-DateTimeOriginal=2021:06:01 07:08:09' -Make=Canon '-Model=Canon EOS R6'"
       " '-LensModel=RF 24-105mm <F4>' -ExposureTime=0.004 -FNumber=5.6 -ISO=200"
       " -FocalLength=35",
       {{fidImageDateTaken, "01.06.2021 07:08"},
        {fidImageCamera, "Canon EOS R6"},
        {fidImageLens, "RF 24-105mm &lt;F4&gt;"},
        {fidImageExposure, "1/250 s, f/5.6, ISO 200, 35 mm"},
        {fidImageShutter, "1/250 s"},
        {fidImageAperture, "f/5.6"},
        {fidImageIso, "ISO 200"},
        {fidImageFocalLength, "35 mm"}}},
      {"partial",
       "'-Make=Ben & Jerry' -Model=Cam1 -FNumber=8 -ExposureTime=2",
       {{fidImageDateTaken, ""},
        {fidImageCamera, "Ben &amp; Jerry Cam1"},
        {fidImageLens, ""},
        {fidImageExposure, "2 s, f/8"},
        {fidImageIso, ""},
        {fidImageFocalLength, ""}}},
      {"no_date_value",
       "'-DateTimeOriginal=    :  :     :  :  ' -ISO=100",
       {{fidImageDateTaken, ""}, {fidImageExposure, "ISO 100"}, {fidImageCamera, ""}}},
  };
  window_.cmbDateFormat = "dd.mm.yyyy hh:nn";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.file(std::string(c.name) + ".jpg");
    test::WritePicture(file, test::DetailRaster(16, 16));
    test::SetExif(file, c.tags);
    TPictureItem picture = picture_;
    picture.fldFullName = file;
    // The record's size is set from the written file, so the record describes that file.
    picture.fldFileSize = static_cast<int64_t>(test::ReadFile(file).size());
    info_.current_picture = &picture;
    for (const auto& [id, value] : c.fields) {
      EXPECT_EQ(Field(id), value) << FieldNameFromId(id);
      // The conditional form gives the same text (an empty one drops its line).
      EXPECT_EQ(Field(-id), value) << FieldNameFromId(id);
    }
  }

  // The tags are read once: a file changed behind the record's back keeps
  // its values until the record says the file changed.
  const std::string file = dir_.file("full.jpg");
  TPictureItem picture = picture_;
  picture.fldFullName = file;
  picture.fldFileSize = static_cast<int64_t>(test::ReadFile(file).size());
  info_.current_picture = &picture;
  ASSERT_EQ(Field(fidImageCamera), "Canon EOS R6");
  // exiftool changes the model while the record's date and size stay as they were.
  test::SetExif(file, "-Model=R5");
  EXPECT_EQ(Field(fidImageCamera), "Canon EOS R6");
  // Moving the record's file date by one second makes the next field read the tags again, giving
  // Canon R5 with the make still in the file.
  picture.fldFileDate += 1;
  EXPECT_EQ(Field(fidImageCamera), "Canon R5");
  window_.cmbDateFormat.clear();  // the default album format
  // The default format spells out the month, which depends on LC_TIME. The C locale gives English
  // names, and TearDown restores the saved locale.
  std::setlocale(LC_TIME, "C");
  EXPECT_EQ(Field(fidImageDateTaken), "June 01, 2021");
}

}  // namespace
}  // namespace pictavo
