#pragma once
// The fixed and folder-made lists the main window's boxes offer: templates,
// backgrounds and character sets.
#include <string>
#include <vector>

namespace pictavo {

// Files the template list shows.
extern const char kTemplateFilter[];

// The template list: names of the files in folder that match the template
// filter, without names that begin with "_", sorted without regard to case.
std::vector<std::string> TemplateNames(const std::string& folder);
// The background list: names of the files in folder that match the default
// picture filter, sorted without regard to case.
std::vector<std::string> BackgroundNames(const std::string& folder);
// The entries of the character set box, "[Omit]" first.
const std::vector<std::string>& CharacterSetItems();

}  // namespace pictavo
