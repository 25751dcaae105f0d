/*
 * Builds the entries of the template editor's insert menus and the album-options block. Field
 * names come from field ids through FieldNameFromId. FieldEntry turns each name into one entry:
 * its caption comes from FieldCaption, its tip joins the tag to its meaning from kFieldMeanings,
 * and its text depends on the use, which is a data field, a conditional field or a page condition.
 * The name lists are built once and shared by the data and conditional menus, so both list the
 * data fields in the same order. Section delimiters come from fixed captions, and the options
 * block comes from the window's state.
 */
#include "app/template_inserts.h"

#include <cctype>
#include <utility>

#include "platform/paths.h"
#include "settings/window_state.h"
#include "template/field_ids.h"

namespace pictavo {

namespace {

// What each field stands for, shown as the menu entry's tip.
const std::pair<const char*, const char*> kFieldMeanings[] = {
    {"FileUrl", "address of the picture's image file"},
    {"FileName", "file name of the picture's image file, as an address"},
    {"FileNoExt", "the picture's file name without extension"},
    {"FileDosName", "file name of the picture's image file, unchanged"},
    {"CharSet", "the character set chosen on the Page Details tab"},
    {"BaseUrl", "the base URL of the album"},
    {"BackImage", "address of the background image"},
    {"BackColor", "background colour (RRGGBB)"},
    {"TextColor", "text colour (RRGGBB)"},
    {"LinkColor", "link colour (RRGGBB)"},
    {"VLinkColor", "visited-link colour (RRGGBB)"},
    {"PageName", "file name of the current page"},
    {"PageNext", "file name of the next page"},
    {"PagePrev", "file name of the previous page"},
    {"PageFirst", "file name of the first page"},
    {"PageLast", "file name of the last page"},
    {"PageIndex", "number of the current page"},
    {"PageCount", "number of pages"},
    {"PageTitle", "the page title"},
    {"PageInfo", "the page description"},
    {"PageKeywords", "the page keywords"},
    {"PageContents", "address of the album's contents page"},
    {"ImageFolder", "address of the picture's folder"},
    {"ImageName", "the picture's name"},
    {"ImageIndex", "running number of the picture in the album"},
    {"ImageCount", "number of pictures in the album"},
    {"ImageDate", "date of the picture file"},
    {"ImageSize", "size of the picture file in bytes"},
    {"ImageKbSize", "size of the picture file in kilobytes"},
    {"ImageWidth", "width of the picture in pixels"},
    {"ImageHeight", "height of the picture in pixels"},
    {"ImageTagWidth", "display width for an IMG tag"},
    {"ImageTagHeight", "display height for an IMG tag"},
    {"ItemInfo", "the picture's description"},
    {"ImageHtmlName", "address of the picture's own page"},
    {"ImageInfo", "the description's part after \"::\""},
    {"ImageTitle", "the description's part before \"::\""},
    {"ThumbUrl", "address of the picture's thumbnail"},
    {"ThumbWidth", "width of the thumbnail"},
    {"ThumbHeight", "height of the thumbnail"},
    {"ThumbDefWidth", "maximum thumbnail width"},
    {"ThumbDefHeight", "maximum thumbnail height"},
    {"PageImageIndex", "position of the picture on its page"},
    {"PageImageCount", "pictures per page"},
    {"AuthorName", "the author's name from the options"},
    {"AuthorEmail", "the author's e-mail address"},
    {"AuthorHomepage", "the author's homepage"},
    {"AuthorCopyright", "the copyright text"},
    {"DateToday", "today's date in the album date format"},
    {"IsSinglePage", "the album has a single page"},
    {"IsMultiPage", "the album has several pages"},
    {"IsMultiItem", "the page shows several pictures"},
    {"IsFirstPage", "the first page"},
    {"IsMiddlePage", "neither the first nor the last page"},
    {"IsLastPage", "the last page"},
    {"IsImageFile", "the item is a picture"},
    {"IsHtmlFile", "the item is a web page"},
    {"IsLandscape", "the picture is wider than high"},
    {"IsPortrait", "the picture is higher than wide"},
    {"IsNoItemInfo", "the picture has no description"},
    {"ImageSrcSet", "the picture's JPEG copies as a srcset list"},
    {"ImageWebpSrcSet", "the picture's WebP copies as a srcset list"},
    {"ImageWebpUrl", "address of the WebP copy that stands for the picture"},
    {"ImagePicture", "a ready <picture> element with the copies, width, height and alt text"},
    {"ThumbSrcSet", "the thumbnail and its double-size copy as a srcset list"},
    {"ImageDateTaken", "when the photo was taken (EXIF), in the album date format"},
    {"ImageCamera", "the camera's make and model (EXIF)"},
    {"ImageLens", "the lens (EXIF)"},
    {"ImageExposure", "shutter, aperture, ISO and focal length (EXIF)"},
    {"ImageShutter", "the exposure time, such as 1/250 s (EXIF)"},
    {"ImageAperture", "the aperture, such as f/5.6 (EXIF)"},
    {"ImageIso", "the ISO speed (EXIF)"},
    {"ImageFocalLength", "the focal length, such as 35 mm (EXIF)"},
};

// A linear search by exact, case-sensitive name; a name missing from the table gives an empty
// meaning, so its tip ends just after the colon.
std::string FieldMeaning(const std::string& name) {
  for (const auto& [field, meaning] : kFieldMeanings)
    if (name == field) return meaning;
  return {};
}

// Every id from first to last, both ends included; a last below first gives an empty list.
std::vector<std::string> FieldNames(int first, int last) {
  std::vector<std::string> names;
  for (int id = first; id <= last; ++id) names.push_back(FieldNameFromId(id));
  return names;
}

// Data inserts {Name}; Conditional inserts {_Name}, whose line is dropped when the field is empty;
// Condition wraps {_Name} in an HTML comment, and that line is kept only when the condition holds.
enum class TFieldUse { Data, Conditional, Condition };

TInsertEntry FieldEntry(const std::string& name, TFieldUse use) {
  // For ImageDate used as Conditional, the tag is "{_ImageDate}" and the hint reads "Inserts the
  // field {_ImageDate}".
  const std::string tag = (use == TFieldUse::Data ? "{" : "{_") + name + "}";
  TInsertEntry entry;
  entry.caption = FieldCaption(name);
  entry.hint = "Inserts the field " + tag;
  switch (use) {
    case TFieldUse::Data:
      entry.text = tag;
      entry.tip = tag + ": " + FieldMeaning(name);
      break;
    case TFieldUse::Conditional:
      entry.text = tag;
      entry.tip = tag + ": " + FieldMeaning(name) + "; the line is left out when it is empty";
      break;
    case TFieldUse::Condition:
      // For IsFirstPage, the text is "<!--{_IsFirstPage}-->" and the tip reads
      // "<!--{_IsFirstPage}-->: the line is kept only when the first page".
      entry.text = "<!--" + tag + "-->";
      entry.tip = entry.text + ": the line is kept only when " + FieldMeaning(name);
      break;
  }
  return entry;
}

}  // namespace

// Built on the first call only and kept for the rest of the run. The two id ranges are joined, so
// any ids that lie between fidDateToday and fidImageSrcSet are not offered.
const std::vector<std::string>& InsertableDataFields() {
  // The fields of every album, then those of responsive pictures and of the
  // photo's capture data.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names = FieldNames(fidFileUrl, fidDateToday);
    for (const std::string& name : FieldNames(fidImageSrcSet, fidImageFocalLength))
      names.push_back(name);
    return names;
  }();
  return kNames;
}

// The predicate ids form one inclusive range; only the conditional menu uses them.
const std::vector<std::string>& InsertablePageConditions() {
  static const std::vector<std::string> kNames =
      FieldNames(kFirstPredicateFieldId, kLastPredicateFieldId);
  return kNames;
}

std::string FieldCaption(const std::string& name) {
  std::string caption;
  for (size_t i = 0; i < name.size(); ++i) {
    // A blank goes before each upper-case letter except the first character, so "PageImageCount"
    // gives "Page Image Count"; digits and lower-case letters never get one.
    if (i > 0 && std::isupper(static_cast<unsigned char>(name[i]))) caption += ' ';
    caption += name[i];
  }
  return caption;
}

std::vector<TInsertEntry> DataFieldEntries() {
  std::vector<TInsertEntry> entries;
  for (const std::string& name : InsertableDataFields())
    entries.push_back(FieldEntry(name, TFieldUse::Data));
  return entries;
}

std::vector<TInsertEntry> ConditionalFieldEntries() {
  std::vector<TInsertEntry> entries;
  for (const std::string& name : InsertableDataFields())
    entries.push_back(FieldEntry(name, TFieldUse::Conditional));
  // Page conditions come after all data fields, so every {_Name} entry precedes the <!--{_Name}-->
  // entries.
  for (const std::string& name : InsertablePageConditions())
    entries.push_back(FieldEntry(name, TFieldUse::Condition));
  return entries;
}

std::vector<TInsertEntry> SectionDelimiterEntries() {
  std::vector<TInsertEntry> entries;
  // The "&" marks the accelerator letter of the menu caption and is dropped from the inserted
  // word.
  for (const char* caption : {"Body &Start", "Body &End", "Contents S&tart", "Contents E&nd"}) {
    // The caption upper-cased, without "&", its first blank made "_".
    std::string word;
    for (const char* p = caption; *p; ++p)
      if (*p != '&') word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // Each of the four captions has a blank, so the find always succeeds here: "Contents S&tart"
    // gives "CONTENTS START" and then "CONTENTS_START".
    word[word.find(' ')] = '_';
    const std::string text = "<!--" + word + "-->";
    // The tip is chosen from the word: "BODY_START" gives ": the body, repeated for the pictures
    // begins here", and "CONTENTS_END" gives ": end of the contents section".
    const bool body = word.rfind("BODY", 0) == 0;
    const bool start = word.find("START") != std::string::npos;
    const std::string meaning = std::string(start ? ": the " : ": end of the ") +
                                (body ? "body, repeated for the pictures" : "contents section") +
                                (start ? " begins here" : "");
    // The braces follow the field order of TInsertEntry: caption, hint, text, tip.
    entries.push_back({caption, "Inserts the section delimiter " + text, text, text + meaning});
  }
  return entries;
}

std::string AlbumOptionsBlock(const TWindowState& s) {
  // Folder and file name are joined by "/", the separator the build splits
  // output names at.
  const std::string output =
      s.edtOutputDir.empty() ? s.edtOutputName : JoinPath(s.edtOutputDir, s.edtOutputName);
  // Several lines carry fixed values: the password line is always written empty, and auto-connect
  // and passive mode are always "No". With no output folder the output name stands alone, so
  // "album" stays "album".
  const std::string lines[] = {
      "<!--ALBUM-OPTIONS",
      "OutputName=" + output,
      "Folder=" + s.vclShellTree,
      std::string("IncludeSubFolders=") + (s.cbxIncludeSubFolders ? "Yes" : "No"),
      "Include=" + s.cmbFileFilters,
      "Exclude=" + s.edtExclusionFilters,
      "Sort=" + s.cmbSorting,
      "PicsPerPage=" + s.edtMaxImages,
      "IterateGrid=Yes",
      "IsContentsPage=No",
      "TemplateBuild=",
      "FTP_AutoConnect=No",
      "FTP_PassiveMode=No",
      "FTP_Host=" + s.edtHostName,
      "FTP_UserId=" + s.edtUserId,
      "FTP_Password=",
      "FTP_HtmlDir=" + s.edtHtmlFolder,
      "FTP_ImageDir=" + s.edtMediaFolder,
      "-->",
  };
  std::string block;
  // Every line, the closing "-->" included, ends with CR LF, so the block itself ends with a line
  // break.
  for (const std::string& line : lines) block += line + "\r\n";
  return block;
}

}  // namespace pictavo
