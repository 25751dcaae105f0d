#pragma once
// Opening pages, files and programs on Linux, as decisions without a
// desktop: which program runs with which arguments (never a shell string),
// or whether the desktop's opener (xdg-open) takes an address. The Qt side
// only carries the decision out.
#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

struct TLaunch {
  enum class TKind {
    None,     // nothing to open (an empty target, a file that does not exist)
    Program,  // run program with args
    Opener,   // hand address to the desktop's opener
  };
  TKind kind = TKind::None;
  std::string program;
  std::vector<std::string> args;
  std::string address;  // the page, file or mail address opened
};

// The scheme of a text: the part before the first ":" when that ":" stands
// at position 3 or later and the part holds none of "%", ".", "/", "?", "@";
// lower-cased. "" when there is none.
std::string UrlScheme(const std::string& text);
// An address rather than a file: "://" at position 4 or later, "WWW." at
// the start (without regard to case), or a scheme.
bool IsWebAddress(const std::string& target);
// A mail recipient: scheme "mailto", or no known scheme and an "@" before
// the last "." (an absolute path is always a file).
bool IsMailAddress(const std::string& target);

// Splits a command into words at blanks; double quotes group blanks into a
// word and are removed.
std::vector<std::string> SplitCommand(const std::string& command);

// Opening target (a file path or an address) in the browser that the
// "Preview in browser" option names. An empty option leaves the address to
// the desktop's opener. Otherwise the option is a command: a leading "+"
// (maximised) is dropped, the address replaces "%1" in its arguments or is
// appended as the last one, and a known browser named without arguments gets
// its new-window switch when new_window. A file becomes a file:// address; a
// file that does not exist opens nothing. A mail address always goes to the
// opener with "mailto:" in front.
TLaunch BrowserLaunch(const std::string& target, const std::string& browser_option,
                      bool new_window);

// A program command ("E&dit HTML", the default template editor) with a file:
// the command's words, then the file as one argument.
TLaunch ProgramLaunch(const std::string& command, const std::string& file);

// The sample page of the background preview: the page's body has the
// picture (when picture_path is not empty) and the colour (blue * 65536 +
// green * 256 + red).
std::string BackgroundPageText(const std::string& picture_path, uint32_t background_color);

}  // namespace pictavo
