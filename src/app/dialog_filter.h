#pragma once
// File dialog filters: the program writes them as "Caption|masks|Caption|
// masks" with masks separated by ";" ("Album settings (*.alb)|*.alb|All
// files (*.*)|*.*"); a desktop file dialog wants one entry per choice, each
// "Caption (mask mask)". "*.*" matches every file, with or without a dot.
#include <string>
#include <vector>

namespace pictavo {

std::vector<std::string> DialogNameFilters(const std::string& filter);

}  // namespace pictavo
