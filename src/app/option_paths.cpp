/*
 * Builds the file dialog for the browser and default-editor option boxes, and turns the picked
 * file back into box text. ProgramOptionDialog gets the program from the current box text through
 * ProgramOf and opens the dialog in that program's folder. ProgramOptionValue then takes the same
 * box text together with the chosen file.
 */
#include "app/option_paths.h"

#include "platform/file_system.h"
#include "platform/paths.h"

namespace pictavo {

namespace {

// The program the box names, without "+" and arguments: the whole text when
// it names a file (paths may hold blanks), else its first word.
std::string ProgramOf(TProgramOption which, std::string text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  text = text.substr(start);
  if (which == TProgramOption::PreviewBrowser && text[0] == '+') text = text.substr(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // This check runs before quote handling and word splitting. So an unquoted path with blanks,
  // such as /opt/my tools/view, stays whole when that file exists.
  if (FileExists(text)) return text;
  if (!text.empty() && text[0] == '"') {
    const size_t end = text.find('"', 1);
    // When the closing quote is missing, everything after the opening quote is kept.
    return text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return text.substr(0, text.find_first_of(" \t"));
}

}  // namespace

TFileDialog ProgramOptionDialog(TProgramOption which, const std::string& current) {
  TFileDialog dialog;
  dialog.title =
      which == TProgramOption::PreviewBrowser ? "Choose Browser" : "Choose Default Editor";
  dialog.filter = "Programs (*)|*";
  dialog.must_exist = true;
  const std::string program = ProgramOf(which, current);
  if (IsAbsolutePath(program)) {
    dialog.folder = FolderPart(program);
    dialog.file_name = NamePart(program);
  }
  // A relative name or a folder that does not exist gives no usable start, so the dialog falls
  // back to /usr/bin with no file preselected.
  if (dialog.folder.empty() || !FolderExists(dialog.folder)) {
    dialog.folder = "/usr/bin";
    dialog.file_name.clear();
  }
  return dialog;
}

std::string ProgramOptionValue(TProgramOption which, const std::string& current,
                               const std::string& chosen) {
  std::string value = chosen;
  // Text that already holds a quote is left as it is. For example, /opt/my app/run becomes
  // "/opt/my app/run".
  if (value.find_first_of(" \t") != std::string::npos && value.find('"') == std::string::npos)
    value = '"' + value + '"';
  if (which == TProgramOption::PreviewBrowser) {
    const size_t start = current.find_first_not_of(" \t");
    // The "+" is read from the old box text, not from chosen, so it survives the pick.
    if (start != std::string::npos && current[start] == '+') value = '+' + value;
  }
  return value;
}

}  // namespace pictavo
