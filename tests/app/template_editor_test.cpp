/*
 * Tests the template editor commands and the helpers around templates. TTemplateEditorCommands
 * drives an editor tab, a template list and a user interface through the TTemplateEditorHost it is
 * given, here TFakeHost, which records every call. Configure sets the templates folder and the
 * settings folder, which holds the Template.html model for new templates. It also sets an external
 * editor command; when that is set, opening a template launches the command instead of showing the
 * tab. Later sections check renaming and trashing list files, the insert menus, the album options
 * block, markup colouring spans and info-box link targets.
 */
#include "app/template_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>

#include "app/info_box_links.h"
#include "app/template_files.h"
#include "app/template_inserts.h"
#include "app/template_markup.h"
#include "platform/paths.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// The window as the commands see it: an editor, a tab and a template list,
// with every change recorded.
class TFakeHost : public TTemplateEditorHost {
 public:
  std::string EditorText() const override { return text; }
  void SetEditorText(const std::string& t) override { text = t; }
  bool EditorModified() const override { return modified; }
  void SetEditorModified(bool m) override { modified = m; }
  void SetEditorTip(const std::string& t) override { tip = t; }
  bool TabVisible() const override { return tab_visible; }
  // ShowTab fails while may_leave_tab is false, standing for a tab that cannot be left. The
  // commands must then load no text.
  bool ShowTab() override {
    if (!may_leave_tab) return false;
    tab_visible = true;
    return true;
  }
  // Hiding the tab also clears its active mark, so only a later ActivateTab makes it active again.
  void HideTab() override { tab_visible = tab_active = false; }
  void ActivateTab() override { tab_active = true; }
  bool ListHas(const std::string& name) const override {
    return std::find(list.begin(), list.end(), name) != list.end();
  }
  void AddToList(const std::string& name) override { list.push_back(name); }
  void ShowInList(const std::string& name) override { list_text = name; }
  void ClearListSelection() override { list_text.clear(); }
  void SetButtonHint(const std::string& h) override { hint = h; }
  void ApplyTemplateOptions(const std::string& t) override { applied.push_back(t); }
  // Each launch is recorded and launch_works is returned, so tests can inspect the command line
  // and also make a launch fail.
  bool Launch(const TLaunch& launch) override {
    launches.push_back(launch);
    return launch_works;
  }

  std::string text, tip, list_text, hint;
  bool modified = false, tab_visible = false, tab_active = false;
  bool may_leave_tab = true, launch_works = true;
  // The list starts with the two files SetUp writes into the templates folder.
  std::vector<std::string> list{"Default.html", "Journal.html"};
  std::vector<std::string> applied;
  std::vector<TLaunch> launches;
};

struct TemplateEditorFixture : ::testing::Test {
  TTempDir dir;
  std::string templates = dir.file("Templates");
  std::string settings = dir.file("Settings");
  TFakeHost host;
  test::TScriptedUserInterface ui;
  // The commands keep the host and the user interface given here, which are declared above so they
  // are built first.
  TTemplateEditorCommands commands{host, ui};

  void SetUp() override {
    WriteFile(templates + "/Default.html", "<html>{PageTitle}</html>");
    WriteFile(templates + "/Journal.html", "<html>journal</html>");
    // The third field is the external editor command; empty means the built-in tab is used.
    commands.Configure({templates, settings, ""});
  }
  // The model for new templates is Template.html in the settings folder; only tests that call this
  // have one.
  void WriteModel() { WriteFile(settings + "/Template.html", "<html>model</html>"); }
  // Opens Default.html and types into it.
  void EditDefault() {
    // The fake editor does not track typing, so the modified mark is set by hand after the text
    // changes.
    ASSERT_TRUE(commands.OpenTemplateForEditing("Default.html", true));
    host.text += "<!-- edited -->";
    host.modified = true;
  }
};

TEST_F(TemplateEditorFixture, OpeningShowsTheTabAndLoadsTheFile) {
  // A name without extension is completed with "html" in the templates folder.
  ASSERT_TRUE(commands.OpenTemplateForEditing("Default", true));
  EXPECT_TRUE(host.tab_visible);
  EXPECT_TRUE(host.tab_active);
  EXPECT_EQ(host.text, "<html>{PageTitle}</html>");
  EXPECT_FALSE(host.modified);
  EXPECT_EQ(commands.EditorFileName(), templates + "/Default.html");
  // The editor tip shows the full path after "Template: ".
  EXPECT_EQ(host.tip, "Template: " + templates + "/Default.html");

  // A tab that may not be left (upload mode) keeps the editor hidden.
  TFakeHost locked;
  locked.may_leave_tab = false;
  // This second command set shares the fixture's user interface but has its own locked host.
  TTemplateEditorCommands other(locked, ui);
  other.Configure({templates, settings, ""});
  EXPECT_FALSE(other.OpenTemplateForEditing("Default.html", true));
  EXPECT_FALSE(locked.tab_visible);
  EXPECT_TRUE(locked.text.empty());
}

// A model is loaded as modified text, so it must be saved; without a model the editor is empty and
// unmodified. An empty name stays untitled with no file name. A new name gets ".html" and is shown
// in the list, while a "_" name leaves the list on its previous entry and is never added.
TEST_F(TemplateEditorFixture, NewTemplatesStartFromTheModel) {
  struct Case {
    const char* name;
    bool model;
    const char* text;
    bool modified;
    const char* list_text;
  } cases[] = {
      {"", true, "<html>model</html>", true, ""},                   // File, New: untitled
      {"Diary", true, "<html>model</html>", true, "Diary.html"},    // a new name is listed
      {"_Part", true, "<html>model</html>", true, "Default.html"},  // "_" names never are
      {"Diary", false, "", false, "Diary.html"},                    // no model: empty, unmodified
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeHost h;
    h.list_text = "Default.html";
    TTempDir d;
    if (c.model) WriteFile(d.file("Settings/Template.html"), "<html>model</html>");
    TTemplateEditorCommands cmd(h, ui);
    cmd.Configure({templates, d.file("Settings"), ""});
    ASSERT_TRUE(cmd.OpenTemplateForEditing(c.name, true));
    EXPECT_EQ(h.text, c.text);
    EXPECT_EQ(h.modified, c.modified);
    EXPECT_EQ(h.list_text, c.list_text);
    EXPECT_EQ(h.ListHas("_Part.html"), false);
    // An untitled template has an empty file name; otherwise the name is the templates folder, the
    // given name and ".html".
    EXPECT_EQ(cmd.EditorFileName(), *c.name ? templates + "/" + c.name + ".html" : "");
    // Nothing is written before the user saves.
    EXPECT_FALSE(std::filesystem::exists(templates + "/Diary.html"));
  }
}

TEST_F(TemplateEditorFixture, SaveWritesTheTextAppliesItsOptionsAndReports) {
  EditDefault();
  // FileSave writes the editor text, clears the modified mark, passes the text to
  // ApplyTemplateOptions and reports the quoted path as a status.
  ASSERT_TRUE(commands.FileSave());
  EXPECT_EQ(ReadFile(templates + "/Default.html"), "<html>{PageTitle}</html><!-- edited -->");
  EXPECT_FALSE(host.modified);
  EXPECT_EQ(host.applied, std::vector<std::string>{host.text});
  EXPECT_EQ(ui.statuses.back(), "Template \"" + templates + "/Default.html\" saved");
}

// A file that cannot be written raises the error; the editor keeps its text
// and its modified mark.
TEST_F(TemplateEditorFixture, FailedSaveKeepsTheModifiedText) {
  EditDefault();
  // The target folder does not exist, so the write throws.
  EXPECT_ANY_THROW(commands.SaveTemplate(dir.file("missing-folder/x.html")));
  EXPECT_TRUE(host.modified);
  // The file name stays on the template that was open, not on the failed target.
  EXPECT_EQ(commands.EditorFileName(), templates + "/Default.html");
}

TEST_F(TemplateEditorFixture, SaveAsListsTemplatesAndFollowsTheCopyElsewhere) {
  WriteModel();
  // FileNew starts an untitled template from the model.
  ASSERT_TRUE(commands.FileNew());
  // Save on an untitled template asks for a name; Cancel saves nothing.
  ui.files = {std::nullopt};
  EXPECT_FALSE(commands.FileSave());
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Save Template As");
  // The Save As dialog starts in the templates folder and is a save dialog, not an open one.
  EXPECT_EQ(ui.dialogs[0].folder, templates);
  EXPECT_TRUE(ui.dialogs[0].save);
  EXPECT_TRUE(host.modified);

  // Only a file saved straight into the templates folder with a name not starting with "_" is
  // added to the list. The second and third rows are written but not listed.
  struct Case {
    std::string chosen;
    bool listed;
  } cases[] = {
      {templates + "/Trip.html", true},
      {templates + "/_Frame.html", false},  // saved, never listed
      {dir.file("elsewhere/Copy.html"), false},
  };
  std::filesystem::create_directories(dir.file("elsewhere"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Each round marks the text modified again, since a successful save clears the mark.
    host.modified = true;
    ui.files = {c.chosen};
    ASSERT_TRUE(commands.FileSaveAs());
    EXPECT_EQ(ReadFile(c.chosen), "<html>model</html>");
    EXPECT_EQ(host.ListHas(NamePart(c.chosen)), c.listed);
    // The editor now works on the file just written, wherever it lies.
    EXPECT_EQ(commands.EditorFileName(), c.chosen);
  }
  // A later Save writes the copy, not the template it came from.
  host.text = "<html>changed</html>";
  ASSERT_TRUE(commands.FileSave());
  EXPECT_EQ(ReadFile(dir.file("elsewhere/Copy.html")), "<html>changed</html>");
  // "_Frame.html" still holds the model text, so the last Save went only to the copy.
  EXPECT_EQ(ReadFile(templates + "/_Frame.html"), "<html>model</html>");
}

// The question before the editor's text goes: picking another template while
// the tab is shown, File, New, Close Page and the window's close query.
TEST_F(TemplateEditorFixture, UnsavedChangesQuestion) {
  // Each command is tried with scripted answers: Cancel stops it and keeps everything, No goes on
  // without saving, Yes saves first. Comparing the file with the original shows whether a save
  // happened.
  enum class Command { Pick, New, ClosePage, CloseWindow };
  struct Case {
    Command command;
    TAnswer answer;
    bool goes_on;
    bool saved;
  } cases[] = {
      {Command::Pick, TAnswer::Cancel, false, false},
      {Command::Pick, TAnswer::No, true, false},
      {Command::Pick, TAnswer::Yes, true, true},
      {Command::New, TAnswer::Cancel, false, false},
      {Command::New, TAnswer::Yes, true, true},
      {Command::ClosePage, TAnswer::Cancel, false, false},
      {Command::ClosePage, TAnswer::No, true, false},
      {Command::ClosePage, TAnswer::Yes, true, true},
      {Command::CloseWindow, TAnswer::Cancel, false, false},
      {Command::CloseWindow, TAnswer::No, true, false},
      {Command::CloseWindow, TAnswer::Yes, true, true},
  };
  const std::string original = ReadFile(templates + "/Default.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.command) << " " << static_cast<int>(c.answer));
    // The template is restored every row, so a Yes in one row cannot change what the next row
    // compares against.
    WriteFile(templates + "/Default.html", original);
    TFakeHost h;
    test::TScriptedUserInterface answers;
    TTemplateEditorCommands cmd(h, answers);
    cmd.Configure({templates, settings, ""});
    ASSERT_TRUE(cmd.OpenTemplateForEditing("Default.html", true));
    h.text += "<!-- edited -->";
    h.modified = true;
    // The tab is made inactive so the close-query row can show that the question brings the
    // editor's tab forward.
    h.tab_active = false;
    answers.answers = {c.answer};
    bool result = false;
    switch (c.command) {
      case Command::Pick:
        // The list shows the new pick before the command runs, as after a click; Cancel must put
        // it back on "Default.html".
        h.list_text = "Journal.html";  // the user picked it
        result = cmd.TemplatePicked("Journal.html", true);
        break;
      case Command::New:
        result = cmd.FileNew();
        break;
      case Command::ClosePage:
        result = cmd.CloseTemplatePage();
        break;
      case Command::CloseWindow:
        result = cmd.QueryClose();
        EXPECT_TRUE(h.tab_active);  // the question is asked on the editor's tab
        break;
    }
    // The question names the file by its name part only, not by its full path.
    EXPECT_EQ(answers.questions,
              std::vector<std::string>{"Save changes made to \"Default.html\"?"});
    EXPECT_EQ(result, c.goes_on);
    EXPECT_EQ(ReadFile(templates + "/Default.html") != original, c.saved);
    if (!c.goes_on) {
      // Cancel keeps the edited text, and the list is back on its template.
      EXPECT_TRUE(h.modified);
      EXPECT_EQ(cmd.EditorFileName(), templates + "/Default.html");
      if (c.command == Command::Pick) {
        EXPECT_EQ(h.list_text, "Default.html");
      }
    }
    if (c.goes_on && c.command == Command::Pick) {
      EXPECT_EQ(h.text, "<html>journal</html>");
    }
    if (c.goes_on && c.command == Command::ClosePage) {
      EXPECT_FALSE(h.tab_visible);
      EXPECT_TRUE(cmd.EditorFileName().empty());
      EXPECT_TRUE(h.text.empty());
    }
  }
}

// Yes on an untitled template has no file to save to: Save As asks for one,
// and its Cancel cancels the command.
TEST_F(TemplateEditorFixture, YesOnAnUntitledTemplateSavesAs) {
  // With no file behind the untitled text, Yes leads to the Save As dialog. QueryClose goes on
  // only when a file is picked there, and cancelling the dialog reports no error.
  WriteModel();
  for (const bool pick_a_file : {false, true}) {
    SCOPED_TRACE(pick_a_file);
    TFakeHost h;
    test::TScriptedUserInterface answers;
    TTemplateEditorCommands cmd(h, answers);
    cmd.Configure({templates, settings, ""});
    ASSERT_TRUE(cmd.FileNew());
    answers.answers = {TAnswer::Yes, TAnswer::Yes};
    // With no scripted file, the dialog in the first round gives no answer and acts as Cancel.
    if (pick_a_file) answers.files = {templates + "/Fresh.html"};
    EXPECT_EQ(answers.questions.size(), 0u);
    EXPECT_EQ(cmd.QueryClose(), pick_a_file);
    EXPECT_EQ(answers.questions, std::vector<std::string>{"Save changes made to \"Untitled\"?"});
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "Save Template As");
    EXPECT_EQ(std::filesystem::exists(templates + "/Fresh.html"), pick_a_file);
    EXPECT_TRUE(answers.errors.empty());
  }
}

TEST_F(TemplateEditorFixture, PickingLoadsIntoTheShownEditorOnly) {
  // The hidden editor is left alone.
  EXPECT_TRUE(commands.TemplatePicked("Journal.html", true));
  EXPECT_FALSE(host.tab_visible);
  EXPECT_TRUE(host.text.empty());
  // The shown editor loads the picked template without becoming active;
  // unchanged text is replaced without a question.
  ASSERT_TRUE(commands.OpenTemplateForEditing("Default.html", false));
  EXPECT_TRUE(commands.TemplatePicked("Journal.html", true));
  EXPECT_EQ(host.text, "<html>journal</html>");
  // The pick loads the text into the shown tab but leaves its active mark unset.
  EXPECT_FALSE(host.tab_active);
  EXPECT_TRUE(ui.questions.empty());
  // A name without a file does not touch the editor.
  EXPECT_TRUE(commands.TemplatePicked("Gone.html", false));
  EXPECT_EQ(commands.EditorFileName(), templates + "/Journal.html");
}

TEST_F(TemplateEditorFixture, RenamingMovesTheEditorOnlyWithItsOwnFile) {
  ASSERT_TRUE(commands.OpenTemplateForEditing("Default.html", true));
  // A rename of another file leaves the editor's file alone; renaming its own file updates both
  // the name and the tip.
  commands.TemplateRenamed(templates + "/Journal.html", templates + "/Diary.html");
  EXPECT_EQ(commands.EditorFileName(), templates + "/Default.html");
  commands.TemplateRenamed(templates + "/Default.html", templates + "/Main.html");
  EXPECT_EQ(commands.EditorFileName(), templates + "/Main.html");
  EXPECT_EQ(host.tip, "Template: " + templates + "/Main.html");
}

TEST_F(TemplateEditorFixture, ExternalEditorGetsThePathAsOneArgument) {
  WriteModel();
  // With an external command set, opening launches it. The first word is the program, the rest of
  // the command comes first among the arguments, and the template path is added last as a single
  // argument even when it holds a blank.
  commands.Configure({templates, settings, "my-editor --wait"});
  struct Case {
    const char* name;
    std::optional<std::string> typed;
    bool launched;
    std::string path;
  } cases[] = {
      {"Default", std::nullopt, true, templates + "/Default.html"},
      {"", std::string("New Page"), true, templates + "/New Page.html"},
      {"", std::string("Bad*<Name>?"), true, templates + "/BadName.html"},
      {"", std::nullopt, false, ""},  // Cancel
      {"", std::string(""), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.launches.clear();
    ui.inputs = {c.typed};
    commands.OpenTemplateForEditing(c.name, true);
    ASSERT_EQ(host.launches.size(), c.launched ? 1u : 0u);
    if (!c.launched) continue;
    EXPECT_EQ(host.launches[0].program, "my-editor");
    EXPECT_EQ(host.launches[0].args, (std::vector<std::string>{"--wait", c.path}));
    // In external mode the built-in tab is never shown.
    EXPECT_FALSE(host.tab_visible);
  }
  // New names were created from the model and listed.
  EXPECT_EQ(ReadFile(templates + "/New Page.html"), "<html>model</html>");
  EXPECT_TRUE(host.ListHas("New Page.html"));
  EXPECT_EQ(host.hint, "Edit|Edit the current template");
  // Launching the external editor leaves the template's content as it was.
  EXPECT_EQ(ReadFile(templates + "/Default.html"), "<html>{PageTitle}</html>");

  // A failing launch reports the whole command, in quotes, as one error.
  host.launch_works = false;
  commands.OpenTemplateForEditing("Default", true);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Error executing \"my-editor --wait\""});
}

// ---------------------------------------------------------------------------
// Template and background files

struct ListFilesFixture : ::testing::Test {
  TTempDir dir;
  test::TScriptedUserInterface ui;
  std::string trash = dir.file("data/Trash");
  std::optional<std::string> saved_data_home;

  void SetUp() override {
    if (const char* v = getenv("XDG_DATA_HOME")) saved_data_home = v;
    std::filesystem::create_directories(dir.file("data"));
    // XDG_DATA_HOME points at the temporary data folder, so trashed files land in data/Trash where
    // the tests look for them.
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    WriteFile(dir.file("t/Journal.html"), "journal");
    WriteFile(dir.file("t/Diary.html"), "diary");
    WriteFile(dir.file("t/Notes.htm"), "notes");
    WriteFile(dir.file("b/Sky.gif"), "sky");
  }
  // The variable is restored or unset afterwards, so other tests see the environment unchanged.
  void TearDown() override {
    if (saved_data_home) {
      setenv("XDG_DATA_HOME", saved_data_home->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
};

TEST_F(ListFilesFixture, RenameCompletesNamesAndAsksBeforeReplacing) {
  // Rows run in order on the same folders, each working on what the one before left, so
  // Journal.html becomes Log.html and then Plan.htm. A template takes the default extension when
  // one is given, otherwise its old one; a background keeps its own. A name taken by another file
  // asks first, and No leaves both files.
  struct Case {
    TFileListKind kind;
    const char* folder;
    const char* name;
    std::optional<std::string> typed;
    const char* default_ext;
    std::vector<TAnswer> answers;
    std::optional<std::string> renamed_to;  // the entry's new text
    size_t questions;
  } cases[] = {
      {TFileListKind::Templates, "t", "Journal.html", "Log", "", {}, "Log.html", 0},
      {TFileListKind::Templates, "t", "Log.html", "Plan", "htm", {}, "Plan.htm", 0},
      {TFileListKind::Backgrounds, "b", "Sky.gif", "Sea", "htm", {}, "Sea.gif", 0},
      {TFileListKind::Templates, "t", "Plan.htm", "Notes", "htm", {TAnswer::No}, std::nullopt, 1},
      {TFileListKind::Templates, "t", "Plan.htm", "Notes.htm", "", {TAnswer::Yes}, "Notes.htm", 1},
      // "/" cannot be typed: the name stays in its folder.
      {TFileListKind::Templates, "t", "Diary.html", "../../Escape", "", {}, "....Escape", 0},
      {TFileListKind::Templates, "t", "Diary.html", std::nullopt, "", {}, std::nullopt, 0},
      {TFileListKind::Templates, "t", "Gone.html", "Other", "", {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.questions.clear();
    ui.inputs = {c.typed};
    ui.answers = {c.answers.begin(), c.answers.end()};
    const std::string folder = dir.file(c.folder);
    // The result holds the new name and both paths, or nothing when the rename was cancelled,
    // refused or the old file was missing.
    const auto result = RenameListEntry(c.kind, c.name, folder, c.default_ext, ui);
    EXPECT_EQ(ui.questions.size(), c.questions);
    ASSERT_EQ(result.has_value(), c.renamed_to.has_value());
    if (!result) continue;
    EXPECT_EQ(result->new_name, *c.renamed_to);
    EXPECT_EQ(result->new_path, folder + "/" + *c.renamed_to);
    EXPECT_TRUE(std::filesystem::exists(result->new_path));
    EXPECT_FALSE(std::filesystem::exists(result->old_path));
  }
  // Replacing asked first, then the old Notes.htm gave way to the renamed file.
  EXPECT_EQ(ReadFile(dir.file("t/Notes.htm")), "journal");
  // The slashes were dropped from "../../Escape", so nothing appeared outside the folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("Escape")));
}

TEST_F(ListFilesFixture, DeleteMovesTheFileToTheTrashAfterAsking) {
  // The first No refuses the delete and keeps the file; the next call's Yes moves it. The last
  // call finds no file.
  ui.answers = {TAnswer::No, TAnswer::Yes, TAnswer::Yes};
  EXPECT_FALSE(DeleteListEntry(TFileListKind::Templates, "Diary.html", dir.file("t"), "", ui));
  EXPECT_TRUE(std::filesystem::exists(dir.file("t/Diary.html")));
  EXPECT_TRUE(DeleteListEntry(TFileListKind::Templates, "Diary.html", dir.file("t"), "", ui));
  EXPECT_EQ(ui.questions[1], "Are you sure you want to delete \"Diary.html\"?");
  EXPECT_FALSE(std::filesystem::exists(dir.file("t/Diary.html")));
  // The file goes to files/ under the trash, and an info file records its original path and a
  // deletion date, following the freedesktop trash layout.
  EXPECT_EQ(ReadFile(trash + "/files/Diary.html"), "diary");
  const std::string info = ReadFile(trash + "/info/Diary.html.trashinfo");
  EXPECT_NE(info.find("[Trash Info]\nPath=" + dir.file("t/Diary.html") + "\nDeletionDate="),
            std::string::npos)
      << info;
  // A missing file leaves the entry alone.
  EXPECT_FALSE(DeleteListEntry(TFileListKind::Templates, "Diary.html", dir.file("t"), "", ui));
}

// ---------------------------------------------------------------------------
// Insert menus

TEST(TemplateInserts, MenuEntries) {
  // The data menu holds one entry per insertable data field. The conditional menu repeats those
  // fields with a "_" prefix, such as "{_FileUrl}", followed by the page conditions wrapped in
  // "<!--" and "-->".
  const auto data = DataFieldEntries();
  const auto conditional = ConditionalFieldEntries();
  ASSERT_EQ(data.size(), InsertableDataFields().size());
  ASSERT_EQ(conditional.size(), data.size() + InsertablePageConditions().size());
  EXPECT_EQ(data.front().text, "{FileUrl}");
  EXPECT_EQ(data.back().text, "{ImageFocalLength}");
  // Every field a menu offers says what it stands for.
  for (const TInsertEntry& e : data) EXPECT_NE(e.tip.back(), ' ') << e.text;
  EXPECT_EQ(conditional[data.size()].text, "<!--{_IsSinglePage}-->");
  EXPECT_EQ(conditional.back().text, "<!--{_IsNoItemInfo}-->");

  // Captions split the field name into words at capitals, so "ImageKbSize" becomes "Image Kb Size"
  // and "VLinkColor" becomes "V Link Color". The hint names the field without the comment wrapper.
  struct Case {
    const std::vector<TInsertEntry>* menu;
    const char* caption;
    const char* text;
    const char* hint;
  } cases[] = {
      {&data, "Image Kb Size", "{ImageKbSize}", "Inserts the field {ImageKbSize}"},
      {&data, "V Link Color", "{VLinkColor}", "Inserts the field {VLinkColor}"},
      {&conditional, "File Url", "{_FileUrl}", "Inserts the field {_FileUrl}"},
      {&conditional, "Is Single Page", "<!--{_IsSinglePage}-->",
       "Inserts the field {_IsSinglePage}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const auto it = std::find_if(c.menu->begin(), c.menu->end(),
                                 [&](const TInsertEntry& e) { return e.caption == c.caption; });
    ASSERT_NE(it, c.menu->end());
    EXPECT_EQ(it->text, c.text);
    EXPECT_EQ(it->hint, c.hint);
  }
  // Every entry explains its field, and the menus hold no field twice.
  std::set<std::string> texts;
  for (const auto* menu : {&data, &conditional}) {
    for (const TInsertEntry& e : *menu) {
      // A tip must be more than eight characters longer than the field it explains.
      EXPECT_GT(e.tip.size(), e.text.size() + 8) << e.text;
      EXPECT_TRUE(texts.insert(e.text).second) << e.text;
    }
  }
  // Fields the menus do not offer.
  for (const char* hidden : {"{DefaultExt}", "{AppName}", "{AppVersion}"})
    EXPECT_EQ(texts.count(hidden), 0u) << hidden;
}

TEST(TemplateInserts, SectionDelimiters) {
  std::vector<std::pair<std::string, std::string>> got;
  // Each caption marks its accelerator letter with "&", and each delimiter is an HTML comment.
  for (const TInsertEntry& e : SectionDelimiterEntries()) got.emplace_back(e.caption, e.text);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Body &Start", "<!--BODY_START-->"},
                     {"Body &End", "<!--BODY_END-->"},
                     {"Contents S&tart", "<!--CONTENTS_START-->"},
                     {"Contents E&nd", "<!--CONTENTS_END-->"}}));
}

TEST(TemplateInserts, AlbumOptionsBlockFromTheWindow) {
  TWindowState s;
  s.edtOutputDir = "Summer";
  s.edtOutputName = "index";
  s.vclShellTree = "/home/me/Pictures";
  s.cbxIncludeSubFolders = true;
  s.cmbFileFilters = "*.jpg";
  s.edtExclusionFilters = "tn_*.*";
  s.cmbSorting = "File Name";
  s.edtMaxImages = "12";
  s.edtHostName = "ftp.example.org";
  s.edtUserId = "me";
  s.edtPassword = "secret";
  s.edtHtmlFolder = "www";
  s.edtMediaFolder = "www/img";
  // The block is an HTML comment with one Key=Value line per option, ending in CRLF. OutputName
  // joins folder and name with "/", and booleans become Yes or No. The password line comes out
  // empty although a password is set, and several keys have fixed values in this block.
  EXPECT_EQ(AlbumOptionsBlock(s),
            "<!--ALBUM-OPTIONS\r\nOutputName=Summer/index\r\nFolder=/home/me/Pictures\r\n"
            "IncludeSubFolders=Yes\r\nInclude=*.jpg\r\nExclude=tn_*.*\r\nSort=File Name\r\n"
            "PicsPerPage=12\r\nIterateGrid=Yes\r\nIsContentsPage=No\r\nTemplateBuild=\r\n"
            "FTP_AutoConnect=No\r\nFTP_PassiveMode=No\r\nFTP_Host=ftp.example.org\r\n"
            "FTP_UserId=me\r\nFTP_Password=\r\nFTP_HtmlDir=www\r\nFTP_ImageDir=www/img\r\n"
            "-->\r\n");
  // Without an album folder the file name stands alone.
  s.edtOutputDir.clear();
  s.cbxIncludeSubFolders = false;
  const std::string block = AlbumOptionsBlock(s);
  EXPECT_NE(block.find("\r\nOutputName=index\r\n"), std::string::npos);
  EXPECT_NE(block.find("\r\nIncludeSubFolders=No\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Markup colouring

TEST(TemplateMarkup, Spans) {
  using K = TMarkupKind;
  // Each span is a start offset, a length and a kind: in "<b>{ImageName}</b>" the field starts at
  // 3 and "{ImageName}" is 11 characters long. Names match without case, a "_" prefix marks a
  // conditional field, and a misspelled name or one with a blank is an unknown field.
  // "<!--Body_Start-->" counts as a delimiter despite its case.
  struct Case {
    const char* text;
    std::vector<TMarkupSpan> spans;
  } cases[] = {
      {"<b>{ImageName}</b>", {{3, 11, K::Field}}},
      {"{imagename}{_PageNext}", {{0, 11, K::Field}, {11, 11, K::ConditionalField}}},
      {"<!--{_IsSinglePage}-->", {{4, 15, K::ConditionalField}}},
      {"{ImageNam} {Image Name}", {{0, 10, K::UnknownField}, {11, 12, K::UnknownField}}},
      // Inner tags compile first; the tag that holds them is judged as a whole.
      {"{CALC:{ImageWidth}*2}", {{0, 21, K::Field}, {6, 12, K::Field}}},
      {"{a{ImageName}b}", {{2, 11, K::Field}}},
      // Style rules, scripts and lone braces are no fields.
      {"p { color: red } a{color:red} {  } { x} } {", {}},
      {"<!--Body_Start-->x<!--CONTENTS_END-->",
       {{0, 17, K::SectionDelimiter}, {18, 19, K::SectionDelimiter}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScanTemplateMarkup(c.text), c.spans);
  }
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

TEST(InfoBoxLinks, WordsBecomeAddresses) {
  struct Case {
    const char* selection;
    const char* target;
  } cases[] = {
      {"(write to me@example.org)", "mailto:me@example.org"},
      {"HTTP://example.org/page.html,", "http://example.org/page.html"},
      {"<a href=\"http://example.org/x\">site</a>", "http://example.org/x"},
      {"www.example.org.", "http://www.example.org"},
      {"/srv/docs/help.html", "file:///srv/docs/help.html"},
      {"docs/../guide.htm", "file:///home/me/guide.htm"},
      {"readme.html", "file:///home/me/readme.html"},
      {"href=\"docs/a.html\"", "docs/a.html"},  // an attribute value stays as written
      {"example.org", ""},                      // one dot and no page: no link
      {"hello", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    // "/home/me" is the folder that relative names are resolved against.
    EXPECT_EQ(InfoBoxLinkTarget(c.selection, "/home/me"), c.target);
  }
}

}  // namespace
}  // namespace pictavo
