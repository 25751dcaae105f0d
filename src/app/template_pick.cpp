/*
 * Maps a template list name to its file and loads that template's options into the album options
 * context. PickTemplate resolves the file through TemplateFile. While work runs it only reports
 * whether the file exists; otherwise it reads the file and passes its text to LoadTemplateOptions.
 */
#include "app/template_pick.h"

#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "template/compile_template.h"

namespace pictavo {

std::string TemplateButtonHint(bool template_exists) {
  return template_exists ? "Edit|Edit the current template" : "New...|Create a new template";
}

std::optional<std::string> TemplateFile(const std::string& name,
                                        const std::string& templates_folder) {
  if (name.empty() || templates_folder.empty() || !IsSafeNameSegment(name)) return std::nullopt;
  return ConfinedPath(templates_folder, name);
}

bool PickTemplate(const std::string& name, const std::string& templates_folder,
                  TAlbumOptionsContext& context, bool work_running) {
  const std::optional<std::string> file = TemplateFile(name, templates_folder);
  const bool exists = file && FileExists(*file);
  // While work runs the context is left untouched and only existence is reported.
  if (work_running) return exists;
  const std::string text = exists ? ReadTemplateFile(*file) : std::string();
  if (exists) context.TemplateFolder = ExcludeTrailingSlash(templates_folder);
  // A missing file passes empty text, and TemplateFolder keeps its previous value.
  LoadTemplateOptions(text, !context.SettingsLoading, context);
  return exists;
}

}  // namespace pictavo
