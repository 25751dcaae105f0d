// The album list on a real "Albums.lst" and real pages in a temporary folder:
// reading with dead entries and bad lines, writing, the rows and their
// selection, and the commands of the "&5. Albums List" tab.
#include "publish/album_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TScriptedUserInterface;
using test::TTempDir;
using test::WriteFile;

// Builds pages under a temporary Albums folder and keeps the list file in a Settings folder beside
// it. Questions, inputs and error boxes go through a scripted user interface.
class AlbumListTest : public ::testing::Test {
 protected:
  // The Settings folder exists up front, so a save can create Albums.lst without making folders.
  void SetUp() override { ForceFolders(dir_.file("Settings")); }
  std::string Albums() const { return dir_.file("Albums"); }
  // Without a title, the page has no title element, which makes the list fall back to the page's
  // path relative to the albums folder.
  std::string Page(const std::string& rel, const std::string& title = "") {
    const std::string path = Albums() + "/" + rel;
    WriteFile(path, title.empty() ? "<html><body>no title</body></html>"
                                  : "<html><head><title>" + title + "</title></head></html>");
    return path;
  }
  std::string ListFile() const { return dir_.file("Settings/Albums.lst"); }
  // Row paths in row order, for comparing against expected lists or the store's keys.
  std::vector<std::string> Paths(const TAlbumList& list) const {
    std::vector<std::string> paths;
    for (const TAlbumRow& row : list.Rows()) paths.push_back(row.path);
    return paths;
  }

  TTempDir dir_;
  TScriptedUserInterface ui_;
};

TEST(RemovableMedia, PathsBelowMountPointsUnderTheMediaFolders) {
  struct Case {
    const char* path;
    bool removable;
  };
  // Paths are judged after "." and ".." are resolved by name: "/home/../media/cd" counts as under
  // /media, and "/media/../home" does not. A bare /media or /mnt, a name that only starts with
  // "media", a relative path and a URL are all not removable.
  for (const Case& c : std::vector<Case>{
           {"/media/cdrom/album/index.html", true},
           {"/media/ann/USB STICK/index.html", true},
           {"/run/media/ann/Fotos/a.htm", true},
           {"/mnt/usb/index.html", true},
           {"/mnt/index.html", false},  // in /mnt itself, not below a mount point
           {"/media", false},
           {"/media/", false},
           {"/home/ann/media/x/index.html", false},
           {"/mediaplayer/x/index.html", false},
           {"/home/../media/cd/index.html", true},
           {"/media/../home/ann/index.html", false},
           {"media/cd/index.html", false},
           {"http://example.org/media/x/", false},
       }) {
    EXPECT_EQ(IsRemovableMediaPath(c.path), c.removable) << c.path;
  }
}

TEST_F(AlbumListTest, LoadDropsDeadLocalPagesAndSkipsBadLines) {
  const std::string kept = Page("0001/index.html", "Kept");
  const std::string gone = Albums() + "/0002/index.html";
  // Mixed line endings, a byte-order mark, bad lines and a repeated key.
  WriteFile(ListFile(), "\xEF\xBB\xBF" + kept + "=Summer^Pholidays\r\n" + gone +
                            "=Deleted since\n"
                            "=no key\n"
                            "no separator at all\n"
                            "/media/cdrom/album/index.html=On the CD\r"
                            "/run/media/ann/USB/a.html=On the stick\r\n"
                            "http://example.org/album/=Remote\r\n" +
                            kept + "=Second line for the same key\r\n");
  // The albums folder given here is what untitled rows are shown relative to.
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());

  // Lines with an empty key or no "=" are skipped silently, without an error box.
  EXPECT_TRUE(ui_.errors.empty());
  // Dropping the entry whose page no longer exists counts as a change, so the file will be
  // rewritten.
  EXPECT_TRUE(list.AlbumListModified);  // the dead entry went
  EXPECT_EQ(list.FindAlbumRow(gone), -1);
  // Four keys remain: kept, the CD page, the stick page and the remote URL. Removable and remote
  // entries are kept without checking that they exist, and the repeated key adds no second entry.
  EXPECT_EQ(list.Store().Count(), 4u);
  ASSERT_EQ(list.Rows().size(), 4u);
  // Rows in store order, the first one selected, its buttons enabled.
  const std::vector<std::string> keys = list.Store().Keys();
  EXPECT_EQ(Paths(list), keys);
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_TRUE(list.Buttons().btnShowAlbumEnabled);
  EXPECT_TRUE(list.Buttons().btnRemoveAlbumEnabled);
  EXPECT_TRUE(list.Buttons().btnEditAlbumEnabled);
  // The first line for a key wins over the later duplicate, and "^P" reads back as CR LF. The lone
  // "\r" after the CD line still ends that line.
  EXPECT_EQ(list.Rows()[static_cast<size_t>(list.FindAlbumRow(kept))].title, "Summer\r\nholidays");
  EXPECT_GE(list.FindAlbumRow("/media/cdrom/album/index.html"), 0);
  EXPECT_GE(list.FindAlbumRow("/run/media/ann/USB/a.html"), 0);
  EXPECT_GE(list.FindAlbumRow("http://example.org/album/"), 0);

  // Written at program end: sorted lines, CR LF, line breaks as "^P".
  ASSERT_TRUE(list.SaveAlbumList());
  // A successful save clears the modified flag.
  EXPECT_FALSE(list.AlbumListModified);
  const std::string text = ReadFile(ListFile());
  EXPECT_NE(text.find(kept + "=Summer^Pholidays\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(gone), std::string::npos);
  EXPECT_EQ(text.find("no separator"), std::string::npos);

  // Read again, nothing is dead and nothing is written.
  TAlbumList again(ui_, Albums());
  again.LoadAlbumList(ListFile());
  EXPECT_FALSE(again.AlbumListModified);
  EXPECT_EQ(Paths(again), keys);
  // An unchanged list is not written, and SaveAlbumList returns false.
  EXPECT_FALSE(again.SaveAlbumList());
}

TEST_F(AlbumListTest, MissingFileGivesAnEmptyList) {
  TAlbumList list(ui_, Albums());
  // A missing file is not an error, and the list starts empty with no row selected.
  list.LoadAlbumList(ListFile());
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_FALSE(list.Buttons().btnShowAlbumEnabled);
  EXPECT_FALSE(list.AlbumListModified);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_FALSE(list.SaveAlbumList());
  // Saving an empty, unmodified list creates no file.
  EXPECT_FALSE(FileExists(ListFile()));
}

// A file that cannot be read: an error box, an empty list, and the file is
// not written over later.
TEST_F(AlbumListTest, UnreadableFileShowsAnErrorAndIsNotWrittenOver) {
  // The superuser can read a mode-0 file, so the test would not see a read failure.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  WriteFile(ListFile(), "/x/index.html=Kept on disk\r\n");
  ASSERT_EQ(chmod(ListFile().c_str(), 0), 0);
  TAlbumList bad(ui_, Albums());
  bad.LoadAlbumList(ListFile());
  // One error box, naming the file.
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_NE(ui_.errors[0].find("Albums.lst"), std::string::npos);
  EXPECT_TRUE(bad.Rows().empty());
  // Even after a real change, a list whose file failed to read refuses to save, so the unread
  // entries on disk are not lost.
  bad.RegisterBuiltAlbum("New", Page("x/index.html"));
  EXPECT_FALSE(bad.SaveAlbumList());
  chmod(ListFile().c_str(), 0600);
  EXPECT_EQ(ReadFile(ListFile()), "/x/index.html=Kept on disk\r\n");
}

TEST_F(AlbumListTest, AddAlbumTakesPagesOnlyAndTitlesThem) {
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());

  WriteFile(Albums() + "/pic.jpg", "not a page");
  // A picture is not a page: no row, and no change recorded.
  EXPECT_FALSE(list.AddAlbum(Albums() + "/pic.jpg"));
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_FALSE(list.AlbumListModified);

  // The extension check ignores case (".HTML") and accepts ".shtml".
  const std::string titled = Page("trip/index.HTML", "Trip to the sea");
  const std::string untitled = Page("0003/page.shtml");
  EXPECT_TRUE(list.AddAlbum(titled));
  EXPECT_TRUE(list.AddAlbum(untitled));
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[0].title, "Trip to the sea");
  // Without a title element: the path relative to the albums folder.
  EXPECT_EQ(list.Rows()[1].title, "0003/page.shtml");
  // The newly added row becomes the selected one.
  EXPECT_EQ(list.Selected(), 1);
  EXPECT_TRUE(list.AlbumListModified);

  // The same page with the same title changes nothing; a new title replaces
  // the row's title in place.
  list.AlbumListModified = false;
  list.SelectRow(0);
  // Same path and same title: AddAlbum returns false and marks nothing modified.
  EXPECT_FALSE(list.AddAlbum(titled));
  EXPECT_FALSE(list.AlbumListModified);
  EXPECT_EQ(list.Selected(), 0);
  Page("0003/page.shtml", "Now with a title");
  EXPECT_TRUE(list.AddAlbum(untitled));
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[1].title, "Now with a title");
  // Updating an existing row selects it, moving the selection from row 0 to row 1.
  EXPECT_EQ(list.Selected(), 1);

  // Paths compare exactly: a page whose name differs in case is another one.
  const std::string other_case = Page("trip/Index.HTML", "Trip to the sea");
  // A path differing only in case is a new key, both in the rows and in the store.
  EXPECT_TRUE(list.AddAlbum(other_case));
  EXPECT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Store().Count(), 3u);
}

TEST_F(AlbumListTest, BuiltAlbumKeepsOneRowAndItsTitleSurvivesTheFile) {
  const std::string page = Page("0001/index.html", "Ignored: the build names the title");
  {
    TAlbumList list(ui_, Albums());
    list.LoadAlbumList(ListFile());
    // An empty build title ignores the page's own title element and uses the relative path.
    EXPECT_TRUE(list.RegisterBuiltAlbum("", page));
    EXPECT_EQ(list.Rows()[0].title, "0001/index.html");

    // Edited in between, then built again with an empty page title: one row,
    // titled with the relative path again.
    ui_.inputs.push_back(std::string("My album"));
    // EditSelectedTitle asks once with this prompt and takes the next scripted input.
    EXPECT_TRUE(list.EditSelectedTitle());
    EXPECT_EQ(ui_.input_prompts, (std::vector<std::string>{"Enter a new title"}));
    EXPECT_EQ(list.Rows()[0].title, "My album");
    // Building the same page again replaces the edited title, and still keeps one row.
    EXPECT_TRUE(list.RegisterBuiltAlbum("", page));
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.Rows()[0].title, "0001/index.html");

    // A title with a line break goes to the file as "^P".
    EXPECT_TRUE(list.RegisterBuiltAlbum("Two\r\nlines", page));
    // A second identical registration changes nothing and returns false.
    EXPECT_FALSE(list.RegisterBuiltAlbum("Two\r\nlines", page));
    EXPECT_TRUE(list.SaveAlbumList());
  }
  // The whole file is one line: the path, "=", the title with its break written as "^P", then CR
  // LF.
  EXPECT_EQ(ReadFile(ListFile()), page + "=Two^Plines\r\n");
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(list.Rows()[0].title, "Two\r\nlines");
}

TEST_F(AlbumListTest, EditTitleChangesOnlyForANewNonEmptyTitle) {
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());
  const std::string page = Page("a/index.html");
  list.RegisterBuiltAlbum("Old", page);
  list.AlbumListModified = false;

  ui_.inputs = {std::string("Old"), std::string(""), std::nullopt};
  // Three inputs, all refused: the same title, an empty title, and a cancelled prompt (nullopt).
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(list.EditSelectedTitle());
  EXPECT_FALSE(list.AlbumListModified);
  EXPECT_EQ(list.Rows()[0].title, "Old");
  // The store entry's text follows the row's title.
  EXPECT_EQ(list.Store().Entries().at(page).text, "Old");

  ui_.inputs = {std::string("old")};  // differs in case: a new title
  // The comparison is case-sensitive, so "old" replaces "Old".
  EXPECT_TRUE(list.EditSelectedTitle());
  EXPECT_TRUE(list.AlbumListModified);
  EXPECT_EQ(list.Rows()[0].title, "old");
  EXPECT_EQ(list.Store().Entries().at(page).text, "old");

  list.SelectRow(-1);
  EXPECT_FALSE(list.EditTitleEnabled());
  // Without a selection the command is disabled and does nothing.
  EXPECT_FALSE(list.EditSelectedTitle());
}

TEST_F(AlbumListTest, RemoveSelectsTheRowBeforeAndClearAsksFirst) {
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());
  const std::string a = Page("a/index.html"), b = Page("b/index.html"), c = Page("c/index.html"),
                    d = Page("d/index.html");
  for (const std::string& p : {a, b, c, d}) list.RegisterBuiltAlbum("", p);

  list.SelectRow(2);  // c: the row before it follows
  // Removing the third row selects the row before it, b.
  EXPECT_TRUE(list.RemoveSelectedAlbum());
  EXPECT_EQ(Paths(list), (std::vector<std::string>{a, b, d}));
  EXPECT_EQ(list.SelectedPath(), b);
  list.SelectRow(0);  // the first: the new first row follows
  // Removing the first row selects the new first row, which is b again.
  EXPECT_TRUE(list.RemoveSelectedAlbum());
  EXPECT_EQ(list.SelectedPath(), b);
  EXPECT_EQ(list.Store().Count(), 2u);

  ui_.answers = {TAnswer::No};
  EXPECT_TRUE(list.ClearListEnabled());
  // Answering No leaves both rows and returns false. The question text is checked next.
  EXPECT_FALSE(list.ClearAlbumList());
  EXPECT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(ui_.questions.back(), "Are you sure you want to empty the grid?");

  list.SelectRow(1);
  EXPECT_TRUE(list.RemoveSelectedAlbum());
  // Removing the only row leaves no selection, and the row buttons are disabled.
  EXPECT_TRUE(list.RemoveSelectedAlbum());  // the only row
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_FALSE(list.Buttons().btnShowAlbumEnabled);
  EXPECT_FALSE(list.Buttons().btnRemoveAlbumEnabled);
  EXPECT_FALSE(list.RemoveSelectedAlbum());
  EXPECT_FALSE(list.ClearListEnabled());

  list.RegisterBuiltAlbum("", a);
  list.RegisterBuiltAlbum("", b);
  list.AlbumListModified = false;
  ui_.answers = {TAnswer::Yes};
  // Answering Yes empties both the rows and the store, and marks the list modified.
  EXPECT_TRUE(list.ClearAlbumList());
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(list.Store().Count(), 0u);
  EXPECT_TRUE(list.AlbumListModified);
  ASSERT_TRUE(list.SaveAlbumList());
  // The saved file of an empty list is empty.
  EXPECT_EQ(ReadFile(ListFile()), "");
}

TEST_F(AlbumListTest, SetAlbumRowAndRemovingPagesKeepRowsAndStoreTogether) {
  TAlbumList list(ui_, Albums());
  list.LoadAlbumList(ListFile());
  // With false, a path not in the list is not added and -1 is returned. With true it is added, and
  // the row index is returned.
  EXPECT_EQ(list.SetAlbumRow("T", "/x/a.html", false), -1);
  EXPECT_EQ(list.SetAlbumRow("T2", "/x/a.html", true), 0);
  EXPECT_EQ(list.SetAlbumRow("T3", "/x/b.html", true), 1);
  EXPECT_EQ(list.Rows()[0].title, "T2");
  // FindAlbumRow also compares paths exactly, so a different case finds nothing.
  EXPECT_EQ(list.FindAlbumRow("/x/A.html"), -1);

  TAlbumList pages(ui_, Albums());
  pages.LoadAlbumList(ListFile());
  const std::string a = Page("a/index.html"), b = Page("b/index.html"), c = Page("c/index.html");
  for (const std::string& p : {a, b, c}) pages.RegisterBuiltAlbum("", p);
  pages.SelectRow(2);
  pages.AlbumListModified = false;
  // Pages that are not in the list change nothing, and the call returns false.
  EXPECT_FALSE(pages.RemoveAlbumPages({Albums() + "/a/page2.html"}));
  EXPECT_FALSE(pages.AlbumListModified);
  // Any listed page among the given paths is enough to remove its row and return true.
  EXPECT_TRUE(pages.RemoveAlbumPages({Albums() + "/a/page2.html", a}));
  EXPECT_TRUE(pages.AlbumListModified);
  EXPECT_EQ(Paths(pages), (std::vector<std::string>{b, c}));
  // c moved from row 2 to row 1, and the selection followed the row, not the index.
  EXPECT_EQ(pages.SelectedPath(), c);  // the selection stays on its row
  EXPECT_EQ(pages.Store().Keys(), (std::vector<std::string>{b, c}));
}

TEST(AlbumListCommands, EditHtmlCommandLineAndVisibility) {
  EXPECT_EQ(EditHtmlCommandLine("/usr/bin/gedit", "/home/ann/my album/index.html"),
            "/usr/bin/gedit \"/home/ann/my album/index.html\"");
  TTempDir dir;
  WriteFile(dir.file("editor"), "#!/bin/sh\n");
  EXPECT_TRUE(EditHtmlVisible(dir.file("editor")));
  EXPECT_FALSE(EditHtmlVisible(dir.file("missing")));
  EXPECT_FALSE(EditHtmlVisible(""));
  // Empty text, a missing file and a folder all hide the command.
  EXPECT_FALSE(EditHtmlVisible(dir.path()));
  // A program named without a folder is looked up on PATH, with its arguments after it.
  WriteFile(dir.file("bin/page-editor"), "#!/bin/sh\n");
  chmod(dir.file("bin/page-editor").c_str(), 0755);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // The missing first PATH entry shows the lookup skipping folders that do not exist.
  setenv("PATH", ("/nonexistent:" + dir.file("bin")).c_str(), 1);
  EXPECT_TRUE(EditHtmlVisible("page-editor"));
  // Only the first word names the program; the arguments after it are not checked.
  EXPECT_TRUE(EditHtmlVisible("page-editor --new-window"));
  // A quoted program path may contain blanks and be followed by arguments.
  EXPECT_TRUE(EditHtmlVisible("\"" + dir.file("editor") + "\" -n"));
  EXPECT_FALSE(EditHtmlVisible("no-such-editor"));
  EXPECT_FALSE(EditHtmlVisible("   "));
  // PATH is put back so that later tests look programs up as before.
  setenv("PATH", saved.c_str(), 1);
  // The list file is named Albums.lst inside the given folder, with no doubled slash when the
  // folder ends in one.
  EXPECT_EQ(AlbumListPath("/home/ann/.local/share/pictavo/"),
            "/home/ann/.local/share/pictavo/Albums.lst");
}

}  // namespace
}  // namespace pictavo
