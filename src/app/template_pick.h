#pragma once
// Picking a template in the main window's template list: the window takes
// the template's album options (its ignored controls switched off, its
// information shown) and the New/Edit button says what it will do.
#include <optional>
#include <string>

#include "template/album_options.h"

namespace pictavo {

// The New/Edit button's hint: "Edit|Edit the current template" when the
// template box names a template file, "New...|Create a new template" when not.
std::string TemplateButtonHint(bool template_exists);

// The template file a name in the template list stands for: a plain name of
// the templates folder; nothing for a name that would leave it.
std::optional<std::string> TemplateFile(const std::string& name,
                                        const std::string& templates_folder);

// The template name picked: reads its options into the window (colours and
// background only when settings_loading is false, so that loaded settings
// keep theirs); a name without a file clears what the previous template left
// (its locks and information). While a build or an upload runs nothing is
// read: they work on the options they started with. Returns whether the
// template file exists.
bool PickTemplate(const std::string& name, const std::string& templates_folder,
                  TAlbumOptionsContext& context, bool work_running);

}  // namespace pictavo
