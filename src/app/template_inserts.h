#pragma once
// What the template editor's insert commands put into a template: the
// entries of the data field, conditional field and section delimiter menus
// (caption, tip and inserted text) and the album-options block made from the
// window's boxes.
#include <string>
#include <vector>

namespace pictavo {

struct TWindowState;

struct TInsertEntry {
  std::string caption;  // menu caption ("Image Kb Size", "Body &Start")
  std::string hint;     // status text: "Inserts the field {ImageKbSize}"
  std::string text;     // inserted at the caret
  std::string tip;      // what the inserted text means
};

// The field names offered by the menus, in menu order: the data fields, and
// the page conditions that only the conditional menu offers.
const std::vector<std::string>& InsertableDataFields();
const std::vector<std::string>& InsertablePageConditions();

// A field name as a menu caption: a blank before every upper-case letter
// after the first character ("ImageKbSize" gives "Image Kb Size").
std::string FieldCaption(const std::string& name);

// "Insert Data Fie&ld": {Name} for every data field.
std::vector<TInsertEntry> DataFieldEntries();
// "Insert Co&nditional Field": {_Name} for every data field, then
// <!--{_Name}--> for every page condition.
std::vector<TInsertEntry> ConditionalFieldEntries();
// "Insert Section &Delimiter": <!--BODY_START--> and the other three.
std::vector<TInsertEntry> SectionDelimiterEntries();

// "Insert Al&bum Options": the block filled from the window, lines ended by
// CR LF (the closing "-->" too).
std::string AlbumOptionsBlock(const TWindowState& state);

}  // namespace pictavo
