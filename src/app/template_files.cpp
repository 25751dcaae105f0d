/*
 * Turns template and background names into file paths and carries out the list commands on them.
 * CompleteTemplatePath and ListEntryPath add a default extension to a bare name. ListEntryPath
 * also refuses a name that is not a safe single segment and keeps the result inside the given
 * folder. RenameListEntry and DeleteListEntry ask the user through TUserInterface first, then
 * resolve their paths with ListEntryPath, and raise EPictavo when the file system fails.
 */
#include "app/template_files.h"

#include <filesystem>
#include <system_error>

#include "app/window_lists.h"
#include "platform/confinement.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/user_interface.h"

namespace pictavo {

const char kRefusedInNewTemplateName[] = "\"*<>?|";
const char kRefusedInRenamedName[] = "\"*/:<>?\\|";

std::string TemplateDialogFilter() {
  return std::string("HTML Templates (") + kTemplateFilter + ")|" + kTemplateFilter;
}

std::string InsertFileDialogFilter() {
  return TemplateDialogFilter() + "|All files (*.*)|*.*";
}

std::string CompleteTemplatePath(const std::string& name, const std::string& templates_folder) {
  std::string path = IsAbsolutePath(name) ? name : JoinPath(templates_folder, name);
  // The extension is looked for in the last path part only, so a dot in a folder name does not
  // count: "Gallery" becomes "Gallery.html" and "Gallery.htm" stays as it is.
  if (FileExt(NamePart(path)).empty()) path += ".html";
  return path;
}

bool IsListedTemplateName(const std::string& name) {
  return !name.empty() && name[0] != '_';
}

std::string TemplateModelPath(const std::string& settings_folder) {
  return JoinPath(settings_folder, "Template.html");
}

std::optional<std::string> TemplateModelText(const std::string& settings_folder) {
  if (settings_folder.empty()) return std::nullopt;
  const std::string model = TemplateModelPath(settings_folder);
  if (!FileExists(model)) return std::nullopt;
  return TryReadFileBytes(model);
}

std::string WithoutRefusedChars(const std::string& text, const std::string& refused) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 128 up pass, so multi-byte UTF-8 letters survive; "my*page" followed by a tab,
    // filtered by kRefusedInRenamedName, gives "mypage".
    if (u < 32 || u == 127 || refused.find(c) != std::string::npos) continue;
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> ListEntryPath(TFileListKind kind, const std::string& name,
                                         const std::string& folder,
                                         const std::string& default_ext_option) {
  std::string ext = "gif";
  if (kind == TFileListKind::Templates)
    ext = default_ext_option.empty() ? "html" : default_ext_option;
  std::string file = name;
  // A name that already has an extension keeps it: the background "sky.jpg" stays, and "sky"
  // becomes "sky.gif".
  if (FileExt(file).empty()) file += "." + ext;
  if (!IsSafeNameSegment(file)) return std::nullopt;
  return ConfinedPath(folder, file);
}

std::optional<TListRename> RenameListEntry(TFileListKind kind, const std::string& name,
                                           const std::string& folder,
                                           const std::string& default_ext_option,
                                           TUserInterface& ui) {
  const std::optional<std::string> answer = ui.InputText("Rename", "Enter a new name", name);
  if (!answer) return std::nullopt;
  const std::string new_name = WithoutRefusedChars(*answer, kRefusedInRenamedName);
  if (new_name.empty() || new_name == name) return std::nullopt;
  const auto old_path = ListEntryPath(kind, name, folder, default_ext_option);
  const auto new_path = ListEntryPath(kind, new_name, folder, default_ext_option);
  // Both names go through the same completion, so renaming the template "a" to "a.html" with the
  // default extension gives equal paths and changes nothing.
  if (!old_path || !new_path || !FileExists(*old_path) || *old_path == *new_path)
    return std::nullopt;
  // Another file of that name is replaced only when the user agrees.
  std::error_code ec;
  if (std::filesystem::exists(*new_path, ec)) {
    if (ui.Ask("\"" + NamePart(*new_path) + "\" already exists. Do you want to replace it?",
               false) != TAnswer::Yes)
      return std::nullopt;
  }
  std::filesystem::rename(*old_path, *new_path, ec);
  if (ec) throw EPictavo("Cannot rename \"" + *old_path + "\": " + ec.message());
  // The new entry text is taken from the completed path, so the answer "winter" becomes
  // "winter.html" for a template with the default extension.
  return TListRename{*old_path, *new_path, NamePart(*new_path)};
}

bool DeleteListEntry(TFileListKind kind, const std::string& name, const std::string& folder,
                     const std::string& default_ext_option, TUserInterface& ui) {
  // The question comes before the path is resolved; declining, an unsafe name or a vanished file
  // all return false and leave the list as it is.
  if (ui.Ask("Are you sure you want to delete \"" + name + "\"?", false) != TAnswer::Yes)
    return false;
  const auto path = ListEntryPath(kind, name, folder, default_ext_option);
  if (!path || !FileExists(*path)) return false;
  std::string why;
  if (!MoveToTrash(*path, &why))
    throw EPictavo("Cannot move \"" + *path + "\" to the trash: " + why);
  return true;
}

}  // namespace pictavo
