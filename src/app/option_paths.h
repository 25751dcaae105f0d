#pragma once
// The browse buttons beside the option boxes that name a program: the file
// dialog each opens and the box text a chosen file gives.
#include <string>

#include "platform/user_interface.h"

namespace pictavo {

enum class TProgramOption {
  PreviewBrowser,  // "Preview in &browser:" ("+" in front: maximised)
  DefaultEditor,   // "&Default template editor:"
};

// The dialog the browse button opens: it starts in the folder of the program
// the box names when that is a path.
TFileDialog ProgramOptionDialog(TProgramOption which, const std::string& current);

// The box text after chosen was picked: the chosen program replaces the whole
// command (its arguments belonged to the old program), the browser box keeps
// its "+", and a path with blanks is quoted so that arguments typed after it
// later stay apart.
std::string ProgramOptionValue(TProgramOption which, const std::string& current,
                               const std::string& chosen);

}  // namespace pictavo
