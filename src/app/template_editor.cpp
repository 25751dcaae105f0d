/*
 * Runs the template editor's commands against TTemplateEditorHost and TUserInterface, keeping
 * file_name_ as the path of the text in the editor ("" while untitled). Opening goes to the
 * external editor whenever default_editor is set, and otherwise to OpenInBuiltInEditor, which asks
 * about unsaved text before replacing it. Every save goes through SaveTemplate, which writes the
 * file, clears the modified flag, refreshes the tip and applies the template's options. config_
 * holds the folders as last set by Configure.
 */
#include "app/template_editor.h"

#include "app/template_files.h"
#include "platform/case_fold.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/user_interface.h"

namespace pictavo {

namespace {

const char kEditHint[] = "Edit|Edit the current template";

std::string ReadTemplateForEditing(const std::string& path) {
  const std::optional<std::string> bytes = TryReadFileBytes(path);
  // A missing or unreadable file raises EPictavo, which leaves OpenInBuiltInEditor after any save
  // question has already been answered.
  if (!bytes) throw EPictavo("Cannot read the template \"" + path + "\".");
  return DecodeLegacyText(*bytes);
}

}  // namespace

bool TTemplateEditorCommands::OpenTemplateForEditing(const std::string& name, bool activate) {
  // With an external editor set, activate is ignored and the name is passed on unresolved.
  if (!config_.default_editor.empty()) return OpenInExternalEditor(name);
  const std::string path =
      name.empty() ? std::string() : CompleteTemplatePath(name, config_.templates_folder);
  return OpenInBuiltInEditor(path, activate);
}

bool TTemplateEditorCommands::NewOrEditTemplate(const std::string& list_text) {
  if (!list_text.empty()) return OpenTemplateForEditing(list_text, true);
  const std::optional<std::string> answer =
      ui_.InputText("Create Template", "Type a name for your new template", "");
  if (!answer) return false;
  // Refused characters are stripped, and a name made only of them is treated as cancelled.
  const std::string name = WithoutRefusedChars(*answer, kRefusedInNewTemplateName);
  if (name.empty()) return false;
  return OpenTemplateForEditing(name, true);
}

bool TTemplateEditorCommands::TemplatePicked(const std::string& name, bool file_exists) {
  // Returns true without loading when the tab is hidden, the name is empty or the file is missing,
  // so the pick goes ahead.
  if (!file_exists || name.empty() || !host_.TabVisible()) return true;
  return OpenInBuiltInEditor(CompleteTemplatePath(name, config_.templates_folder), false);
}

bool TTemplateEditorCommands::OpenInBuiltInEditor(const std::string& path, bool activate) {
  // No name always starts a new template; a name replaces the editor's text
  // unless it is the editor's own file.
  const bool replaces = path.empty() || path != file_name_;
  if (!host_.TabVisible()) {
    if (!host_.ShowTab()) return false;
  } else if (replaces && host_.EditorModified() && !SaveChangesFirst()) {
    return false;
  }
  if (activate) host_.ActivateTab();
  if (!replaces) return true;

  if (!path.empty() && FileExists(path)) {
    const std::string text = ReadTemplateForEditing(path);
    host_.SetEditorText(text);
    host_.SetEditorModified(false);
    file_name_ = path;
  } else {
    file_name_ = path;
    host_.SetEditorText("");
    // A new named template is listed when it lies in the templates folder. An untitled one clears
    // the list selection.
    if (path.empty()) {
      host_.ClearListSelection();
    } else {
      ListTemplate(path);
    }
    const std::optional<std::string> model = TemplateModelText(config_.settings_folder);
    if (model) host_.SetEditorText(DecodeLegacyText(*model));
    // Text taken from the model counts as modified, so leaving it unsaved brings up the save
    // question. With no model, the editor is empty and unmodified.
    host_.SetEditorModified(model.has_value());
  }
  UpdateTip();
  return true;
}

bool TTemplateEditorCommands::OpenInExternalEditor(std::string name) {
  if (name.empty()) {
    const std::optional<std::string> answer =
        ui_.InputText("Create Template", "Type a name for your new template", "");
    if (!answer) return false;
    name = WithoutRefusedChars(*answer, kRefusedInNewTemplateName);
    if (name.empty()) return false;
  }
  const std::string path = CompleteTemplatePath(name, config_.templates_folder);
  // Only a missing file is created, from the model or empty, so an existing template is never
  // overwritten here.
  if (!FileExists(path)) {
    // A file that cannot be created is not listed; the editor still starts
    // on that name.
    bool created = true;
    try {
      WriteFileAtomic(path, TemplateModelText(config_.settings_folder).value_or(""));
    } catch (const std::exception&) {
      created = false;
    }
    if (created) ListTemplate(path);
  }
  // A launch failure is reported but still returns true. False is kept for a cancelled name
  // question.
  if (!host_.Launch(ProgramLaunch(config_.default_editor, path)))
    ui_.ShowError("Error executing \"" + config_.default_editor + "\"");
  return true;
}

void TTemplateEditorCommands::SaveTemplate(const std::string& path) {
  const std::string text = host_.EditorText();
  WriteFileAtomic(path, text);
  file_name_ = path;
  host_.SetEditorModified(false);
  UpdateTip();
  host_.ApplyTemplateOptions(text);
  ui_.ShowStatus("Template \"" + path + "\" saved");
}

bool TTemplateEditorCommands::SaveTemplateAs(std::string proposed) {
  TFileDialog dialog;
  dialog.title = "Save Template As";
  dialog.filter = TemplateDialogFilter();
  dialog.default_ext = "html";
  dialog.folder = config_.templates_folder;
  dialog.file_name = proposed;
  dialog.save = true;
  const std::optional<std::string> chosen = ui_.ChooseFile(dialog);
  if (!chosen || chosen->empty()) return false;
  std::string path = *chosen;
  // .html is added only when the chosen name has no extension: "gallery" becomes "gallery.html",
  // while "gallery.htm" stays as it is.
  if (FileExt(NamePart(path)).empty()) path += ".html";
  SaveTemplate(path);
  // The editor works on the file just written, wherever it lies, so that a
  // later Save cannot overwrite the template it was copied from. A file of
  // the templates folder joins the list.
  if (!EqualsNoCase(path, proposed)) ListTemplate(path);
  return true;
}

bool TTemplateEditorCommands::FileOpen() {
  TFileDialog dialog;
  dialog.title = "Open Template";
  dialog.filter = TemplateDialogFilter();
  dialog.default_ext = "html";
  dialog.folder = config_.templates_folder;
  dialog.must_exist = true;
  const std::optional<std::string> chosen = ui_.ChooseFile(dialog);
  if (!chosen || chosen->empty()) return false;
  return OpenTemplateForEditing(*chosen, true);
}

bool TTemplateEditorCommands::FileSave() {
  if (file_name_.empty()) return SaveTemplateAs("");
  SaveTemplate(file_name_);
  return true;
}

bool TTemplateEditorCommands::CloseTemplatePage() {
  // Cancel keeps the tab and its text. Otherwise the tab is hidden first, then the text and file
  // name are cleared.
  if (host_.EditorModified() && !SaveChangesFirst()) return false;
  host_.HideTab();
  host_.SetEditorText("");
  host_.SetEditorModified(false);
  file_name_.clear();
  UpdateTip();
  return true;
}

bool TTemplateEditorCommands::QueryClose() {
  if (!host_.EditorModified()) return true;
  if (host_.TabVisible()) host_.ActivateTab();
  const std::string name = file_name_.empty() ? "Untitled" : NamePart(file_name_);
  switch (ui_.Ask("Save changes made to \"" + name + "\"?", true)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      break;
  }
  // On an untitled template, cancelling Save As also refuses the close.
  return SaveToEditorFile();
}

void TTemplateEditorCommands::TemplateRenamed(const std::string& old_path,
                                              const std::string& new_path) {
  // An untitled editor never follows a rename, even when old_path is "".
  if (file_name_.empty() || file_name_ != old_path) return;
  file_name_ = new_path;
  UpdateTip();
}

bool TTemplateEditorCommands::SaveChangesFirst() {
  const std::string name = file_name_.empty() ? "Untitled" : NamePart(file_name_);
  bool go_on = false;
  try {
    switch (ui_.Ask("Save changes made to \"" + name + "\"?", true)) {
      case TAnswer::Cancel:
        break;
      case TAnswer::No:
        go_on = true;
        break;
      case TAnswer::Yes:
        go_on = SaveToEditorFile();
        break;
    }
  } catch (...) {
    ShowEditorFileInList();
    throw;
  }
  if (!go_on) ShowEditorFileInList();
  return go_on;
}

bool TTemplateEditorCommands::SaveToEditorFile() {
  if (file_name_.empty()) return SaveTemplateAs("");
  SaveTemplate(file_name_);
  return true;
}

void TTemplateEditorCommands::ShowEditorFileInList() {
  if (file_name_.empty()) {
    host_.ClearListSelection();
  } else {
    host_.ShowInList(NamePart(file_name_));
  }
}

void TTemplateEditorCommands::ListTemplate(const std::string& path) {
  const std::string name = NamePart(path);
  // Only names the list accepts, and only files lying directly in the templates folder, are
  // listed. Trailing slashes are ignored when the folders are compared.
  if (!IsListedTemplateName(name) ||
      ExcludeTrailingSlash(FolderPart(path)) != ExcludeTrailingSlash(config_.templates_folder))
    return;
  if (!host_.ListHas(name)) host_.AddToList(name);
  host_.ShowInList(name);
  host_.SetButtonHint(kEditHint);
}

void TTemplateEditorCommands::UpdateTip() {
  host_.SetEditorTip("Template: " + file_name_);
}

}  // namespace pictavo
