/*
 * Keeps the picture grid's rows in step with the picture folder or with the user's own list, and
 * keeps the include, exclude and previous-folder bookkeeping. A fill runs RefreshPictureList, then
 * FillPictureList, then AddPictureRows: the worker pool reads each file's header into its own
 * THeaderSlot while the calling thread polls and turns ready slots into grid rows strictly in path
 * order. filling_ blocks a second fill started from a hook while the window processes events, and
 * out_of_date_ records that the grid no longer matches folder, filters or mode. Each exclude or
 * include step here negates a row's fldIndex and changes the grid's ignored-names list together.
 */
#include "pictures/picture_collection.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "pictures/enh_file_list.h"
#include "pictures/image_info.h"
#include "pictures/picture_grid.h"
#include "platform/case_fold.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "platform/wildcard.h"
#include "platform/worker_pool.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// Files per band of header reading: small, so that the calling thread, which
// reads bands too, gets back to the window often.
constexpr int kFilesPerBand = 8;

// Slot states: pending until a worker stores Read or Failed with release order; the calling
// thread's acquire load of that state makes the plain fields safe to read.
enum : uint8_t { kHeaderPending, kHeaderRead, kHeaderFailed };

// One file's header as the worker pool read it. A worker writes only the
// slots of its own band and then publishes each one through `state`; the
// calling thread reads a slot only after it saw the slot published.
struct THeaderSlot {
  std::atomic<uint8_t> state{kHeaderPending};
  bool valid = false;
  TImageFileType file_type = iftUnknown;
  int64_t file_size = 0;
  std::time_t file_date = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Every exception from GetImageInfo becomes kHeaderFailed, so none escapes a worker thread. The
// row is read again later on the calling thread, where the error can reach the caller. All fields,
// file_date included, are written before the release store.
void ReadHeader(const std::string& path, THeaderSlot& slot) {
  TImageInfo info;
  try {
    GetImageInfo(path, info, &slot.file_date);
  } catch (...) {
    slot.state.store(kHeaderFailed, std::memory_order_release);
    return;
  }
  slot.valid = info.valid;
  slot.file_type = info.file_type;
  slot.file_size = info.file_size;
  slot.width = info.width;
  slot.height = info.height;
  slot.state.store(kHeaderRead, std::memory_order_release);
}

}  // namespace

// Built once on first call and returned by reference; the first entry joins the masks of all the
// single-format entries, the last one holds web-page masks.
const std::vector<std::string>& DefaultPictureFilterChoices() {
  static const std::vector<std::string> kChoices = {
      "*.gif;*.jpg;*.jpeg;*.jpe;*.jps;*.png;*.jpc;*.j2k;*.jp2;*.tif;*.tiff;*.heic;*.heif",
      "*.jpg;*.jpeg;*.jpe;*.jps",
      "*.gif",
      "*.png",
      "*.jpc;*.j2k;*.jp2",
      "*.tif;*.tiff",
      "*.heic;*.heif",
      ("*.htm;*.html;*.asp;*.css;*.php;*.php3;*.php4;*.cfm;*.phtml;*.shtml;*.xml;*.hta;*.htt;*.js;"
       "*.vb")};
  return kChoices;
}

const std::vector<std::pair<std::string, std::string>>& AddImagesFilters() {
  static const std::vector<std::pair<std::string, std::string>> kFilters = {
      {"All images (*.gif;*.jpg;*.jpe;*.jpeg;*.jpc;*.j2k;*.jp2;*.png;*.heic;*.heif)",
       // The JPEG 2000 masks the caption names are part of the choice.
       "*.gif;*.jpg;*.jpe;*.jps;*.jpeg;*.jpc;*.j2k;*.jp2;*.png;*.heic;*.heif"},
      {"JPEG images (*.jpg;*.jpe;*.jpeg)", "*.jpg;*.jpe;*.jpeg"},
      {"JPEG 2000 images (*.jpc;*.j2k;*.jp2)", "*.jpc;*.j2k;*.jp2"},
      {"HEIC/HEIF images (*.heic;*.heif)", "*.heic;*.heif"},
      {"Gif images (*.gif)", "*.gif"},
      {"Png images (*.png)", "*.png"}};
  return kFilters;
}

// Compared as single code points; every other character, wildcards and ';' included, is accepted.
bool IsRefusedFilterChar(char32_t c) {
  switch (c) {
    case U' ':
    case U'"':
    case U',':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'\\':
    case U'|':
      return true;
    default:
      return false;
  }
}

// FolderMode is set from the checkbox before UpdateView, so the first view (default or manual
// columns) matches the mode.
TPictureCollection::TPictureCollection(TPictureGrid& grid, TWindowState& state, TUserInterface& ui)
    : grid_(grid), state_(state), ui_(ui) {
  grid_.FolderMode = !state_.cbxPickManually;
  grid_.UpdateView();
}

bool TPictureCollection::RefreshPictureList(const std::string& folder,
                                            const std::string& picture_filters,
                                            const std::string& exclusion_filters,
                                            const TFillHooks& hooks) {
  // A call from a hook of a running fill returns here without touching the list.
  if (filling_) return false;
  // With no folder, no filters or manual mode, it falls through to an empty fill, which clears the
  // grid and returns true.
  if (!folder.empty() && !picture_filters.empty() && grid_.FolderMode) {
    // Listed in full-name order, into subfolders as the checkbox says; ui_ lets the window process
    // events while the folder is listed.
    const TEnhFileList files(folder, picture_filters, state_.cbxIncludeSubFolders,
                             TFileListSort::FullName, &ui_);
    const bool complete = FillPictureList(files.FullPaths(), true, hooks);
    // The rows of a stopped fill get their exclusions too: none of them may
    // show as included when the filters exclude it.
    if (!exclusion_filters.empty()) ApplyExclusionFiltersIn(folder, exclusion_filters, false);
    return complete;
  }
  return FillPictureList({}, true, hooks);
}

bool TPictureCollection::FillPictureList(const std::vector<std::string>& paths, bool clear_first,
                                         const TFillHooks& hooks) {
  if (filling_) return false;
  TPictureList& list = grid_.List();
  // A typed description is committed while its row still exists; clearing the list would drop it.
  if (list.RowCount() > 0) {
    grid_.CommitDescriptionEdit();
    if (clear_first) {
      grid_.ResetIdCounter();
      list.DeleteAll();
    }
  }
  // Cleared at the start; a stopped fill sets it again at the end.
  out_of_date_ = false;
  grid_.SelectionChanged();
  if (paths.empty()) {
    grid_.UpdatePictureCountHint();
    return true;
  }
  TIgnoredNames& ignored = grid_.IgnoredNames();
  list.BeginUpdate();
  if (clear_first) grid_.ResetIdCounter();
  // Each added row marks its name seen, so finish can tell which ignored names belong to files
  // still present.
  ignored.ClearSeen();
  bool complete = false;
  // finish runs on both the normal and the exception path, so EndUpdate always pairs the
  // BeginUpdate above.
  auto finish = [&] {
    list.EndUpdate();
    // Names not seen belong to files that are gone. After an interrupted fill
    // the names of the files not reached are kept: they are not known gone.
    if (complete) ignored.DeleteUnseen();
    // Rows were given their sort index as they were added; renumbering makes included rows follow
    // the custom order without gaps.
    if (grid_.HasCustomOrderEntries()) grid_.RenumberPictures(true);
    grid_.UpdatePictureCountHint();
    // Manual mode enables Quick Build only when the list has rows.
    if (!grid_.FolderMode) grid_.Commands.btnQuickBuildEnabled = list.RowCount() > 0;
  };
  filling_ = true;
  // filling_ is cleared before finish and before the rethrow, so a later fill is not blocked after
  // an error.
  try {
    complete = AddPictureRows(paths, hooks);
  } catch (...) {
    filling_ = false;
    finish();
    throw;
  }
  filling_ = false;
  // A stopped fill does not match the folder: the next look at the list
  // fills it again.
  if (!complete) out_of_date_ = true;
  finish();
  return complete;
}

bool TPictureCollection::AddPictureRows(const std::vector<std::string>& paths,
                                        const TFillHooks& hooks) {
  using TClock = std::chrono::steady_clock;
  const int total = static_cast<int>(paths.size());
  // A negative interval counts as zero: then each call to add_ready_rows adds at most one row,
  // since its time check succeeds after the first row.
  const auto interval = std::max(hooks.interval, std::chrono::milliseconds(0));
  // Without a cancelled hook the fill is never stopped by the caller.
  auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
  // A fill cancelled before it starts adds no rows and returns false.
  if (cancelled()) return false;

  // One slot per path, created before any worker starts and never resized, so workers can write
  // into their slots by index.
  std::vector<THeaderSlot> slots(paths.size());
  int next = 0;  // the next row to add, in the order of paths
  // Adds the rows whose headers are read, in order, for about one interval.
  auto add_ready_rows = [&] {
    const auto start = TClock::now();
    const int before = next;
    // Stops at the first pending slot, so rows appear strictly in path order: with slots 0 to 7
    // pending and 8 to 15 read, nothing is added until slot 0 is done.
    while (next < total) {
      const THeaderSlot& slot = slots[static_cast<size_t>(next)];
      const uint8_t state = slot.state.load(std::memory_order_acquire);
      if (state == kHeaderPending) break;
      const std::string& path = paths[static_cast<size_t>(next)];
      if (state == kHeaderRead) {
        TImageInfo info;
        info.valid = slot.valid;
        info.file_type = slot.file_type;
        info.file_size = slot.file_size;
        info.width = slot.width;
        info.height = slot.height;
        // The worker's header data is used as is; the file is not read again.
        grid_.AddPictureRow(path, slot.file_date, info);
      } else {
        // The worker could not read it: the row reads it again here, so that
        // its error ends the fill at this row, as in a fill without workers.
        grid_.AddPictureRow(path);
      }
      ++next;
      // Time is checked after each row, so each call adds at least one ready row before it gives
      // control back.
      if (TClock::now() - start >= interval) break;
    }
    // Reported only when rows were added; next is both the number of rows added and the index of
    // the next path.
    if (next > before && hooks.rows_added) hooks.rows_added(next, total);
  };
  bool stop = false;
  // Adds ready rows, lets the window handle events (a refresh asked for there is refused by
  // filling_), then checks for cancel; false tells the pool to stop.
  auto poll = [&] {
    add_ready_rows();
    ui_.ProcessEvents();
    stop = cancelled();
    return !stop;
  };
  // The pool set by UseWorkerPool, else the shared default one.
  TWorkerPool& pool = pool_ ? *pool_ : DefaultWorkerPool();
  // Header reading is split into bands of kFilesPerBand paths; poll runs on the calling thread
  // between them.
  pool.ParallelForPolled(
      0, total, kFilesPerBand,
      [&](int first, int last) {
        for (int i = first; i < last; ++i) {
          ReadHeader(paths[static_cast<size_t>(i)], slots[static_cast<size_t>(i)]);
        }
      },
      poll, interval);
  while (!stop && next < total) poll();
  // True only when every path became a row.
  return next == total;
}

void TPictureCollection::ApplyExclusionFilters(const std::string& exclusion_filters,
                                               bool re_include) {
  // The folder tree's folder from the window state is the picture folder.
  ApplyExclusionFiltersIn(state_.vclShellTree, exclusion_filters, re_include);
}

void TPictureCollection::ApplyExclusionFiltersIn(const std::string& folder,
                                                 const std::string& exclusion_filters,
                                                 bool re_include) {
  TPictureList& list = grid_.List();
  TIgnoredNames& ignored = grid_.IgnoredNames();
  // Folder mode compares with the picture folder's own files that the filters
  // list (never its subfolders); manual mode matches the masks themselves.
  std::optional<TEnhFileList> listing;
  std::vector<std::string> masks;
  if (grid_.FolderMode) {
    listing.emplace(folder, exclusion_filters, false, TFileListSort::FullName, &ui_);
  } else {
    // Masks and names are both case-folded, so manual-mode matching ignores case.
    masks = SplitMasks(FoldCase(exclusion_filters));
  }
  list.BeginUpdate();
  bool any_selected = false;
  // Every row's selection is replaced by its match result; the matched rows are then excluded as a
  // selection.
  for (int r = 0; r < list.RowCount(); ++r) {
    TPictureItem& item = list.Row(r);
    const std::string name = NamePart(item.fldFullName);
    bool match = false;
    if (listing) {
      match = listing->ContainsNoCase(name);
    } else {
      const std::string folded = FoldCase(name);
      for (const auto& mask : masks) {
        if (MatchMaskEscaped(mask, folded)) {
          match = true;
          break;
        }
      }
    }
    list.SetSelected(r, match);
    any_selected = any_selected || match;
    // Re-including a row takes its name out of the ignored list and makes fldIndex positive again.
    // Under custom sorting its sort index becomes the row count minus the ignored names left, for
    // example 10 rows and 3 names give 7.
    if (re_include && !match && !item.Included()) {
      ignored.Remove(name);
      item.fldIndex = -item.fldIndex;
      if (grid_.CustomSortingActive()) item.fldSortIndex = list.RowCount() - ignored.Count();
    }
  }
  // ExcludeSelection opens its own update inside this one; the selection made for it is cleared
  // afterwards.
  if (any_selected) {
    ExcludeSelection();
    list.UnselectAll();
  }
  list.EndUpdate();
  grid_.UpdatePictureCountHint();
}

void TPictureCollection::ExcludeSelection() {
  TPictureList& list = grid_.List();
  TIgnoredNames& ignored = grid_.IgnoredNames();
  list.BeginUpdate();
  // New exclusions are numbered after those already there: with 2 excluded rows, the next ones get
  // kExcludedSortIndex plus 3, plus 4 and so on.
  int excluded = grid_.ExcludedCount();
  list.ForEachSelected([&](TPictureItem& item, int) {
    // Rows already excluded are skipped, so their names are not added twice.
    if (!item.Included()) return;
    ignored.Add(NamePart(item.fldFullName));
    item.fldIndex = -item.fldIndex;
    item.fldSortIndex = kExcludedSortIndex + ++excluded;
  });
  // Included rows are renumbered to close the gaps left by the rows that moved out; the custom
  // list is used only when it exists.
  grid_.RenumberPictures(grid_.CustomOrderList().has_value());
  list.EndUpdate();
  grid_.UpdatePictureCountHint();
  // The ignored names are part of the settings, so the change is reported.
  grid_.MarkSettingsChanged();
}

void TPictureCollection::IncludeSelection() {
  TPictureList& list = grid_.List();
  TIgnoredNames& ignored = grid_.IgnoredNames();
  list.BeginUpdate();
  list.ForEachSelected([&](TPictureItem& item, int) {
    if (item.Included()) return;
    ignored.Remove(NamePart(item.fldFullName));
    item.fldIndex = -item.fldIndex;
    // Under custom sorting the row's sort index becomes the row count minus the ignored names
    // left; otherwise it is 0.
    item.fldSortIndex = grid_.CustomSortingActive() ? list.RowCount() - ignored.Count() : 0;
  });
  list.EndUpdate();
  grid_.UpdatePictureCountHint();
  grid_.MarkSettingsChanged();
}

void TPictureCollection::AddPictures(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // The next "Add Images" dialog opens in the folder of the first chosen file; the rows are
  // appended without clearing.
  add_images_folder_ = FolderPart(paths.front());
  FillPictureList(paths, false);
}

void TPictureCollection::RemoveSelection() {
  TPictureList& list = grid_.List();
  // The description edit is committed before any selected row is deleted.
  grid_.CommitDescriptionEdit();
  TIgnoredNames& ignored = grid_.IgnoredNames();
  list.ForEachSelected(
      [&](TPictureItem& item, int) { ignored.Remove(NamePart(item.fldFullName)); });
  list.DeleteSelected();
  grid_.SelectionChanged();
  // No selection remains, so Remove is disabled.
  grid_.Commands.btnExcludeEnabled = false;
  grid_.UpdatePictureCountHint();
  grid_.Commands.btnQuickBuildEnabled = list.RowCount() > 0;
}

void TPictureCollection::RestorePictureOrder(const std::vector<std::string>& list,
                                             bool custom_order) {
  // The list is stored first so that the renumbering or the fill below places rows by it.
  grid_.SetCustomOrderList(list);
  grid_.SetCustomOrderExists(custom_order);
  if (grid_.FolderMode) {
    if (custom_order) grid_.RenumberPictures(true);
  } else {
    // Manual mode rebuilds the whole list from the saved paths.
    FillPictureList(list, true);
  }
  // Without a custom order the list served only the fill and is dropped again.
  if (!custom_order) grid_.SetCustomOrderList(std::nullopt);
}

void TPictureCollection::DeleteKeyPressed() {
  // Does nothing without a selection or while the button it stands for is disabled.
  if (!grid_.List().AnySelected() || !grid_.Commands.btnExcludeEnabled) return;
  if (grid_.FolderMode) {
    ExcludeSelection();
  } else {
    RemoveSelection();
  }
}

void TPictureCollection::MarkPictureListOutOfDate() {
  out_of_date_ = true;
  grid_.MarkSettingsChanged();
}

void TPictureCollection::FolderSelected(const std::string& folder) {
  // Only in folder mode, and choosing the folder already seen changes nothing.
  if (!grid_.FolderMode || folder == last_folder_seen_) return;
  last_folder_seen_ = folder;
  const std::vector<std::string>& previous = state_.cmbPreviousFoldersItems;
  // The last matching entry becomes selected; with no match the selection stays as it was.
  for (size_t i = 0; i < previous.size(); ++i) {
    // Folder names are case-sensitive: /Photos and /photos are two folders.
    if (previous[i] == folder) state_.cmbPreviousFoldersIndex = static_cast<int>(i);
  }
  MarkPictureListOutOfDate();
}

void TPictureCollection::ExclusionFiltersEdited() {
  // Every name excluded by hand is forgotten, not just the ones the old filters matched.
  grid_.IgnoredNames().Clear();
  MarkPictureListOutOfDate();
}

void TPictureCollection::IncludeSubFoldersToggled() {
  MarkPictureListOutOfDate();
  grid_.UpdateView();
}

bool TPictureCollection::PickManuallyClicked(bool manual) {
  // The checkbox state is stored even when the mode does not change.
  state_.cbxPickManually = manual;
  if (manual == !grid_.FolderMode) return false;
  grid_.FolderMode = !manual;
  out_of_date_ = true;
  TPictureListCommands& c = grid_.Commands;
  c.FolderControlsEnabled = !manual;
  c.ShellTreeReadOnly = manual;
  c.btnQuickBuildEnabled = !manual;
  c.btnIncludeEnabled = manual;
  c.btnExcludeEnabled = false;
  grid_.MarkSettingsChanged();
  if (manual) {
    c.btnIncludeCaption = "&Add";
    c.btnIncludeHint = "Add images to the list";
    c.btnExcludeCaption = "&Remove";
    c.btnExcludeHint = "Remove images from the list";
  } else {
    c.btnIncludeCaption = "&Include";
    c.btnIncludeHint = "Include selected images that are currently excluded from the album";
    c.btnExcludeCaption = "&Exclude";
    c.btnExcludeHint = "Exclude selected images from the album";
  }
  // The dialog opens only when switching to manual mode in a ready window, not while settings
  // load; it starts in the folder tree's folder.
  const bool open_dialog = manual && grid_.WindowReady && !grid_.SettingsLoading;
  if (open_dialog) add_images_folder_ = state_.vclShellTree;
  grid_.UpdateView();
  return open_dialog;
}

const std::vector<std::string>& TPictureCollection::PreviousFolders() const {
  return state_.cmbPreviousFoldersItems;
}

int TPictureCollection::PreviousFolderIndex() const {
  return state_.cmbPreviousFoldersIndex;
}

void TPictureCollection::SetPreviousFolders(std::vector<std::string> folders) {
  // Only the first 15 entries are kept, and no entry stays selected.
  if (folders.size() > kMaxPreviousFolders) folders.resize(kMaxPreviousFolders);
  state_.cmbPreviousFoldersItems = std::move(folders);
  state_.cmbPreviousFoldersIndex = -1;
}

void TPictureCollection::RememberPictureFolder(bool select) {
  const std::string& folder = state_.vclShellTree;
  if (folder.empty()) return;
  std::vector<std::string>& previous = state_.cmbPreviousFoldersItems;
  int& selected = state_.cmbPreviousFoldersIndex;
  // Compared exactly; the last matching entry wins.
  int index = -1;
  for (size_t i = 0; i < previous.size(); ++i) {
    if (previous[i] == folder) index = static_cast<int>(i);
  }
  if (index < 0) {
    // A full list gives up its oldest folder; the "[...]" cache entries stay.
    if (previous.size() >= kMaxPreviousFolders) {
      for (size_t i = 0; i < previous.size(); ++i) {
        if (!previous[i].starts_with("[")) {
          previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(i));
          if (selected == static_cast<int>(i)) {
            selected = -1;
          } else if (selected > static_cast<int>(i)) {
            --selected;
          }
          break;
        }
      }
    }
    previous.push_back(folder);
    index = static_cast<int>(previous.size()) - 1;
  }
  // The found or newly appended entry becomes the selected one.
  if (select) selected = index;
}

}  // namespace pictavo
