#pragma once
// The links of the information box: a double-clicked word becomes the
// address that is opened (a mail address, a web address, a page file), or
// nothing when it reads like no link.
#include <string>

namespace pictavo {

// The address a selected word of the information box stands for, "" when it
// is none. A word with "@" is a mail address ("mailto:" in front); an
// "HREF=" attribute gives its value; a path is made absolute against
// current_folder, and a web page file becomes a "file://" address; a word
// with two dots is a web host ("http://" in front).
std::string InfoBoxLinkTarget(const std::string& selection, const std::string& current_folder);

}  // namespace pictavo
