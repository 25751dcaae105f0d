// Filling the picture list with the headers read on the worker pool: the
// rows are exactly those of a fill that reads one file after the other, the
// window is served while it runs, and a fill can be stopped.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "pictures/enh_file_list.h"
#include "pictures/pictures_fixture.h"
#include "platform/errors.h"
#include "platform/worker_pool.h"

namespace pictavo::test {
namespace {

using Texts = std::vector<std::string>;
using std::chrono::milliseconds;

// Every field of a record, as one text.
std::string Fields(const TPictureItem& item) {
  return std::to_string(item.fldSortIndex) + "|" + item.fldPathName + "|" + item.fldFileName + "|" +
         item.fldFileType + "|" + std::to_string(item.fldFileDate) + "|" +
         std::to_string(item.fldFileSize) + "|" + std::to_string(item.fldImageWidth) + "|" +
         std::to_string(item.fldImageHeight) + "|" + item.fldDescription + "|" + item.fldFullName +
         "|" + std::to_string(item.fldIndex);
}

Texts Rows(const TPictureGrid& grid) {
  Texts out;
  for (int r = 0; r < grid.List().RowCount(); ++r) out.push_back(Fields(grid.List().Row(r)));
  return out;
}

class ParallelFillTest : public PicturePage {
 protected:
  static constexpr int kMany = 150;

  ParallelFillTest() { state.cmbFileFilters = "*.jpg;*.png;*.gif;*.tif;*.bmp;*.htm"; }

  void Put(const std::string& name, const std::string& bytes) { WriteFile(dir.file(name), bytes); }

  // Real pictures of several formats and sizes, damaged ones, files that are
  // no pictures, a web page, subfolders (one hidden) and many small pictures
  // so that the headers are read in many bands.
  void MakeFolder() {
    const std::string jpg = PictureBytes("jpg", 30, 20);
    const std::string png = PictureBytes("png", 5, 6);
    Put("a.jpg", jpg);
    Put("B.png", png);
    Put("c.gif", PictureBytes("gif", 7, 4));
    Put("d.tif", PictureBytes("tif", 9, 8));
    Put("e.bmp", PictureBytes("bmp", 4, 3));
    Put("cut.jpg", jpg.substr(0, 40));
    std::string bad_signature = png;
    bad_signature[1] = 'Q';
    Put("badsig.png", bad_signature);
    Put("empty.jpg", "");
    Put("text.png", "no picture here, only words to read");
    Put("page.htm", "<html><head><title>A page</title></head></html>");
    Put("notes.txt", "not listed");
    Put("sub/a.jpg", PictureBytes("jpg", 11, 12));
    Put("sub/deeper/z.png", PictureBytes("png", 13, 14));
    Put("sub/cut.gif", PictureBytes("gif", 7, 4).substr(0, 15));
    Put(".hidden/h.jpg", jpg);
    const std::string kinds[] = {jpg, png, PictureBytes("gif", 8, 9), jpg.substr(0, 25)};
    for (int i = 0; i < kMany; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "m%03d.%s", i,
                    i % 4 == 1   ? "png"
                    : i % 4 == 2 ? "gif"
                                 : "jpg");
      Put(name, kinds[i % 4]);
    }
    EXPECT_TRUE(store.SetDescription(dir.file("a.jpg"), "The first one"));
  }

  std::vector<std::string> Listing() const {
    return TEnhFileList(dir.path(), state.cmbFileFilters, state.cbxIncludeSubFolders,
                        TFileListSort::FullName, nullptr)
        .FullPaths();
  }

  // What a fill that reads one file after the other on this thread gives:
  // the rows in display order and the ignored names left.
  std::pair<Texts, Texts> SequentialFill(const Texts& ignored) {
    TPictureGrid ref(state, store);
    ref.UpdateView();
    ref.IgnoredNames().Assign(ignored);
    ref.List().BeginUpdate();
    for (const auto& path : Listing()) ref.AddPictureRow(path);
    ref.List().EndUpdate();
    ref.IgnoredNames().DeleteUnseen();
    return {Rows(ref), ref.IgnoredNames().Names()};
  }
};

TEST_F(ParallelFillTest, RowsAreThoseOfAOneByOneFill) {
  MakeFolder();
  const Texts ignored = {"a.jpg", "gone.jpg", "m007.jpg"};
  for (const bool subfolders : {false, true}) {
    state.cbxIncludeSubFolders = subfolders;
    collection.IncludeSubFoldersToggled();
    const auto [expected_rows, expected_ignored] = SequentialFill(ignored);
    ASSERT_GT(expected_rows.size(), static_cast<size_t>(kMany));
    for (const int threads : {1, 2, 4}) {
      TWorkerPool pool(threads);
      collection.UseWorkerPool(&pool);
      for (const int interval : {0, 50}) {
        SCOPED_TRACE(testing::Message() << "subfolders " << subfolders << ", threads " << threads
                                        << ", interval " << interval);
        grid.IgnoredNames().Assign(ignored);
        TFillHooks hooks;
        hooks.interval = milliseconds(interval);
        EXPECT_TRUE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, "", hooks));
        EXPECT_EQ(Rows(grid), expected_rows);
        EXPECT_EQ(grid.IgnoredNames().Names(), expected_ignored);
        EXPECT_EQ(grid.IdCounter(), static_cast<int>(expected_rows.size()));
        EXPECT_FALSE(collection.PictureListOutOfDate());
        EXPECT_FALSE(grid.List().Updating());
      }
    }
  }
  // Spot checks that the reference itself read the files.
  const TPictureList& list = grid.List();
  bool saw_described = false, saw_titled = false, saw_sub = false;
  for (int r = 0; r < list.RowCount(); ++r) {
    const TPictureItem& item = list.Row(r);
    if (item.fldFullName == dir.file("a.jpg")) {
      saw_described =
          item.fldDescription == "The first one" && item.fldImageWidth == 30 && item.fldIndex < 0;
    }
    if (item.fldFullName == dir.file("page.htm")) saw_titled = item.fldDescription == "A page";
    if (item.fldFullName == dir.file("sub/deeper/z.png")) saw_sub = item.fldImageHeight == 14;
    EXPECT_EQ(item.fldFullName.find(".hidden"), std::string::npos);
  }
  EXPECT_TRUE(saw_described);
  EXPECT_TRUE(saw_titled);
  EXPECT_TRUE(saw_sub);
}

// The window is served while the fill runs: it sees the rows as they come,
// and the hooks run on the thread that fills, which may use the pool itself.
TEST_F(ParallelFillTest, HooksServeTheWindowWhileRowsArrive) {
  MakeFolder();
  const int total = static_cast<int>(Listing().size());
  const auto caller = std::this_thread::get_id();
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    TWorkerPool pool(threads);
    collection.UseWorkerPool(&pool);
    std::vector<int> reported;
    int foreign_calls = 0, asked = 0;
    TFillHooks hooks;
    hooks.interval = milliseconds(0);
    hooks.rows_added = [&](int rows, int files) {
      if (std::this_thread::get_id() != caller) ++foreign_calls;
      reported.push_back(rows);
      EXPECT_EQ(files, total);
      // What the window's table shows at this moment.
      EXPECT_EQ(grid.List().RowCount(), rows);
      // Work the window starts meanwhile (a preview) may use the same pool.
      std::atomic<int> sum{0};
      pool.ParallelFor(0, 64, 1, [&](int first, int last) {
        for (int i = first; i < last; ++i) sum += i;
      });
      EXPECT_EQ(sum.load(), 2016);
    };
    hooks.cancelled = [&] {
      if (std::this_thread::get_id() != caller) ++foreign_calls;
      ++asked;
      // The window's events may ask for the list again: not while it fills.
      EXPECT_TRUE(collection.Filling());
      EXPECT_FALSE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, ""));
      EXPECT_FALSE(collection.FillPictureList({dir.file("a.jpg")}, false));
      return false;
    };
    const int events_before = ui.events_processed;
    ASSERT_TRUE(collection.FillPictureList(Listing(), true, hooks));
    EXPECT_FALSE(collection.Filling());
    EXPECT_EQ(grid.List().RowCount(), total);
    EXPECT_EQ(foreign_calls, 0);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported.back(), total);
    // With no pause between polls every row comes with its own report.
    EXPECT_EQ(static_cast<int>(reported.size()), total);
    EXPECT_GE(asked, total);
    EXPECT_GE(ui.events_processed - events_before, total);
  }
}

// A stopped fill keeps the rows added so far: the first files of the
// listing with their Ids in listing order, never a row of a later file. The
// list then counts as out of date, and ignored names of the files not
// reached are kept.
TEST_F(ParallelFillTest, CancelKeepsTheFirstRowsAndMarksTheListOutOfDate) {
  MakeFolder();
  const Texts listing = Listing();
  for (const int threads : {1, 2, 4}) {
    TWorkerPool pool(threads);
    collection.UseWorkerPool(&pool);
    // Polls answered before the fill is told to stop (0: before it starts).
    for (const int polls : {0, 1, 5, 40}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", polls " << polls);
      grid.IgnoredNames().Assign({"gone.jpg", "m149.jpg"});
      int asked = 0;
      TFillHooks hooks;
      hooks.interval = milliseconds(0);
      hooks.cancelled = [&] { return asked++ >= polls; };
      EXPECT_FALSE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, "", hooks));
      const TPictureList& list = grid.List();
      // Each poll adds at most one row when there is no pause between polls.
      EXPECT_LE(list.RowCount(), polls);
      std::vector<bool> seen(listing.size(), false);
      for (int r = 0; r < list.RowCount(); ++r) {
        const TPictureItem& item = list.Row(r);
        const int id = std::abs(item.fldIndex);
        ASSERT_GE(id, 1);
        ASSERT_LE(id, list.RowCount());
        EXPECT_EQ(item.fldFullName, listing[static_cast<size_t>(id - 1)]);
        EXPECT_FALSE(seen[static_cast<size_t>(id - 1)]);
        seen[static_cast<size_t>(id - 1)] = true;
      }
      EXPECT_EQ(grid.IdCounter(), list.RowCount());
      EXPECT_TRUE(collection.PictureListOutOfDate());
      EXPECT_FALSE(list.Updating());
      EXPECT_EQ(grid.IgnoredNames().Names(), (Texts{"gone.jpg", "m149.jpg"}));
      if (polls == 0) {
        EXPECT_EQ(list.RowCount(), 0);
        EXPECT_EQ(grid.Commands.grdPictureListHint, "");
      }
    }
  }
  // The next fill, not stopped, is whole again.
  collection.UseWorkerPool(nullptr);
  EXPECT_TRUE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, ""));
  EXPECT_EQ(grid.List().RowCount(), static_cast<int>(listing.size()));
  EXPECT_FALSE(collection.PictureListOutOfDate());
}

// The exclusion filters apply to the rows of a stopped fill too.
TEST_F(ParallelFillTest, CancelledRowsStillGetTheirExclusions) {
  MakeFolder();
  TWorkerPool pool(2);
  collection.UseWorkerPool(&pool);
  int asked = 0;
  TFillHooks hooks;
  hooks.interval = milliseconds(0);
  hooks.cancelled = [&] { return asked++ >= 30; };
  EXPECT_FALSE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, "B.png;m0*", hooks));
  ASSERT_GT(grid.List().RowCount(), 0);
  for (int r = 0; r < grid.List().RowCount(); ++r) {
    const TPictureItem& item = grid.List().Row(r);
    const bool filtered = item.fldFileName == "B" || item.fldFileName.starts_with("m0");
    EXPECT_EQ(item.Included(), !filtered) << item.fldFullName;
  }
}

// A picture that cannot be opened ends the fill at its own row, whichever
// thread met it first: the rows before it stay, none after it is added.
TEST_F(ParallelFillTest, UnopenablePictureEndsTheFillAtItsRow) {
  MakeFolder();
  ASSERT_EQ(chmod(dir.file("m040.jpg").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const Texts listing = Listing();
  // Each failed check gives its own code (the checks run in a child that is
  // not root, since root opens every file).
  auto run = [&]() -> int {
    for (const int threads : {1, 2, 4}) {
      TWorkerPool pool(threads);
      collection.UseWorkerPool(&pool);
      TFillHooks hooks;
      hooks.interval = milliseconds(threads == 4 ? 0 : 50);
      try {
        collection.RefreshPictureList(dir.path(), state.cmbFileFilters, "", hooks);
        return 1;
      } catch (const EPictavo& e) {
        if (std::string(e.what()).find("m040.jpg") == std::string::npos) return 2;
      }
      const TPictureList& list = grid.List();
      if (list.Updating()) return 3;
      const int reached = static_cast<int>(
          std::find(listing.begin(), listing.end(), dir.file("m040.jpg")) - listing.begin());
      if (list.RowCount() != reached) return 4;
      for (int r = 0; r < list.RowCount(); ++r) {
        const int id = list.Row(r).fldIndex;
        if (id < 1 || list.Row(r).fldFullName != listing[static_cast<size_t>(id - 1)]) return 5;
      }
      if (grid.Commands.grdPictureListHint !=
          "The album will have " + std::to_string(reached) + " images")
        return 6;
    }
    collection.UseWorkerPool(nullptr);
    return 0;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(run(), 0);
    return;
  }
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        _exit(run());
      },
      ::testing::ExitedWithCode(0), "");
}

// The rows hold everything the grid shows: once filled, showing any cell
// (scrolling through the grid) reads no file, even when the files are gone.
TEST_F(ParallelFillTest, ShowingTheRowsReadsNoFile) {
  MakeFolder();
  state.cbxIncludeSubFolders = true;
  collection.IncludeSubFoldersToggled();
  ASSERT_TRUE(collection.RefreshPictureList(dir.path(), state.cmbFileFilters, ""));
  auto cells = [&] {
    Texts out;
    const TPictureList& list = grid.List();
    for (int r = 0; r < list.RowCount(); ++r) {
      for (int c = 1; c <= static_cast<int>(list.Columns().size()); ++c) {
        out.push_back(list.CellText(r, c));
      }
    }
    return out;
  };
  const Texts before = cells();
  ASSERT_FALSE(before.empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::filesystem::remove_all(entry.path());
  }
  EXPECT_EQ(cells(), before);
}

}  // namespace
}  // namespace pictavo::test
