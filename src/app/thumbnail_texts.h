#pragma once
// Texts of the thumbnail generator window that do not need the window: the
// caption with the picture's size, the HTML tag of "&Copy Image Tag", the
// characters the prefix box takes and the small properties box.
#include <cstdint>
#include <string>

#include "publish/local_album.h"

namespace pictavo {

// "3000 x 2000 pixels;  1234 KB": the picture's size, then for a byte count
// nothing (negative), whole kilobytes (above 99999) or bytes. Numbers of
// 10000 and more carry the thousands separator.
std::string ThumbnailDetails(int width, int height, int64_t bytes, const TNumberFormat& format);

// The caption: the title base alone without a name; title base + " - " +
// name without details; else title base + " - " + name + "  (" + details + ")".
std::string ThumbnailCaption(const std::string& title_base, const std::string& name,
                             const std::string& details);

// `<img src="NAME" width="W" height="H" border="0" alt="">` for a file name
// (its folder is left out; the name is written as a URL).
std::string ImageTagText(const std::string& file_name, int width, int height);

// True when the prefix box takes the typed character: '?' always, one '*',
// none of '"' '/' ':' '<' '>' '\' '|'.
bool PrefixCharAccepted(const std::string& current_text, char typed);

// The rotation the lossless state allows: the nearest quarter turn, halves to
// the even multiple of 90 (45 -> 0, 135 -> 180).
int NearestQuarterTurn(double degrees);

// The properties box of a file or folder: name, folder, type, size,
// modification time and permissions, one per line; "" when it is gone.
std::string FilePropertiesText(const std::string& path, const TNumberFormat& format);

}  // namespace pictavo
