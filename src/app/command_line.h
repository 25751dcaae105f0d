#pragma once
// The desktop program's command line:
//   pictavo [--ini=FILE] [--dir=FOLDER] [--uninstall] [--no-news] [FILE...]
// Switches begin with "-" or "--"; their names compare without regard to
// case and a value follows "=" or ":" ("--ini=my.ini"). Everything else is a
// file, taken unchanged: an absolute path such as "/home/me/Trip.alb" is a
// file, never a switch. After "--" every argument is a file.
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

struct TCommandLine {
  std::optional<std::string> ini;  // --ini: the INI file (before the settings store exists)
  std::optional<std::string> dir;  // --dir: the current folder, set before the files are opened
  // --uninstall as the one and only argument: remove the registry settings
  // and end without a window. With other arguments it is ignored.
  bool uninstall = false;
  bool no_news = false;              // --no-news: the news question is not asked
  bool help = false;                 // --help / -h
  bool version = false;              // --version
  std::vector<std::string> files;    // album settings, resume logs or pictures, in order
  std::vector<std::string> ignored;  // switches the program does not know
};

// Parses the arguments after the program name. The first occurrence of a
// switch wins. A "--dir" value loses blanks and double quotes around it and
// a trailing "/".
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string CommandLineUsage(const std::string& program_name);

}  // namespace pictavo
