/*
 * Turns the argument list into a TCommandLine in one pass: each argument is a file, the "--"
 * separator, or a switch whose name is case-folded and whose value follows the first "=" or ":". A
 * known switch in the wrong form, such as "--uninstall=1" or "--ini" with no value, goes into
 * ignored like an unknown one. CommandLineUsage gives the help text.
 */
#include "app/command_line.h"

#include "platform/case_fold.h"

namespace pictavo {

namespace {

// Blanks and quotes around the value and slashes at its end go, in any mix
// ("x/ " as well as "x "/").
std::string TrimDirValue(std::string v) {
  const std::string_view kTrim = " \t\"";
  const size_t first = v.find_first_not_of(kTrim);
  // A value made only of blanks and quotes becomes empty.
  if (first == std::string::npos) return {};
  v.erase(0, first);
  // The size check keeps a lone "/", so the root folder survives: "/" stays "/", while "x/ " and
  // "\"x/\"" both become "x".
  while (v.size() > 1 && (kTrim.find(v.back()) != std::string_view::npos || v.back() == '/')) {
    v.pop_back();
  }
  return v;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine c;
  bool files_only = false;
  bool uninstall_seen = false;
  for (const std::string& arg : args) {
    // Not a switch: after "--", shorter than two characters, or not starting with "-"; an absolute
    // path starts with "/" and so is always a file.
    if (files_only || arg.size() < 2 || arg[0] != '-') {
      // "-" alone and the empty text are names like any other.
      if (!arg.empty()) c.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      files_only = true;
      continue;
    }
    // For "--INI:my.ini" start is 2 and end 5, so the name is "ini" and the value "my.ini"; "-h"
    // starts at 1. With no "=" or ":" end is npos and the name runs to the end.
    const size_t start = arg.compare(0, 2, "--") == 0 ? 2 : 1;
    const size_t end = arg.find_first_of("=:", start);
    const std::string name = FoldCase(arg.substr(start, end - start));
    const bool has_value = end != std::string::npos;
    const std::string value = has_value ? arg.substr(end + 1) : std::string();
    if (name == "ini" && has_value) {
      // A later repeat of a valued switch is dropped silently, not added to ignored.
      if (!c.ini) c.ini = value;
    } else if (name == "dir" && has_value) {
      if (!c.dir) c.dir = TrimDirValue(value);
    } else if (name == "uninstall" && !has_value) {
      uninstall_seen = true;
    } else if (name == "no-news" && !has_value) {
      c.no_news = true;
    } else if ((name == "help" || name == "h") && !has_value) {
      c.help = true;
    } else if (name == "version" && !has_value) {
      c.version = true;
    } else {
      c.ignored.push_back(arg);
    }
  }
  // Only a sole "--uninstall" counts; "--uninstall --uninstall" has two arguments and gives false.
  c.uninstall = uninstall_seen && args.size() == 1;
  return c;
}

std::string CommandLineUsage(const std::string& program_name) {
  return "Usage: " + program_name +
         " [--ini=FILE] [--dir=FOLDER] [--uninstall] [--no-news] [FILE...]\n"
         "Makes web photo albums from folders of pictures.\n"
         "\n"
         "  --ini=FILE     keep the program options in FILE (default:\n"
         "                 $XDG_CONFIG_HOME/pictavo/pictavo.ini)\n"
         "  --dir=FOLDER   work in FOLDER; files named after it are found there\n"
         "  --uninstall    as the only argument: remove the per-user registry\n"
         "                 settings, keep the options in the INI file and end\n"
         "  --no-news      do not ask whether to check for news\n"
         "  --help         show this text and end\n"
         "  --version      show the version and end\n"
         "  FILE           album settings (.alb) to open, an upload resume log\n"
         "                 (.ftp) to resume, or pictures; \"--\" ends the switches\n";
}

}  // namespace pictavo
