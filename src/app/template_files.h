#pragma once
// Template and background files as the template list, the background list
// and the template editor handle them: completing names, the new-template
// model, renaming and deleting list entries (deleted files go to the desktop's trash).
#include <optional>
#include <string>

namespace pictavo {

class TUserInterface;

// The filters of the template dialogs: "Open Template" and "Save Template
// As" offer the template files, "Choose File to Insert" all files as well.
std::string TemplateDialogFilter();
std::string InsertFileDialogFilter();

// A template name completed to a path: joined to the templates folder unless
// absolute, with ".html" when it has no extension.
std::string CompleteTemplatePath(const std::string& name, const std::string& templates_folder);

// Names beginning with "_" are auxiliary templates: never listed.
bool IsListedTemplateName(const std::string& name);

// The new-template model "Template.html" of the settings folder, and its
// text; nullopt when there is no model.
std::string TemplateModelPath(const std::string& settings_folder);
std::optional<std::string> TemplateModelText(const std::string& settings_folder);

// Drops the characters an input box refuses: control characters always, and
// every character of refused.
std::string WithoutRefusedChars(const std::string& text, const std::string& refused);
// What "Create Template" and "Rename" refuse.
extern const char kRefusedInNewTemplateName[];
extern const char kRefusedInRenamedName[];

// The two lists of file names that share the shortcut menu.
enum class TFileListKind { Templates, Backgrounds };

// A list entry completed to its file for renaming and deleting: templates
// take the default page extension (the option "DefaultExt", "html" when it
// is empty), backgrounds "gif". nullopt for a name that would leave the
// folder.
std::optional<std::string> ListEntryPath(TFileListKind kind, const std::string& name,
                                         const std::string& folder,
                                         const std::string& default_ext_option);

struct TListRename {
  std::string old_path, new_path;
  std::string new_name;  // the entry's new text
};

// "&Rename...": asks for the new name ("Rename", "Enter a new name"); an
// empty answer, the same name, or a missing file changes nothing (nullopt).
// A file already named so is replaced only after the user agrees. Errors of
// the file system are raised.
std::optional<TListRename> RenameListEntry(TFileListKind kind, const std::string& name,
                                           const std::string& folder,
                                           const std::string& default_ext_option,
                                           TUserInterface& ui);

// "&Delete...": asks "Are you sure you want to delete "name"?" and moves the
// file to the desktop's trash; true when the entry must leave the list.
bool DeleteListEntry(TFileListKind kind, const std::string& name, const std::string& folder,
                     const std::string& default_ext_option, TUserInterface& ui);

}  // namespace pictavo
