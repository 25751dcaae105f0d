/*
 * Maps the field names written in templates to field ids and back. FieldIdFromName upper-cases the
 * name, tries the prefix table first and then every canonical name in kFieldNames, whose index is
 * the id; FieldNameFromId reads the same table. Both treat a leading "_" as the negated id, so -14
 * gives "_PageNext", which gives -14 again.
 */
#include "template/field_ids.h"

#include <array>
#include <cstdlib>

namespace pictavo {

namespace {

// Canonical names by id; empty for the ids that have none.
constexpr std::array<std::string_view, kLastFieldId + 1> kFieldNames = {
    "",            // 0
    "DefaultExt",  // 1
    "FileUrl",
    "FileName",
    "FileNoExt",
    "FileDosName",
    "CharSet",
    "BaseUrl",
    "BackImage",
    "BackColor",
    "TextColor",
    "LinkColor",
    "VLinkColor",
    "PageName",
    "PageNext",
    "PagePrev",
    "PageFirst",
    "PageLast",
    "PageIndex",
    "PageCount",
    "PageTitle",
    "PageInfo",
    "PageKeywords",
    "PageContents",
    "ImageFolder",
    "ImageName",
    "ImageIndex",
    "ImageCount",
    "ImageDate",
    "ImageSize",
    "ImageKbSize",
    "ImageWidth",
    "ImageHeight",
    "ImageTagWidth",
    "ImageTagHeight",
    "ItemInfo",
    "ImageHtmlName",
    "ImageInfo",
    "ImageTitle",
    "ThumbUrl",
    "ThumbWidth",
    "ThumbHeight",
    "ThumbDefWidth",
    "ThumbDefHeight",
    "PageImageIndex",
    "PageImageCount",
    "AuthorName",
    "AuthorEmail",
    "AuthorHomepage",
    "AuthorCopyright",
    "DateToday",
    "IsSinglePage",
    "IsMultiPage",
    "IsMultiItem",
    "IsFirstPage",
    "IsMiddlePage",
    "IsLastPage",
    "IsImageFile",
    "IsHtmlFile",
    "IsLandscape",
    "IsPortrait",
    "IsNoItemInfo",
    "",  // 62 MERGE:
    "",  // 63 LINK:
    "AppName",
    "AppVersion",
    "",
    "",
    "",
    "",
    "",  // 66..70 parameterised
    "ImageSrcSet",
    "ImageWebpSrcSet",
    "ImageWebpUrl",
    "ImagePicture",
    "ThumbSrcSet",
    "ImageDateTaken",
    "ImageCamera",
    "ImageLens",
    "ImageExposure",
    "ImageShutter",
    "ImageAperture",
    "ImageIso",
    "ImageFocalLength",
};

// Names matched by their beginning: anything may follow.
struct TPrefixName {
  // Upper-case text that the upper-cased name must start with.
  std::string_view prefix;
  int id;
};
// Tried before the full names, first match first, so "TextColorRed" gives fidTextColor and
// "link:page.htm" gives fidLink.
constexpr std::array<TPrefixName, 10> kPrefixNames = {{
    {"CALC:", fidCalc},
    {"CLEARTAGS:", fidClearTags},
    {"LINK:", fidLink},
    {"MERGE:", fidMerge},
    {"USEBEST:", fidUseBest},
    {"USEGREATER:", fidUseGreater},
    {"USESMALLER:", fidUseSmaller},
    {"LINKCOLOR", fidLinkColor},
    {"TEXTCOLOR", fidTextColor},
    {"VLINKCOLOR", fidVLinkColor},
}};

// ASCII only: every other byte, non-ASCII letters included, is returned unchanged.
char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares the upper-cased name with an exact name, ASCII case only.
bool EqualsUpper(std::string_view upper, std::string_view name) {
  // The table name is upper-cased per character here, so the table keeps its mixed case.
  if (upper.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (upper[i] != UpperChar(name[i])) return false;
  }
  return true;
}

}  // namespace

int FieldIdFromName(std::string_view name) {
  bool conditional = false;
  if (!name.empty() && name.front() == '_') {
    conditional = true;
    name.remove_prefix(1);
  }
  // Checked after the "_" is removed: "_Calc" leaves four characters and gives 0.
  if (name.size() < 5) return 0;
  std::string upper(name);
  for (char& c : upper) c = UpperChar(c);

  int id = 0;
  for (const auto& entry : kPrefixNames) {
    // A name shorter than the prefix compares unequal.
    if (upper.compare(0, entry.prefix.size(), entry.prefix) == 0) {
      id = entry.id;
      break;
    }
  }
  if (id == 0) {
    // The empty entries (62, 63 and 66 to 70) are skipped, so those ids come only from the
    // prefixes.
    for (int i = kFirstFieldId; i <= kLastFieldId; ++i) {
      if (!kFieldNames[static_cast<size_t>(i)].empty() &&
          EqualsUpper(upper, kFieldNames[static_cast<size_t>(i)])) {
        id = i;
        break;
      }
    }
  }
  // An unknown name stays 0 either way; "_pagenext" gives -14.
  return conditional ? -id : id;
}

std::string FieldNameFromId(int id) {
  const int absolute = std::abs(id);
  // Id 0 and ids beyond 83, either sign, give the empty text.
  if (absolute < kFirstFieldId || absolute > kLastFieldId) return {};
  std::string_view name = kFieldNames[static_cast<size_t>(absolute)];
  if (name.empty()) return {};
  return id < 0 ? "_" + std::string(name) : std::string(name);
}

}  // namespace pictavo
