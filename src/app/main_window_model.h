#pragma once
// What the main window shows and allows, as data: the tabs' captions and
// help texts, the window caption, which commands are enabled in which state,
// and what a file dropped on the window (or named on the command line) does.
// The Qt window asks these functions; tests ask them without a display.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

struct TAlbumSettingsState;

// Tab tags, in the order the tabs stand.
enum class TTabTag : int {
  MainSettings = 1,
  ListOfPictures = 2,
  PageDetails = 3,
  MakeAlbum = 4,
  AlbumsList = 5,
  Options = 6,
  TemplateEditor = 7,
  News = 8,
};
constexpr int kTabCount = 8;

// The caption the window and the application carry until start-up is done.
extern const char kLoadingCaption[];
// The status text of an idle window.
extern const char kReadyText[];

// What the tab captions and help texts depend on.
struct TTabView {
  bool folder_mode = true;        // pictures come from a folder (not picked by hand)
  bool upload_mode = false;       // the upload panel of tab 4 is open
  bool options_page_two = false;  // the options tab shows its second page
};

// "&1. Main Settings" ...; tab 4 reads "&4. Upload" in upload mode, tab 6
// ends in "2" on its second page.
std::string TabCaption(TTabTag tag, const TTabView& view);
// The text the information panel shows when the tab becomes active.
std::string TabHelpText(TTabTag tag, const TTabView& view, const std::string& product_name);

// The window caption: "Loading..." until the window is ready, then the album
// settings caption ("Untitled - Pictavo", "*name* - Pictavo" ...).
std::string WindowCaption(bool window_ready, const TAlbumSettingsState& session);

// What the enabling rules of the menus look at.
struct TCommandState {
  bool upload_mode = false;
  bool editor_tab_active = false;  // the Template Editor tab is the active one
  bool template_modified = false;  // the template editor holds unsaved changes
  bool settings_changed = false;
  bool grid_has_rows = false;  // the picture grid holds rows
  bool folder_mode = true;
  bool busy = false;              // a build runs
  bool transfer_running = false;  // an upload runs
};

// Which commands are enabled. While a build or an upload runs, commands that
// would start another one or load other settings stay disabled: the wait
// cursor alone does not stop a click.
struct TCommandEnabling {
  bool file_new = true;
  bool file_open = true;
  bool file_save = false;
  bool file_save_as = true;
  bool thumbnails = false;
  bool quick_build = true;
  bool resume_upload = true;
  bool options = true;
  // Tabs menu: "&Close Page" and its second command, which runs File, Save.
  bool close_page = false;
  bool tabs_save = false;
  std::string tabs_save_caption;  // "&Save Template" or "&Save Settings"
};
TCommandEnabling EnabledCommands(const TCommandState& state);

// The window's controls that a running build or upload holds: choosing
// another template, folder or pictures, or starting another build, upload or
// deletion, would act on the album being made or sent.
bool HeldWhileWorkRuns(std::string_view control);
// The named controls HeldWhileWorkRuns holds.
const std::vector<std::string_view>& ControlsHeldWhileWorkRuns();

// Whether a named control of the window can be used: the template has not
// switched it off (disabled lists the controls switched off, see
// TWindowState::DisabledControls) and no running work holds it.
bool WindowControlEnabled(std::string_view control, const std::set<std::string>& disabled,
                          bool work_running);

// The status text after typing in the exclusion filter box dropped count
// pictures excluded by hand ("" when none were).
std::string HandExclusionsDroppedText(int count);

// A history box's text confirmed: it moves to the start of items (an entry
// equal to it, compared exactly, is taken out first); empty texts are not kept.
void PutFirstInHistory(std::vector<std::string>& items, const std::string& text);

// The "Add Images" dialog's filter text ("caption|masks|caption|masks...").
std::string AddImagesDialogFilter();

// The hint of the date format box: today's date in the chosen format ("mmmm
// dd, yyyy" when empty; "???" when the format cannot be applied), then
// "|Controls format of date used in album pages".
std::string DateFormatHint(const std::string& format);

// The shortcut menu the history boxes share ("&Remove Item", "Clear
// &List..."): the picture-filter box keeps at least one entry and cannot be
// cleared; the reuse-folder box's entries are not removed one by one.
enum class THistoryBox { PictureFilter, ReuseFolder, Other };
struct THistoryMenu {
  bool remove_item = false;
  bool clear_list_visible = true;
  bool clear_list = false;
};
// count: entries in the list; selected: the box shows one of them.
THistoryMenu HistoryMenuRules(THistoryBox box, int count, bool selected);

// What a file dropped on the window (or named on the command line) does.
enum class TDropAction { None, LoadSettings, ResumeUpload, AddAlbum, AddPicture, PictureFolder };
struct TDropState {
  bool busy = false;              // a build runs
  bool transfer_running = false;  // an upload runs
  bool window_ready = true;
  TTabTag active_tab = TTabTag::MainSettings;
  bool pick_manually = false;         // "Pick images &manually" is ticked
  bool pick_manually_enabled = true;  // ... and enabled
};
// An album settings file (".alb") loads, a resume log (".ftp") resumes its
// upload, on the albums tab any other file joins the albums list, and on
// the picture list tab with hand-picked pictures it becomes a picture.
// A folder dropped on the first tab in folder mode becomes the picture
// folder. Nothing happens while a build or an upload runs: a second upload
// would share the running one's connection and resume log.
TDropAction DroppedFileAction(const std::string& path, const TDropState& state,
                              bool is_folder = false);

}  // namespace pictavo
