/*
 * Holds the picture rows and decides their order. A row's fldIndex is its id when included and the
 * negated id when excluded; fldSortIndex drives the custom sort, with excluded rows placed above
 * kExcludedSortIndex. The custom order is a list of file names (folder mode, compared without
 * case) or full paths (manual mode): CustomPosition, AddPictureRow and RenumberPictures map it to
 * sort indexes, StoreCustomOrder rebuilds it from the rows, and ApplySortOrder switches between
 * the custom and a column sort. The description box edits the row whose id described_id_ holds;
 * CommitDescriptionEdit writes it back by that id before rows are deleted, moved or the selection
 * is reloaded.
 */
#include "pictures/picture_grid.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "pictures/descriptions.h"
#include "pictures/html_title.h"
#include "pictures/image_info.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/window_state.h"

namespace pictavo {

TPictureGrid::TPictureGrid(TWindowState& state, TFileDescriptions& descriptions)
    : state_(state), descriptions_(descriptions) {
  // Every click goes through SelectionChanged, which commits the edit and refreshes buttons and
  // the description box.
  list_.OnClick = [this] { SelectionChanged(); };
  list_.SetSortColumn(2);  // "File Name" ascending
}

void TPictureGrid::MarkSettingsChanged() {
  if (!SettingsLoading && OnSettingsChanged) OnSettingsChanged();
}

// Returns the list index of the occurrence-th match, counted from 0: with the list a, b, a and
// occurrence 1, a row for a gets 2. -1 when there is no list or too few matches.
int TPictureGrid::CustomPosition(const TPictureItem& item, int occurrence) const {
  if (!custom_list_) return -1;
  const auto& list = *custom_list_;
  // Folder mode keeps file names (any case), manual mode full paths (exact).
  const std::string name = NamePart(item.fldFullName);
  for (size_t i = 0; i < list.size(); ++i) {
    if (FolderMode ? EqualsNoCase(list[i], name) : list[i] == item.fldFullName) {
      if (occurrence-- == 0) return static_cast<int>(i);
    }
  }
  return -1;
}

int TPictureGrid::FindRowById(int id) const {
  // 0 stands for no described row; abs() finds excluded rows too, whose fldIndex is the negated
  // id.
  if (id == 0) return -1;
  for (int r = 0; r < list_.RowCount(); ++r) {
    if (std::abs(list_.Row(r).fldIndex) == id) return r;
  }
  return -1;
}

void TPictureGrid::AddPictureRow(const std::string& path) {
  std::time_t file_date = 0;
  TImageInfo header;
  // The header is read on the calling thread; an EPictavo from GetImageInfo reaches the caller
  // before any row is added.
  GetImageInfo(path, header, &file_date);
  AddPictureRow(path, file_date, header);
}

void TPictureGrid::AddPictureRow(const std::string& path, std::time_t file_date,
                                 const TImageInfo& info) {
  const std::string name = NamePart(path);
  // A name in the ignored list makes the row start excluded and marks the name as seen for the
  // current fill.
  const bool ignored = ignored_.MarkSeen(name);
  const int id = ++id_counter_;

  TPictureItem item;
  item.fldIndex = ignored ? -id : id;
  item.fldFullName = path;
  if (ignored) {
    // Excluded rows sort above kExcludedSortIndex; under custom sorting a listed row takes its
    // list position, an unlisted one goes after the list (5 names, id 3 gives 8), and with no list
    // the row keeps the order rows were added in.
    item.fldSortIndex = kExcludedSortIndex + id;
  } else if (custom_active_) {
    if (custom_list_) {
      const int pos = CustomPosition(item);
      item.fldSortIndex = pos >= 0 ? pos : id + static_cast<int>(custom_list_->size());
    } else {
      item.fldSortIndex = id;
    }
  }
  // The path column is filled only when rows can come from several folders.
  if (!FolderMode || state_.cbxIncludeSubFolders) item.fldPathName = FolderPart(path);
  item.fldFileName = NameWithoutExt(name);
  item.fldFileType = FileExtLower(name);
  item.fldFileDate = file_date;
  item.fldFileSize = info.file_size;
  // -1 marks a size that could not be read from the header.
  item.fldImageWidth = info.valid ? info.width : -1;
  item.fldImageHeight = info.valid ? info.height : -1;

  item.fldDescription = descriptions_.GetDescription(path);
  // HTML files without a stored description show their page title when the option is on.
  if (item.fldDescription.empty() && state_.cbxUseHtmlTitle && IsHtmlFileExt(item.fldFileType)) {
    item.fldDescription = GetHtmlTitle(path);
  }
  list_.AddRow(std::move(item));
}

void TPictureGrid::RenumberPictures(bool use_custom_list) {
  int included = 0;
  int excluded = 0;
  const bool with_list = use_custom_list && custom_list_.has_value();
  const int list_length = custom_list_ ? static_cast<int>(custom_list_->size()) : 0;
  // A path added twice in manual mode is listed twice: the n-th row of a path
  // takes the n-th place of that path.
  std::map<std::string, int> occurrences;
  list_.BeginUpdate();
  list_.ForEachRow([&](TPictureItem& item, int) {
    if (!item.Included()) {
      item.fldSortIndex = kExcludedSortIndex + ++excluded;
      return;
    }
    ++included;
    if (with_list) {
      const int pos = CustomPosition(item, FolderMode ? 0 : occurrences[item.fldFullName]++);
      // Unlisted included rows go after the list: with 4 entries, the 3rd included row not found
      // gets 7.
      item.fldSortIndex = pos >= 0 ? pos : included + list_length;
    } else {
      item.fldSortIndex = included;
    }
  });
  list_.EndUpdate();
}

void TPictureGrid::ApplySortOrder(int column, bool update_choice) {
  // Column 1 or -1 is the custom order; the sign gives the direction.
  const bool custom = std::abs(column) == 1;
  const bool descending = column < 0;
  if (custom == custom_active_) {
    if (custom && descending != last_descending_) {
      // Up and Down work only while the custom order shows ascending and rows are selected.
      Commands.btnUpEnabled = column > 0 && list_.AnySelected();
      Commands.btnDownEnabled = Commands.btnUpEnabled;
    }
    list_.SetSortColumn(column);
  } else {
    custom_active_ = custom;
    Commands.btnUpEnabled = custom && column > 0 && list_.AnySelected();
    Commands.btnDownEnabled = Commands.btnUpEnabled;
    if (!custom) {
      // Leaving custom sorting: the kept order is taken from the display order.
      if (custom_order_exists_) {
        // The display order becomes the kept custom list when one exists, so it survives the
        // change to a column sort.
        custom_list_ = StoreCustomOrder();
      } else {
        custom_list_.reset();
      }
      list_.SetSortColumn(column);
    } else if (column != list_.SortColumn()) {
      // Entering custom sorting renumbers the rows, through the kept list when one exists.
      custom_order_exists_ = HasCustomOrderEntries();
      RenumberPictures(custom_order_exists_);
      list_.SetSortColumn(column);
    }
  }
  last_descending_ = descending;
  // The sorting choice box follows header clicks; ApplyChoice passes false because it set the
  // index itself.
  if (update_choice) choice_index_ = SortingChoiceIndexOfColumn(list_.SortColumn(), list_.View());
}

int TPictureGrid::IncludedCount() const {
  int n = 0;
  for (int r = 0; r < list_.RowCount(); ++r) n += list_.Row(r).Included() ? 1 : 0;
  return n;
}

int TPictureGrid::ExcludedCount() const {
  return list_.RowCount() - IncludedCount();
}

void TPictureGrid::MovePictures(bool up) {
  if (list_.SortColumn() == -1) return;  // "Custom - descending"
  list_.BeginUpdate();
  for (int r = 0; r < list_.RowCount(); ++r) {
    // Only included rows move, so excluded rows are deselected first.
    if (!list_.Row(r).Included()) list_.SetSelected(r, false);
  }
  // n counts the included rows themselves: with subfolders one ignored name
  // can stand for several excluded rows.
  const int a = list_.SelectedCount();
  const int n = IncludedCount();
  const int first = list_.FirstSelected();
  const int last = list_.LastSelected();
  const int last_included = n - 1;
  // Nothing moves when nothing or everything is selected, or one row is already at the end it
  // would move past.
  if (a == 0 || a == n || (a == 1 && up && first == 0) ||
      (a == 1 && !up && last == last_included)) {
    list_.EndUpdate();
    return;
  }
  int lo, hi;
  // The range grows by one row in the direction of the move. Up with rows 3 and 5 selected gives 2
  // to 5, ordered 3, 5, 2, 4, so rows 3 and 5 take places 3 and 4 and rows 2 and 4 take 5 and 6.
  if (up) {
    lo = first == 0 ? 0 : first - 1;
    hi = last;
  } else {
    lo = first;
    hi = last == last_included ? last : last + 1;
  }
  // New display order of the range: selected rows first (up) or last (down).
  std::vector<int> order;
  for (int pass = 0; pass < 2; ++pass) {
    const bool want_selected = (pass == 0) == up;
    for (int r = lo; r <= hi; ++r) {
      if (list_.Selected(r) == want_selected) order.push_back(r);
    }
  }
  std::vector<int> new_index(static_cast<size_t>(list_.RowCount()));
  for (int r = 0; r < list_.RowCount(); ++r) new_index[static_cast<size_t>(r)] = r + 1;
  for (size_t k = 0; k < order.size(); ++k) {
    new_index[static_cast<size_t>(order[k])] = lo + static_cast<int>(k) + 1;
  }
  bool changed = false;
  // Every included row takes its new 1-based display position, so rows outside
  // the range keep their place whatever numbering they had.
  for (int r = 0; r < list_.RowCount(); ++r) {
    TPictureItem& item = list_.Row(r);
    if (!item.Included()) continue;
    const int value = new_index[static_cast<size_t>(r)];
    if (item.fldSortIndex != value) {
      item.fldSortIndex = value;
      changed = true;
    }
  }
  if (changed) {
    // Any real move makes a custom order exist and marks the settings as changed.
    custom_order_exists_ = true;
    MarkSettingsChanged();
  }
  list_.EndUpdate();  // re-sorts; the selection moves with the rows
}

// In row order: manual mode keeps every row's full path, folder mode only the names of included
// rows.
std::vector<std::string> TPictureGrid::StoreCustomOrder() const {
  std::vector<std::string> out;
  for (int r = 0; r < list_.RowCount(); ++r) {
    const TPictureItem& item = list_.Row(r);
    if (!FolderMode) {
      out.push_back(item.fldFullName);
    } else if (item.Included()) {
      out.push_back(NamePart(item.fldFullName));
    }
  }
  return out;
}

void TPictureGrid::UpdatePictureCountHint() {
  if (list_.RowCount() == 0) {
    Commands.grdPictureListHint.clear();
    return;
  }
  // Counted from the rows: with subfolders one ignored name can exclude
  // several rows.
  const int excluded = ExcludedCount();
  std::string hint = fmt::format("The album will have {} images", list_.RowCount() - excluded);
  if (excluded > 0) hint += fmt::format(" ({} images excluded)", excluded);
  Commands.grdPictureListHint = hint;
}

void TPictureGrid::CommitDescriptionEdit() {
  if (box_.modified) {
    // Found by id rather than row number, since rows may have moved since the edit began; if the
    // row is gone, the edit is dropped.
    const int row = FindRowById(described_id_);
    if (row >= 0) {
      TPictureItem& item = list_.Row(row);
      item.fldDescription = DescriptionToGridText(box_.text);
      // The folder's description file is written only when SetDescription reports a change and
      // descriptions are saved with the images.
      if (descriptions_.SetDescription(item.fldFullName, box_.text)) {
        descriptions_.modified = true;
        if (descriptions_.save_with_images) {
          descriptions_.WriteFolderFile(FolderPart(item.fldFullName));
        }
      }
    }
  }
  box_.modified = false;
}

void TPictureGrid::SelectionChanged() {
  // The old row gets its edit before the box is reloaded for the new selection.
  CommitDescriptionEdit();
  described_id_ = 0;
  const int s = list_.SelectedCount();
  Commands.btnExcludeEnabled = s > 0;
  Commands.btnIncludeEnabled = s > 0 || !FolderMode;
  // Up and Down move nothing while the custom order is shown descending.
  Commands.btnUpEnabled = custom_active_ && list_.SortColumn() > 0 && s > 0;
  Commands.btnDownEnabled = Commands.btnUpEnabled;
  box_.enabled = s == 1;
  std::string preview;
  if (s == 1) {
    const TPictureItem& item = list_.Row(list_.FirstSelected());
    box_.text = item.fldDescription;
    // The id is kept instead of the row number, so the box follows its row through re-sorting.
    described_id_ = std::abs(item.fldIndex);
    preview = item.fldFullName;
  } else {
    box_.text.clear();
  }
  if (OnPreviewFollow) OnPreviewFollow(preview);
  box_.modified = false;
}

void TPictureGrid::EditDescription(const std::string& text) {
  if (!box_.enabled) return;
  box_.text = text;
  box_.modified = true;
}

void TPictureGrid::MoveDescribedRow(int delta) {
  CommitDescriptionEdit();
  int from = DescribedRow();
  if (from < 0) from = list_.CurrentRow();
  // From the described row, or the current row when none is described: row 4 with delta 1 moves to
  // 5; a target outside the rows changes nothing.
  const int to = from + delta;
  if (from < 0 || to < 0 || to >= list_.RowCount()) return;
  for (int r = 0; r < list_.RowCount(); ++r) list_.SetSelected(r, r == to);
  list_.SetCurrentRow(to);
  SelectionChanged();
}

int TPictureGrid::DescribedRow() const {
  return FindRowById(described_id_);
}

std::string TPictureGrid::SortingChoiceText() const {
  const auto choices = SortingChoiceList();
  if (choice_index_ < 0 || choice_index_ >= static_cast<int>(choices.size())) return {};
  return choices[static_cast<size_t>(choice_index_)].caption;
}

void TPictureGrid::ApplyChoice(int index) {
  const auto choices = SortingChoiceList();
  // An index outside the choices is ignored.
  if (index < 0 || index >= static_cast<int>(choices.size())) return;
  choice_index_ = index;
  const int column =
      SortColumnOfIdentifier(choices[static_cast<size_t>(index)].identifier, list_.View());
  ApplySortOrder(column, false);
  MarkSettingsChanged();
}

void TPictureGrid::ChooseSorting(int index) {
  // Before the window is ready only the index is kept; nothing is sorted.
  if (!WindowReady) {
    const int count = static_cast<int>(SortingChoiceList().size());
    if (index >= 0 && index < count) choice_index_ = index;
    return;
  }
  ApplyChoice(index);
}

void TPictureGrid::SortByHeader(int column) {
  if (column < 1 || column > static_cast<int>(list_.Columns().size())) return;
  const int current = list_.SortColumn();
  // Clicking the sorted column flips its direction: 3 gives -3, while clicking column 4 sorts it
  // ascending.
  const int next = std::abs(current) == column ? -current : column;
  ApplySortOrder(next, true);
  MarkSettingsChanged();
}

void TPictureGrid::RestoreSortChoice(const std::string& text) {
  const auto index = FindSortingChoice(text, list_.View());
  // Unknown text falls back to choice 1.
  ApplyChoice(index ? *index : 1);
}

void TPictureGrid::UpdateView() {
  // The default view applies only to folder mode without subfolders; every other case shows the
  // manual view with its path column.
  const TPictureView view =
      FolderMode && !state_.cbxIncludeSubFolders ? TPictureView::RvDefault : TPictureView::RvManual;
  if (view == list_.View()) return;
  const auto old_choices = SortingChoiceList();
  // Without a valid choice, identifier 2 (File Name ascending) is kept.
  int identifier = 2;
  if (choice_index_ >= 0 && choice_index_ < static_cast<int>(old_choices.size())) {
    identifier = old_choices[static_cast<size_t>(choice_index_)].identifier;
  }
  // A "Path Name" sort becomes "File Name" in the same direction.
  if (view == TPictureView::RvDefault && std::abs(identifier) == 9) {
    identifier = identifier < 0 ? -2 : 2;
  }
  list_.SetView(view);
  const auto choices = SortingChoiceList();
  // When the identifier is not among the new view's choices, choice 1 is applied.
  int index = 1;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].identifier == identifier) index = static_cast<int>(i);
  }
  ApplyChoice(index);
}

}  // namespace pictavo
