/*
 * Answers the main window's questions as plain functions of small state structs: captions and help
 * texts per tab, the window caption, which commands and named controls can be used, the history
 * boxes' menus, and what a dropped file does. Besides the two text constants, the only stored data
 * is the list of held controls, built once on first use. Callers may therefore ask in any order
 * and as often as the display needs.
 */
#include "app/main_window_model.h"

#include <algorithm>

#include "app/album_settings.h"
#include "pictures/picture_collection.h"
#include "platform/paths.h"
#include "template/date_format.h"

namespace pictavo {

const char kLoadingCaption[] = "Loading...";
const char kReadyText[] = "Ready (press F1 for Help)";

std::string TabCaption(TTabTag tag, const TTabView& view) {
  // A tag value outside the eight cases falls through to the empty caption after the switch.
  switch (tag) {
    case TTabTag::MainSettings:
      return "&1. Main Settings";
    case TTabTag::ListOfPictures:
      return "&2. List of Pictures";
    case TTabTag::PageDetails:
      return "&3. Page Details";
    case TTabTag::MakeAlbum:
      return view.upload_mode ? "&4. Upload" : "&4. Make Album";
    case TTabTag::AlbumsList:
      return "&5. Albums List";
    case TTabTag::Options:
      return view.options_page_two ? "&Options-2" : "&Options-1";
    case TTabTag::TemplateEditor:
      return "&Template Editor";
    case TTabTag::News:
      return "News";
  }
  return {};
}

std::string TabHelpText(TTabTag tag, const TTabView& view, const std::string& product_name) {
  switch (tag) {
    case TTabTag::MainSettings:
      return "1. Select a template to define the appearance of your album and choose the picture "
             "selection method. If you choose the folder-based method, pick the folder that "
             "contains your pictures and a file filter to limit the range of pictures used for "
             "your album.";
    case TTabTag::ListOfPictures:
      // The two texts describe different controls (the Delete key versus the Add and Remove
      // buttons), so the text follows view.folder_mode.
      if (view.folder_mode) {
        return "2. The list shows all pictures matching your criteria. To remove images you "
               "don't want in your album, just select them and press the Delete key. You can "
               "add a description for each image by selecting it and typing text in the \"Edit "
               "description\" box. ";
      }
      return "2. Click on the Add button to add pictures to the list. You can select multiple "
             "files from the File dialog. To remove pictures from the list, select them and "
             "click on the Remove button.";
    case TTabTag::PageDetails:
      return "3. Choose a name for your album files and optionally set the maximum number of "
             "pictures per page. The other fields can be used by your chosen template to build "
             "the album. Note that all fields are optional. Disabled fields indicate they are "
             "ignored by the current template.";
    case TTabTag::MakeAlbum:
      if (view.upload_mode) {
        return "4. Choose an upload profile or enter the necessary information to connect to "
               "your Web server. You can leave the ID and Password field blank if you want to "
               "make an anonymous upload. Alternatively, you can enter a local folder name in "
               "which the album will be stored; you can then upload the files later with any "
               "FTP program.";
      }
      return "4. Optionally choose a folder name for your album files (e.g. Summer99). Click on "
             "\"Build Album\" to start building your album, and choose the corresponding "
             "buttons to preview and upload it.";
    case TTabTag::AlbumsList:
      return "5. The grid contains your collection of albums. You can add or remove albums from "
             "the list. Click on the \"Show Album\" button to display the selected album in your "
             "browser.";
    case TTabTag::Options:
      if (view.options_page_two) {
        return "Options: advanced settings to control the behavior of " + product_name +
               ". Click on the Back button to display the main options.";
      }
      return "Options: the fields in the first section can be used by templates for the "
             "creation of your albums. The checkboxes in the second section control various "
             "aspects of the program. Click on the More button to access more advanced "
             "settings.";
    case TTabTag::TemplateEditor:
      return "Template: edit the contents and press Ctrl+S to save your changes. You can use "
             "the shortcut menu to access common editing tasks, as well as to insert fields and "
             "option settings.";
    case TTabTag::News:
      return "News: announcements about " + product_name +
             ". Checking for news is switched off in this version; nothing is fetched from the "
             "Internet.";
  }
  return {};
}

std::string WindowCaption(bool window_ready, const TAlbumSettingsState& session) {
  // An explicit session.Caption wins over the caption built from the settings file name and its
  // changed flag.
  if (!window_ready) return kLoadingCaption;
  if (!session.Caption.empty()) return session.Caption;
  return SettingsCaption(session.CurrentSettingsFile, session.SettingsChanged, "Pictavo");
}

TCommandEnabling EnabledCommands(const TCommandState& s) {
  TCommandEnabling e;
  // A build and an upload hold the same commands, so either one counts as running.
  const bool running = s.busy || s.transfer_running;
  e.file_new = !running;
  e.file_open = !running;
  // Saving follows the active tab: on the editor it saves the template, elsewhere the settings.
  // Upload mode disables it, but running work does not.
  e.file_save = !s.upload_mode && (s.editor_tab_active ? s.template_modified : s.settings_changed);
  e.file_save_as = true;
  e.thumbnails = s.grid_has_rows && !running;
  // Reads as: not in upload mode, pictures available either from a folder or as grid rows, and
  // nothing running. Hand picking with an empty grid leaves it off.
  e.quick_build = !s.upload_mode && !(!s.folder_mode && !s.grid_has_rows) && !running;
  e.resume_upload = !running;
  e.options = !s.upload_mode;
  e.close_page = s.editor_tab_active && !running;
  // Unlike file_save, the Tabs menu's save ignores upload mode.
  e.tabs_save = s.editor_tab_active ? s.template_modified : s.settings_changed;
  e.tabs_save_caption = s.editor_tab_active ? "&Save Template" : "&Save Settings";
  return e;
}

const std::vector<std::string_view>& ControlsHeldWhileWorkRuns() {
  // The static list is built once and returned by reference. HeldWhileWorkRuns searches it
  // linearly with exact, case-sensitive names.
  static const std::vector<std::string_view> kHeld = {
      // Tab 1: template and picture choice.
      "cmbTemplate", "btnEditTemplate", "cbxPickManually", "cbxIncludeSubFolders", "vclShellTree",
      "cmbPreviousFolders", "cmbFileFilters", "edtExclusionFilters", "btnQuickBuild",
      // Tab 2: the picture list.
      "btnInclude", "btnExclude", "btnAddImages", "btnRemoveImages", "btnUp", "btnDown",
      "cmbSorting",
      // Tab 4: the album folder and the commands that make, send or delete it.
      "edtOutputDir", "btnBuildPages", "btnUpload", "btnDeletePages", "btnCalculateSize"};
  return kHeld;
}

bool HeldWhileWorkRuns(std::string_view control) {
  const auto& held = ControlsHeldWhileWorkRuns();
  return std::find(held.begin(), held.end(), control) != held.end();
}

bool WindowControlEnabled(std::string_view control, const std::set<std::string>& disabled,
                          bool work_running) {
  // Work is checked first, so a held control stays off while work runs even when the template
  // leaves it enabled.
  if (work_running && HeldWhileWorkRuns(control)) return false;
  // The set's default comparator takes a std::string key, hence the copy of the view.
  return disabled.find(std::string(control)) == disabled.end();
}

std::string HandExclusionsDroppedText(int count) {
  // Zero or negative counts give "", 1 gives the singular text, and 3 gives "3 pictures excluded
  // by hand are included again".
  if (count <= 0) return {};
  return count == 1 ? "The picture excluded by hand is included again"
                    : std::to_string(count) + " pictures excluded by hand are included again";
}

void PutFirstInHistory(std::vector<std::string>& items, const std::string& text) {
  if (text.empty()) return;
  // Every equal entry goes, so duplicates collapse: {"a","b","a"} with "a" becomes {"a","b"}. The
  // list is not capped here.
  items.erase(std::remove(items.begin(), items.end(), text), items.end());
  items.insert(items.begin(), text);
}

std::string AddImagesDialogFilter() {
  std::string filter;
  // Each caption and its ";"-separated masks are joined with "|", the format DialogNameFilters
  // reads: two pairs give "Pictures|*.jpg;*.png|All files|*.*".
  for (const auto& [caption, masks] : AddImagesFilters()) {
    if (!filter.empty()) filter += '|';
    filter += caption + '|' + masks;
  }
  return filter;
}

std::string DateFormatHint(const std::string& format) {
  std::string today;
  try {
    today = DateToday(format);
  } catch (const std::exception&) {
    today = "???";
  }
  return today + "|Controls format of date used in album pages";
}

THistoryMenu HistoryMenuRules(THistoryBox box, int count, bool selected) {
  THistoryMenu m;
  switch (box) {
    case THistoryBox::PictureFilter:
      // Removing needs a second entry, so the last picture filter can never be taken out.
      // clear_list keeps its false default, and the command is hidden.
      m.remove_item = selected && count >= 2;
      m.clear_list_visible = false;
      break;
    case THistoryBox::ReuseFolder:
      // Entries leave this box only all at once.
      m.remove_item = false;
      m.clear_list = count > 0;
      break;
    case THistoryBox::Other:
      m.remove_item = selected && count > 0;
      m.clear_list = count > 0;
      break;
  }
  return m;
}

TDropAction DroppedFileAction(const std::string& path, const TDropState& s, bool is_folder) {
  // Running work and an empty path are checked before anything else, so no drop acts while a build
  // or an upload runs, folders included.
  if (s.busy || s.transfer_running || path.empty()) return TDropAction::None;
  if (is_folder) {
    return s.window_ready && s.active_tab == TTabTag::MainSettings && !s.pick_manually
               ? TDropAction::PictureFolder
               : TDropAction::None;
  }
  const std::string ext = FileExtLower(path);
  // Settings files and resume logs act on any tab and without window_ready. Only the remaining
  // cases look at the tab.
  if (ext == "alb") return TDropAction::LoadSettings;
  if (ext == "ftp") return TDropAction::ResumeUpload;
  // Any other file on the albums tab joins the list, whatever its type: "photo.jpg" there gives
  // AddAlbum, while on tab 2 with manual picking ticked and enabled it gives AddPicture.
  if (s.active_tab == TTabTag::AlbumsList) return TDropAction::AddAlbum;
  if (s.window_ready && s.active_tab == TTabTag::ListOfPictures && s.pick_manually &&
      s.pick_manually_enabled) {
    return TDropAction::AddPicture;
  }
  return TDropAction::None;
}

}  // namespace pictavo
