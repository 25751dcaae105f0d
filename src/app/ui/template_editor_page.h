#pragma once
// Tab "&Template Editor": the template text in a colouring editor (HTML
// colours, with template fields, conditional fields and section delimiters
// in colours of their own and unknown field names underlined), its shortcut
// menu with the insert commands, and the template commands (open, save,
// Save As, close page) that TTemplateEditorCommands decides. Also the
// shortcut menu shared by the template list and the background list.
#include <QComboBox>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launch.h"
#include "app/template_editor.h"
#include "app/template_files.h"

class QsciScintilla;
class QsciLexerHTML;

namespace pictavo {

class TUserInterface;
struct TProgramFolders;
struct TWindowState;

class TTemplateEditorPage : public QWidget {
  Q_OBJECT
 public:
  struct TDeps {
    // Editor options (default editor, word wrap, font) and the boxes that
    // "Insert Album Options" writes out.
    TWindowState& state;
    TUserInterface& ui;
    // Known once the window has started up.
    std::function<const TProgramFolders&()> folders;
    // Runs a command; an error it raises is shown.
    std::function<void(const std::function<void()>&)> run;
    // Starts a program (the external editor); false when it did not start.
    std::function<bool(const TLaunch&)> launch;
    // Opens a page in the browser.
    std::function<void(const std::string&)> preview;
    // The template list of the first tab; the page shows names there
    // without applying them, then list_changed lets the window follow.
    std::function<QComboBox*()> template_list;
    std::function<void()> list_changed;
    // The New/Edit button's hint ("Edit|Edit the current template").
    std::function<void(const std::string&)> set_button_hint;
    // The page's own tab: shown (false when the active tab may not be
    // left), hidden (with the window's tab-change handling), made active.
    std::function<bool()> tab_visible;
    std::function<bool()> show_tab;
    std::function<void()> hide_tab;
    std::function<void()> activate_tab;
    // A saved template's album options go into the window.
    std::function<void(const std::string&)> apply_options;
    // The modified mark changed (File, Save and the tabs menu follow it).
    std::function<void()> modified_changed;
    // The editor's colour settings file ("Template.opt"); "" keeps them
    // for this session only.
    std::function<std::string()> options_file;
    // The text of the sort list (the picture list's chosen sort).
    std::function<std::string()> sort_text;
  };
  TTemplateEditorPage(TDeps deps, QWidget* parent = nullptr);
  ~TTemplateEditorPage() override;

  // Once the folders and options are known: the colour settings file is
  // read, word wrap and font follow the options.
  void StartUp();

  // The template commands (each takes the current folders and editor
  // option). False when the user cancelled.
  bool OpenTemplateForEditing(const std::string& name, bool activate);
  bool NewOrEditTemplate(const std::string& list_text);
  bool TemplatePicked(const std::string& name, bool file_exists);
  bool FileNew();
  bool FileOpen();
  bool FileSave();
  bool FileSaveAs();
  bool CloseTemplatePage();
  bool QueryClose();
  void TemplateRenamed(const std::string& old_path, const std::string& new_path);

  bool Modified() const;
  const std::string& EditorFileName() const { return commands_.EditorFileName(); }
  // The text a build takes instead of the template file: the editor's, when
  // its tab is shown and it holds that template (never an auxiliary "_"
  // template).
  std::optional<std::string> TextForBuild(const std::string& template_path) const;

  QsciScintilla* Editor() const { return editor_; }
  // The shortcut menu, its commands enabled as they are now.
  QMenu* EditorMenu();
  // Colours the template markup again (done after every change of the text).
  void UpdateMarkup();
  // The indicator that marks a kind of markup (for tests and the options).
  static int IndicatorOf(int kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class THost;
  void Configure();
  void BuildMenu();
  void InsertText(const std::string& text);
  void InsertFile();
  void PreviewTemplate();
  void ApplyWordWrap();
  void ApplyFont();
  void ChooseFont();
  void MoreOptions();
  void ReadEditorSettings();
  void WriteEditorSettings();
  void ApplyMarkupColours();

  TDeps d_;
  std::unique_ptr<THost> host_;
  TTemplateEditorCommands commands_;
  QsciScintilla* editor_ = nullptr;
  QsciLexerHTML* lexer_ = nullptr;
  QMenu* menu_ = nullptr;
  bool forced_modified_ = false;
  QColor markup_colours_[4];
  struct TActions;
  std::unique_ptr<TActions> actions_;
};

// The shortcut menu of the template list (tab 1) and the background list
// (tab 3): Rename, Delete, Preview, Update List, and for templates Reload
// and Information. It acts on the box it was opened from.
class TFileListMenu : public QObject {
  Q_OBJECT
 public:
  struct TDeps {
    TFileListKind kind;
    TWindowState& state;
    TUserInterface& ui;
    std::function<std::string()> folder;
    std::function<void(const std::function<void()>&)> run;
    // "&Preview": a template file in the browser; the background sample page.
    std::function<void(const std::string&)> preview;
    std::function<void()> show_background;
    // "Re&load" (ApplyTemplate) and "&Information" (templates only).
    std::function<void()> reload;
    std::function<void()> show_information;
    // A renamed template: the editor follows when it holds that file.
    std::function<void(const std::string&, const std::string&)> renamed;
    // The box's entries or text changed without a pick.
    std::function<void()> list_changed;
  };
  TFileListMenu(QComboBox* box, TDeps deps);

  // The menu with its commands enabled for the box as it is now.
  QMenu* Menu();
  void Rename();
  void Delete();
  void Preview();
  void UpdateList();

 private:
  QComboBox* box_;
  TDeps d_;
  QMenu* menu_;
  QAction *rename_, *delete_, *preview_, *update_, *reload_, *information_;
};

// The information box: the text left-aligned, titled "Information"; a
// double-clicked word that reads like a link or a mail address is opened.
void ShowInformationBox(QWidget* parent, const std::string& text,
                        const std::function<bool(const TLaunch&)>& launch);

}  // namespace pictavo
