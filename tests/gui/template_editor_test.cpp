/*
 * Tests the template editor page on its own tab widget: opening a template and colouring its
 * markup, the insert menus, saving, new and Save As, the close questions, renaming and deleting
 * through the template list's menu, the build reading unsaved text, the options file, links in the
 * information box, and inserting the album's options. The fixture puts a hidden editor tab beside
 * a first tab holding the template combo box. It hands the page callbacks that record each request
 * in the fixture's fields. TScriptedUserInterface supplies the queued answers, file names and
 * inputs, and records errors, questions and statuses. Each test then checks the editor, the files
 * under the temporary folder and those records.
 */
#include <Qsci/qsciscintilla.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/template_markup.h"
#include "app/ui/template_editor_page.h"
#include "builder/build_album.h"
#include "builder/grid_build_host.h"
#include "builder/progress_log.h"
#include "gui_fixture.h"
#include "pictures/descriptions.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/file_system.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"

namespace pictavo::test {
namespace {

// Holds one example of each markup kind the first test checks: a field, a conditional field with a
// leading underscore, a section delimiter comment, and {ImageNam}, an unknown name one letter
// short of {ImageName}.
const char kDefaultTemplate[] =
    "<html><head><title>{PageTitle}</title></head>\n<body>\n<!--body_start-->\n"
    "<p>{ImageNam}</p>{_ItemInfo}\n<!--body_end-->\n</body></html>\n";

// Points an environment variable elsewhere for one test.
class TEnvSetting {
 public:
  // Keeps the previous value when the variable is set, then overwrites it (setenv's third argument
  // 1). name_ keeps only the pointer, so the name passed must outlive the object; the tests pass
  // string literals.
  TEnvSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Puts the old value back, or removes the variable if it was unset, so a redirected HOME does
  // not reach later tests.
  ~TEnvSetting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was unset, which is not the same as set to an empty string; the
  // destructor treats the two cases differently.
  std::optional<std::string> old_;
};

// The editor page on a tab widget of its own, beside a first tab with the
// template list, as the window holds them.
class TemplateEditorPageTest : public ::testing::Test {
 protected:
  // The program folders point into the temporary directory. The two template files exist before
  // the page starts, so the combo box's two entries name real files.
  void SetUp() override {
    folders.MainDirectory = dir.path();
    folders.TemplatesFolder = dir.file("Templates") + "/";
    folders.SettingsFolder = dir.file("Settings");
    folders.AlbumsFolder = dir.file("Albums");
    folders.BackgroundsFolder = dir.file("Backgrounds");
    WriteFile(templates + "/Default.html", kDefaultTemplate);
    WriteFile(templates + "/Journal.html", "<html>journal</html>");
    tabs = std::make_unique<QTabWidget>();
    tabs->addTab(new QWidget, QStringLiteral("&1. Main Settings"));
    list = new QComboBox(tabs->widget(0));
    list->setObjectName(QStringLiteral("cmbTemplate"));
    list->addItems({QStringLiteral("Default.html"), QStringLiteral("Journal.html")});
    // Every callback records what the page asked for in a fixture field (launches, previews, hint,
    // applied text, list changes) or acts on tab 1, the editor's tab. The test bodies then check
    // those fields.
    page = new TTemplateEditorPage(
        {state, ui, [this]() -> const TProgramFolders& { return folders; },
         [this](const std::function<void()>& f) {
           // Runs the page's action and turns any std::exception into an error report through ui,
           // so a throwing action shows up in ui.errors instead of ending the test.
           try {
             f();
           } catch (const std::exception& e) {
             ui.ShowError(e.what());
           }
         },
         [this](const TLaunch& l) {
           launches.push_back(l);
           return true;
         },
         [this](const std::string& p) { previews.push_back(p); }, [this] { return list; },
         [this] { ++list_changes; }, [this](const std::string& h) { hint = h; },
         [this] { return tabs->isTabVisible(1); },
         [this] {
           tabs->setTabVisible(1, true);
           return true;
         },
         [this] { tabs->setTabVisible(1, false); }, [this] { tabs->setCurrentIndex(1); },
         [this](const std::string& text) { applied.push_back(text); }, [] {},
         [this] { return dir.file("Template.opt"); }},
        tabs.get());
    tabs->addTab(page, QStringLiteral("&Template Editor"));
    // The editor tab starts hidden; the first test checks that opening a template shows it and
    // selects it through the callbacks above.
    tabs->setTabVisible(1, false);
    tabs->resize(760, 480);
    // The widgets are shown so that focus and simulated key presses reach the editor.
    tabs->show();
    // Called once the page sits on the tab widget; EditorOptionsGoToTheirFile calls it again to
    // read a changed Template.opt.
    page->StartUp();
  }

  QsciScintilla* Editor() { return page->Editor(); }
  std::string Text() { return Editor()->text().toStdString(); }
  // Calls EditorMenu before each lookup, in the same order the read-only check below uses before
  // it reads an action's enabled state.
  QAction* MenuAction(const char* name) {
    page->EditorMenu();
    return page->findChild<QAction*>(QString::fromLatin1(name));
  }
  // Finds the submenu by object name, then the entry by its visible caption, ampersand included
  // (as in "Contents S&tart"); returns nullptr when either is absent.
  QAction* Entry(const char* submenu, const QString& caption) {
    page->EditorMenu();
    auto* menu = page->findChild<QMenu*>(QString::fromLatin1(submenu));
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == caption) return a;
    return nullptr;
  }
  // The markup kind coloured at a byte offset of the text, or -1.
  int MarkupAt(size_t offset) {
    // Asks Scintilla for each of the four kinds' indicator values at the offset and returns the
    // first kind whose value is nonzero. The offset is in bytes, which matches std::string::find
    // here because the template is plain ASCII.
    for (int kind = 0; kind < 4; ++kind) {
      if (Editor()->SendScintilla(
              QsciScintillaBase::SCI_INDICATORVALUEAT,
              static_cast<unsigned long>(TTemplateEditorPage::IndicatorOf(kind)),
              static_cast<long>(offset)) != 0)
        return kind;
    }
    return -1;
  }
  void Type(const char* text) {
    // Focus first, so the key clicks reach the editor as typing, which also marks the page
    // modified.
    Editor()->setFocus();
    QTest::keyClicks(Editor(), QString::fromLatin1(text));
  }

  // dir is declared before templates because the initializer of templates reads dir, and members
  // are initialized in declaration order.
  TTempDir dir;
  std::string templates = dir.file("Templates");
  TProgramFolders folders;
  TWindowState state;
  TScriptedUserInterface ui;
  std::vector<TLaunch> launches;
  std::vector<std::string> previews, applied;
  std::string hint;
  int list_changes = 0;
  std::unique_ptr<QTabWidget> tabs;
  QComboBox* list = nullptr;
  TTemplateEditorPage* page = nullptr;
};

// Checks both the first and the last character of each needle, so a colour that covers only part
// of a field would fail.
TEST_F(TemplateEditorPageTest, OpensTheTemplateWithItsMarkupColoured) {
  ASSERT_TRUE(page->NewOrEditTemplate("Default.html"));
  EXPECT_TRUE(tabs->isTabVisible(1));
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(Text(), kDefaultTemplate);
  EXPECT_FALSE(page->Modified());
  EXPECT_EQ(Editor()->toolTip().toStdString(), "Template: " + templates + "/Default.html");

  const std::string text = kDefaultTemplate;
  struct Case {
    const char* needle;
    int kind;
  } cases[] = {
      {"{PageTitle}", static_cast<int>(TMarkupKind::Field)},
      {"{_ItemInfo}", static_cast<int>(TMarkupKind::ConditionalField)},
      {"<!--body_start-->", static_cast<int>(TMarkupKind::SectionDelimiter)},
      {"{ImageNam}", static_cast<int>(TMarkupKind::UnknownField)},
      {"<title>", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle);
    const size_t at = text.find(c.needle);
    EXPECT_EQ(MarkupAt(at), c.kind);
    // The last character of the needle: for "{PageTitle}" (11 characters) the check is at at + 10.
    // For "<title>" both ends must report -1.
    EXPECT_EQ(MarkupAt(at + strlen(c.needle) - 1), c.kind);
  }
  // Screenshots are taken only when the variable names a folder. processEvents lets the widgets
  // paint before grab.
  if (const char* shots = getenv("PICTAVO_SCREENSHOT_DIR")) {
    QApplication::processEvents();
    tabs->grab().save(QString::fromLatin1(shots) + QStringLiteral("/template_editor.png"));
    QMenu* menu = page->EditorMenu();
    menu->popup(tabs->mapToGlobal(QPoint(200, 120)));
    QApplication::processEvents();
    menu->grab().save(QString::fromLatin1(shots) + QStringLiteral("/template_editor_menu.png"));
    auto* conditional = page->findChild<QMenu*>(QStringLiteral("smnInsertConditionalField"));
    conditional->popup(tabs->mapToGlobal(QPoint(400, 0)));
    QApplication::processEvents();
    conditional->grab().save(QString::fromLatin1(shots) +
                             QStringLiteral("/template_editor_conditional.png"));
    conditional->hide();
    menu->hide();
  }
  // Typing fixes the unknown name: its mark goes.
  Editor()->setCursorPosition(3, 12);
  // Text line index 3 is "<p>{ImageNam}</p>{_ItemInfo}", and column 12 falls just before "}".
  // Typing "e" there gives {ImageName}, which the page then colours as a known field.
  Type("e");
  EXPECT_EQ(MarkupAt(Text().find("{ImageName}")), static_cast<int>(TMarkupKind::Field));
  EXPECT_TRUE(page->Modified());
}

// Each insertion goes into Journal.html's text at a fixed caret, and one undo removes it before
// the next case.
TEST_F(TemplateEditorPageTest, InsertMenusInsertAtTheCaretAndExplainTheirFields) {
  ASSERT_TRUE(page->OpenTemplateForEditing("Journal.html", true));
  struct Case {
    const char* menu;
    const char* caption;
    const char* text;
    const char* status;
  } cases[] = {
      {"smnInsertDataField", "Image Kb Size", "{ImageKbSize}", "Inserts the field {ImageKbSize}"},
      {"smnInsertConditionalField", "File Url", "{_FileUrl}", "Inserts the field {_FileUrl}"},
      {"smnInsertConditionalField", "Is Single Page", "<!--{_IsSinglePage}-->",
       "Inserts the field {_IsSinglePage}"},
      {"smnInsertSectionDelimiter", "Contents S&tart", "<!--CONTENTS_START-->", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QAction* entry = Entry(c.menu, QString::fromLatin1(c.caption));
    ASSERT_NE(entry, nullptr);
    if (c.status) {
      EXPECT_EQ(entry->statusTip().toStdString(), c.status);
    }
    EXPECT_GT(entry->toolTip().size(), entry->text().size() + 10) << entry->toolTip().toStdString();
    // Journal.html holds "<html>journal</html>", so column 6 lies between "<html>" and "journal".
    Editor()->setCursorPosition(0, 6);  // after "<html>"
    entry->trigger();
    EXPECT_EQ(Text(), std::string("<html>") + c.text + "journal</html>");
    // The caret stands after the inserted text.
    int line = 0, index = 0;
    Editor()->getCursorPosition(&line, &index);
    // For example, "{ImageKbSize}" has 13 characters, so the caret ends at index 19.
    EXPECT_EQ(index, static_cast<int>(6 + strlen(c.text)));
    // The next case expects the original text, so each insertion must come back out in a single
    // undo step.
    Editor()->undo();
  }
  // A read-only editor offers no insertions.
  Editor()->setReadOnly(true);
  // With the editor read-only, the data field submenu is disabled while the album options entry
  // stays enabled.
  page->EditorMenu();
  EXPECT_FALSE(
      page->findChild<QMenu*>(QStringLiteral("smnInsertDataField"))->menuAction()->isEnabled());
  EXPECT_TRUE(MenuAction("smnInsertAlbumOptions")->isEnabled());
}

// Ctrl+S in the editor saves its template, also when the window's own
// File, Save carries the same keys.
TEST_F(TemplateEditorPageTest, CtrlSSavesAndShowsItInTheStatusBar) {
  // A window-level action with the same Ctrl+S shortcut. Its counter must stay 0, which shows that
  // the key press is handled by the editor alone.
  int window_saves = 0;
  auto* window_save = new QAction(tabs.get());
  window_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  QObject::connect(window_save, &QAction::triggered, [&] { ++window_saves; });
  tabs->addAction(window_save);

  // The name is given without an extension; the save below writes Journal.html.
  ASSERT_TRUE(page->OpenTemplateForEditing("Journal", true));
  EXPECT_FALSE(MenuAction("smnSave")->isEnabled());
  Editor()->setCursorPosition(0, 6);
  Type("My ");
  EXPECT_TRUE(MenuAction("smnSave")->isEnabled());
  QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadFile(templates + "/Journal.html"), "<html>My journal</html>");
  EXPECT_EQ(ui.statuses.back(), "Template \"" + templates + "/Journal.html\" saved");
  // The saved text also reaches the applied callback, once per save.
  EXPECT_EQ(applied, std::vector<std::string>{"<html>My journal</html>"});
  EXPECT_FALSE(page->Modified());
  EXPECT_FALSE(MenuAction("smnSave")->isEnabled());
  EXPECT_EQ(window_saves, 0);
  EXPECT_TRUE(ui.errors.empty());
}

// FileNew takes its text from Settings/Template.html and leaves the editor untitled and modified,
// with nothing selected in the list.
TEST_F(TemplateEditorPageTest, NewFromTheModelThenSaveAs) {
  WriteFile(folders.SettingsFolder + "/Template.html", "<html>{PageTitle} model</html>");
  ASSERT_TRUE(page->OpenTemplateForEditing("Default.html", true));
  list->setCurrentIndex(0);
  ASSERT_TRUE(page->FileNew());
  EXPECT_EQ(Text(), "<html>{PageTitle} model</html>");
  EXPECT_TRUE(page->Modified());
  EXPECT_EQ(page->EditorFileName(), "");
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(Editor()->toolTip(), QStringLiteral("Template: "));

  // Save of an untitled template asks for its name; an auxiliary template is
  // saved but not listed, a template of the folder is listed and chosen.
  ui.files = {templates + "/_Part.html"};
  QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Save Template As");
  EXPECT_EQ(ui.dialogs[0].filter.substr(0, 16), "HTML Templates (");
  EXPECT_EQ(ReadFile(templates + "/_Part.html"), "<html>{PageTitle} model</html>");
  EXPECT_EQ(list->findText(QStringLiteral("_Part.html")), -1);
  EXPECT_FALSE(page->Modified());

  ui.files = {templates + "/Trip.html"};
  // Ctrl+Shift+S asks again even for a titled file; the new name is added to the list, selected,
  // and the hint is updated.
  QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(list->currentText(), QStringLiteral("Trip.html"));
  EXPECT_EQ(hint, "Edit|Edit the current template");
  EXPECT_EQ(page->EditorFileName(), templates + "/Trip.html");
}

TEST_F(TemplateEditorPageTest, CloseQueryAndClosePageAnswers) {
  struct Case {
    TAnswer answer;
    bool closes;
    bool saved;
  } cases[] = {
      {TAnswer::Cancel, false, false},
      {TAnswer::No, true, false},
      {TAnswer::Yes, true, true},
  };
  // Both closing paths run with each answer: Cancel keeps the changes and the page, No drops them,
  // and Yes saves them before closing.
  for (const bool close_page : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << close_page << " " << static_cast<int>(c.answer));
      // Rewritten each time so a Yes from an earlier case does not leave an already-changed file
      // behind.
      WriteFile(templates + "/Default.html", kDefaultTemplate);
      ASSERT_TRUE(page->OpenTemplateForEditing("Default.html", true));
      Editor()->setCursorPosition(0, 0);
      Type("<!-- x -->");
      // Tab 0 is selected before asking, so the QueryClose check can show that the question brings
      // the editor's tab forward.
      tabs->setCurrentIndex(0);
      ui.questions.clear();
      ui.answers = {c.answer};
      const bool closed = close_page ? page->CloseTemplatePage() : page->QueryClose();
      EXPECT_EQ(ui.questions, std::vector<std::string>{"Save changes made to \"Default.html\"?"});
      EXPECT_EQ(closed, c.closes);
      // A save is detected by the file differing from the original template.
      EXPECT_EQ(ReadFile(templates + "/Default.html") != kDefaultTemplate, c.saved);
      if (!close_page) {
        EXPECT_EQ(tabs->currentIndex(), 1);  // asked on the editor's tab
      }
      // Only CloseTemplatePage hides the tab and empties the editor; QueryClose leaves the page as
      // it was.
      if (close_page && c.closes) {
        EXPECT_FALSE(tabs->isTabVisible(1));
        EXPECT_EQ(Text(), "");
        EXPECT_FALSE(page->Modified());
      } else {
        EXPECT_TRUE(tabs->isTabVisible(1));
      }
      // Nothing is asked once the changes are saved or dropped.
      if (!c.closes) {
        // After Cancel the page is still modified; answering No lets CloseTemplatePage succeed so
        // the next case starts clean.
        ui.answers = {TAnswer::No};
        ASSERT_TRUE(page->CloseTemplatePage());
      }
    }
  }
}

TEST_F(TemplateEditorPageTest, RenameAndDeleteThroughTheListMenu) {
  // HOME and an empty XDG_DATA_HOME place the desktop trash under the temporary folder; an empty
  // XDG_DATA_HOME means HOME/.local/share, where the deleted file is looked for below.
  std::filesystem::create_directories(dir.file("home/.local/share"));
  const TEnvSetting home("HOME", dir.file("home"));
  const TEnvSetting data("XDG_DATA_HOME", "");
  // The rename callback forwards to the page's TemplateRenamed so that the editor follows its own
  // file. The other callbacks record previews and list changes, or do nothing.
  auto* menu = new TFileListMenu(
      list,
      {TFileListKind::Templates, state, ui, [this] { return templates; },
       [this](const std::function<void()>& f) {
         try {
           f();
         } catch (const std::exception& e) {
           ui.ShowError(e.what());
         }
       },
       [this](const std::string& p) { previews.push_back(p); }, [] {}, [] {}, [] {},
       [this](const std::string& from, const std::string& to) { page->TemplateRenamed(from, to); },
       [this] { ++list_changes; }});
  auto act = [&](const char* caption) -> QAction* {
    for (QAction* a : menu->Menu()->actions())
      if (a->text() == QString::fromLatin1(caption)) return a;
    return nullptr;
  };
  ASSERT_TRUE(page->OpenTemplateForEditing("Journal.html", true));

  // Renaming another template leaves the editor on its own file.
  list->setCurrentIndex(0);
  // "Main" is given without an extension and becomes Main.html.
  ui.inputs = {std::string("Main")};
  act("&Rename...")->trigger();
  EXPECT_TRUE(FileExists(templates + "/Main.html"));
  EXPECT_EQ(list->itemText(0), QStringLiteral("Main.html"));
  EXPECT_EQ(page->EditorFileName(), templates + "/Journal.html");
  // Renaming the editor's template takes the editor along; a name already
  // taken is replaced only after the question.
  list->setCurrentIndex(1);
  // "Main.html" is already taken, and the answer No to the replace question keeps Journal.html.
  // The second trigger then uses "Diary". Together with the first rename, this gives the three
  // prompts checked below.
  ui.inputs = {std::string("Main.html"), std::string("Diary")};
  ui.answers = {TAnswer::No};
  act("&Rename...")->trigger();
  EXPECT_TRUE(FileExists(templates + "/Journal.html"));
  act("&Rename...")->trigger();
  EXPECT_EQ(list->itemText(1), QStringLiteral("Diary.html"));
  EXPECT_EQ(page->EditorFileName(), templates + "/Diary.html");
  EXPECT_EQ(Editor()->toolTip().toStdString(), "Template: " + templates + "/Diary.html");
  EXPECT_EQ(ui.input_prompts,
            (std::vector<std::string>{"Enter a new name", "Enter a new name", "Enter a new name"}));

  // Preview shows the list's selected entry, which is now Diary.html.
  act("&Preview")->trigger();
  EXPECT_EQ(previews, std::vector<std::string>{templates + "/Diary.html"});

  // A template renamed into an auxiliary one leaves the list.
  list->setCurrentIndex(0);
  // A leading underscore makes the template auxiliary, so it leaves the list. Diary.html is then
  // found by name because the indices have shifted.
  ui.inputs = {std::string("_Main")};
  act("&Rename...")->trigger();
  EXPECT_TRUE(FileExists(templates + "/_Main.html"));
  EXPECT_EQ(list->findText(QStringLiteral("_Main.html")), -1);
  list->setCurrentIndex(list->findText(QStringLiteral("Diary.html")));

  ui.questions.clear();
  ui.answers = {TAnswer::Yes};
  // Yes moves the file to the trash instead of erasing it. The entry leaves the list and nothing
  // stays selected, so Rename and Delete are disabled.
  act("&Delete...")->trigger();
  EXPECT_EQ(ui.questions,
            std::vector<std::string>{"Are you sure you want to delete \"Diary.html\"?"});
  EXPECT_FALSE(FileExists(templates + "/Diary.html"));
  EXPECT_EQ(ReadFile(dir.file("home/.local/share/Trash/files/Diary.html")), "<html>journal</html>");
  EXPECT_EQ(list->findText(QStringLiteral("Diary.html")), -1);
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_FALSE(act("&Rename...")->isEnabled());
  EXPECT_FALSE(act("&Delete...")->isEnabled());
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// The build takes the editor's unsaved text for the template it holds.
TEST_F(TemplateEditorPageTest, BuildUsesTheUnsavedText) {
  std::filesystem::create_directories(folders.AlbumsFolder);
  std::filesystem::create_directories(dir.file("Pictures"));
  std::filesystem::copy_file(std::string(PICTAVO_SOURCE_DIR) + "/data/Samples/Meadow.png",
                             dir.file("Pictures/Meadow.png"), std::filesystem::copy_options::none);
  // The build reads the single copied picture and uses Default.html, with "Holiday" as the page
  // title.
  state.vclShellTree = dir.file("Pictures");
  state.cmbFileFilters = "*.png";
  state.cbxAutomaticPreview = false;
  state.edtPageTitle = "Holiday";
  state.cmbTemplate = "Default.html";
  TFileDescriptions descriptions;
  TPictureGrid grid(state, descriptions);
  TPictureCollection collection(grid, state, ui);
  collection.RefreshPictureList(state.vclShellTree, state.cmbFileFilters, "");
  class THost : public TGridBuildHost {
   public:
    THost(TTemplateEditorPage& page, TWindowState& s, TPictureGrid& g, TPictureCollection& c,
          const std::string& backgrounds, TUserInterface& u)
        : TGridBuildHost(s, g, c, backgrounds, u), page_(page) {}
    // The builder asks the host for editor text by path, and the host forwards the question to the
    // page.
    std::optional<std::string> EditorTemplateText(const std::string& path) override {
      return page_.TextForBuild(path);
    }

   private:
    TTemplateEditorPage& page_;
  } host(*page, state, grid, collection, folders.BackgroundsFolder, ui);
  TMemoryProgressLog log;
  TAlbumBuilder builder(state, host, ui, log, folders);

  ASSERT_TRUE(page->OpenTemplateForEditing("Default.html", true));
  // The template ends with a newline, so the last line is empty and the typed paragraph goes after
  // "</html>".
  const int line = Editor()->lines() - 1;
  Editor()->setCursorPosition(line, 0);
  Type("<p>Edited: {PageTitle}</p>");
  ASSERT_TRUE(builder.BuildAlbumCommand()) << log.Text();
  EXPECT_NE(ReadFile(builder.ContentsPage).find("<p>Edited: Holiday</p>"), std::string::npos)
      << ReadFile(builder.ContentsPage);
  // The unsaved text is used for the build only; the file on disk keeps its original content.
  EXPECT_EQ(ReadFile(templates + "/Default.html"), kDefaultTemplate);

  // With the page closed the file is built again.
  ui.answers = {TAnswer::No};
  // After No the changes are dropped and the page is closed, so the next build reads the file and
  // "Edited" is absent.
  ASSERT_TRUE(page->CloseTemplatePage());
  ASSERT_TRUE(builder.BuildAlbumCommand()) << log.Text();
  EXPECT_EQ(ReadFile(builder.ContentsPage).find("Edited"), std::string::npos);
}

TEST_F(TemplateEditorPageTest, InsertFileAndPreviewTemplate) {
  WriteFile(dir.file("footer.txt"), "<footer>{AuthorName}</footer>");
  ASSERT_TRUE(page->OpenTemplateForEditing("Journal.html", true));
  Editor()->setCursorPosition(0, 6);
  ui.files = {dir.file("footer.txt")};
  MenuAction("smnInsertFile")->trigger();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].title, "Choose File to Insert");
  // The last 20 characters are exactly "|All files (*.*)|*.*".
  EXPECT_EQ(ui.dialogs[0].filter.substr(ui.dialogs[0].filter.size() - 20), "|All files (*.*)|*.*");
  EXPECT_EQ(Text(), "<html><footer>{AuthorName}</footer>journal</html>");

  // The saved file is previewed; an untitled template has none to show.
  MenuAction("smnPreviewTemplate")->trigger();
  EXPECT_EQ(previews, std::vector<std::string>{templates + "/Journal.html"});
  // FileNew leaves the editor untitled, and an untitled template has no file to preview, so no
  // preview is recorded.
  ASSERT_TRUE(page->FileNew());
  MenuAction("smnPreviewTemplate")->trigger();
  EXPECT_EQ(previews.size(), 1u);
}

// The colour settings are written after the options dialog and read by the
// next start.
TEST_F(TemplateEditorPageTest, EditorOptionsGoToTheirFile) {
  // Queued before the modal dialog opens, this runs inside the dialog's own event loop, finds the
  // dialog by object name and accepts it, so trigger returns.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("dlgEditorOptions")) static_cast<QDialog*>(w)->accept();
  });
  MenuAction("smnMoreOptions")->trigger();
  ASSERT_TRUE(FileExists(dir.file("Template.opt")));
  std::string text = ReadFile(dir.file("Template.opt"));
  ASSERT_NE(text.find("colour0=#b35000"), std::string::npos) << text;
  // 15 is the length of "colour0=#b35000", so only that setting is replaced.
  text.replace(text.find("colour0=#b35000"), 15, "colour0=#123456");
  WriteFile(dir.file("Template.opt"), text);

  // StartUp reads Template.opt again, so the changed colour reaches indicator 0.
  page->StartUp();
  const long fore =
      Editor()->SendScintilla(QsciScintillaBase::SCI_INDICGETFORE,
                              static_cast<unsigned long>(TTemplateEditorPage::IndicatorOf(0)));
  EXPECT_EQ(fore, 0x563412);  // Scintilla keeps colours as blue, green, red
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(TemplateEditorPageTest, InformationBoxOpensDoubleClickedLinks) {
  // The box is modal, so the checks run from a queued call. Each of the three words is
  // double-clicked: two links, and "nothing", which is not one.
  QTimer::singleShot(0, [this] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != QStringLiteral("frmInfoBox")) continue;
      auto* box = static_cast<QDialog*>(w);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Information"));
      auto* memo = box->findChild<QPlainTextEdit*>(QStringLiteral("edtInfo"));
      for (const char* word : {"www.example.org", "me@example.org", "nothing"}) {
        QTextCursor cursor = memo->document()->find(QString::fromLatin1(word));
        // Two characters into the found word, so the click lands inside it rather than on its
        // edge.
        cursor.setPosition(cursor.selectionStart() + 2);
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, memo->cursorRect(cursor).center());
      }
      box->accept();
    }
  });
  ShowInformationBox(tabs.get(), "Made by me@example.org,\r\nsee www.example.org for nothing new",
                     [this](const TLaunch& l) {
                       launches.push_back(l);
                       return true;
                     });
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].address, "http://www.example.org");
  EXPECT_EQ(launches[1].address, "mailto:me@example.org");
  EXPECT_EQ(launches[0].kind, TLaunch::TKind::Opener);
}

// "Insert Album Options" with the sample album the first start loads.
TEST_F(GuiFixture, TemplateEditorInsertsTheSampleAlbumOptions) {
  ui.answers = {TAnswer::Yes, TAnswer::No};  // the sample album, no news
  TfrmAlbum& w = Start();
  TWindowState& state = w.State();
  ASSERT_EQ(state.edtMaxImages, "8");
  // The picture list shows the album's sort once it has been read.
  w.SetActiveTab(TTabTag::ListOfPictures);
  QTabWidget tabs;
  // A page of its own, whose callbacks are mostly empty. The last callback reads the main window's
  // sorting combo, which supplies the Sort value.
  auto* page = new TTemplateEditorPage(
      {state, ui, [&w]() -> const TProgramFolders& { return w.Folders(); },
       [](const std::function<void()>& f) { f(); }, [](const TLaunch&) { return true; },
       [](const std::string&) {}, [] { return nullptr; }, [] {}, [](const std::string&) {},
       [] { return true; }, [] { return true; }, [] {}, [] {}, [](const std::string&) {}, [] {},
       [] { return std::string(); },
       [&w] {
         return w.findChild<QComboBox*>(QStringLiteral("cmbSorting"))->currentText().toStdString();
       }},
      &tabs);
  tabs.addTab(page, QStringLiteral("&Template Editor"));
  // The entry is found by object name among the menu's top-level actions.
  for (QAction* a : page->EditorMenu()->actions())
    if (a->objectName() == QStringLiteral("smnInsertAlbumOptions")) a->trigger();
  const std::string text = page->Editor()->text().toStdString();
  const std::string sort = "File Name";
  // Each option is written on its own CRLF line inside one comment. The values come from the
  // window state, and the FTP password is always written empty.
  const std::string expected = "<!--ALBUM-OPTIONS\r\nOutputName=" + state.edtOutputName +
                               "\r\nFolder=" + state.vclShellTree +
                               "\r\nIncludeSubFolders=No\r\nInclude=" + state.cmbFileFilters +
                               "\r\nExclude=\r\nSort=" + sort +
                               "\r\nPicsPerPage=8\r\n"
                               "IterateGrid=Yes\r\nIsContentsPage=No\r\nTemplateBuild=\r\n"
                               "FTP_AutoConnect=No\r\nFTP_PassiveMode=No\r\nFTP_Host=" +
                               state.edtHostName + "\r\nFTP_UserId=" + state.edtUserId +
                               "\r\nFTP_Password=\r\nFTP_HtmlDir=" + state.edtHtmlFolder +
                               "\r\nFTP_ImageDir=" + state.edtMediaFolder + "\r\n-->\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_NE(state.vclShellTree.find("Samples"), std::string::npos) << state.vclShellTree;
  // Hands the window back to the fixture for its own checks and cleanup.
  Finish();
}

}  // namespace
}  // namespace pictavo::test
