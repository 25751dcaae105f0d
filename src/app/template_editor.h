#pragma once
// The template editor's commands without widgets: opening a template for
// editing (in the built-in editor or the external default editor), saving,
// Save As, closing the editor's page, and the questions that guard unsaved
// changes. The window implements TTemplateEditorHost over its editor
// control, its tab and the template list of the first tab.
#include <string>

#include "app/launch.h"

namespace pictavo {

class TUserInterface;

class TTemplateEditorHost {
 public:
  virtual ~TTemplateEditorHost() = default;
  // The editor control. SetEditorText replaces the whole text, forgets the
  // undo history and puts the caret at the start.
  virtual std::string EditorText() const = 0;
  virtual void SetEditorText(const std::string& text) = 0;
  virtual bool EditorModified() const = 0;
  virtual void SetEditorModified(bool modified) = 0;
  virtual void SetEditorTip(const std::string& tip) = 0;
  // The Template Editor tab. ShowTab shows the hidden tab when the active
  // tab may be left (false when refused); HideTab hides it and runs the
  // window's tab-change handling.
  virtual bool TabVisible() const = 0;
  virtual bool ShowTab() = 0;
  virtual void HideTab() = 0;
  virtual void ActivateTab() = 0;
  // The template list: whether it holds an entry, adding one, showing a
  // name (its entry, or the name as the box's text when it is not listed)
  // without applying that template, showing nothing.
  virtual bool ListHas(const std::string& name) const = 0;
  virtual void AddToList(const std::string& name) = 0;
  virtual void ShowInList(const std::string& name) = 0;
  virtual void ClearListSelection() = 0;
  // The New/Edit button's hint.
  virtual void SetButtonHint(const std::string& hint) = 0;
  // A saved template's album options go into the window (the settings stay
  // unchanged).
  virtual void ApplyTemplateOptions(const std::string& text) = 0;
  // Starts a program; false when it could not be started.
  virtual bool Launch(const TLaunch& launch) = 0;
};

struct TTemplateEditorConfig {
  std::string templates_folder;
  std::string settings_folder;  // holds the new-template model
  std::string default_editor;   // "" for the built-in editor
};

class TTemplateEditorCommands {
 public:
  TTemplateEditorCommands(TTemplateEditorHost& host, TUserInterface& ui) : host_(host), ui_(ui) {}

  // The folders and the editor option, as they stand when a command runs.
  void Configure(TTemplateEditorConfig config) { config_ = std::move(config); }
  const TTemplateEditorConfig& Config() const { return config_; }

  // The current template's full path, "" while it is untitled.
  const std::string& EditorFileName() const { return file_name_; }

  // Opens a template (a name of the templates folder, a path, or "" for a
  // new untitled one) in the external default editor or the built-in one.
  // False when the user cancelled or the tab could not be shown.
  bool OpenTemplateForEditing(const std::string& name, bool activate);
  // The New/Edit button: the listed name, or a name asked for.
  bool NewOrEditTemplate(const std::string& list_text);
  // Picking a template in the list while the editor's tab is shown loads it
  // there too. False when the user cancelled the question about unsaved
  // changes: the list is back on the editor's template and the pick must go
  // no further.
  bool TemplatePicked(const std::string& name, bool file_exists);

  // Writes the editor's text to path, which becomes the editor's file.
  void SaveTemplate(const std::string& path);
  // Asks for a path ("Save Template As"); false when cancelled.
  bool SaveTemplateAs(std::string proposed);
  // File commands while the editor's tab is active.
  bool FileNew() { return OpenTemplateForEditing("", true); }
  bool FileOpen();
  bool FileSave();
  bool FileSaveAs() { return SaveTemplateAs(file_name_); }

  // "&Close Page": false when the user cancelled.
  bool CloseTemplatePage();
  // The window's close query: false when the close must be refused.
  bool QueryClose();

  // A template of the list was renamed: the editor follows only when it
  // holds that very file.
  void TemplateRenamed(const std::string& old_path, const std::string& new_path);

 private:
  bool OpenInBuiltInEditor(const std::string& path, bool activate);
  bool OpenInExternalEditor(std::string name);
  // The question about unsaved changes before the editor's text goes:
  // true to go on (saved or not wanted), false for Cancel, after which the
  // list is back on the editor's template.
  bool SaveChangesFirst();
  // Saves to the editor's file; an untitled template goes through Save As,
  // whose Cancel is false.
  bool SaveToEditorFile();
  void ShowEditorFileInList();
  void ListTemplate(const std::string& path);
  void UpdateTip();

  TTemplateEditorHost& host_;
  TUserInterface& ui_;
  TTemplateEditorConfig config_;
  std::string file_name_;
};

}  // namespace pictavo
