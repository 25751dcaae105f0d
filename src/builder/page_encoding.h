#pragma once
// The character set pages are written in: the album's choice (the CharSet
// field's name, an iconv name). Text inside the program is UTF-8; a page in
// another set gets every character that set cannot hold as a numeric
// character reference ("&#8364;"), so nothing is dropped.
#include <string>
#include <string_view>

namespace pictavo {

// True when pages are written as they are: an empty name (the "[Omit]"
// entry) or UTF-8 in any spelling.
bool IsUtf8CharSet(std::string_view charset);

// True when the system can convert UTF-8 into charset.
bool CanEncodePages(const std::string& charset);

// The UTF-8 text in charset; characters the set cannot hold (and bytes that
// are no UTF-8) become "&#NNN;" references. The text unchanged for UTF-8 and
// for a set the system does not know (CanEncodePages tells the build, which
// says so in the progress log).
std::string EncodePageText(std::string_view utf8, const std::string& charset);

}  // namespace pictavo
