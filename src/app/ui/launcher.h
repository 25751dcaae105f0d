#pragma once
// Carries a launch decision out: the program starts detached with its
// argument list (no shell), or the address goes to the desktop's opener.
#include <string>

#include "app/launch.h"

namespace pictavo {

// True when something was started.
bool RunLaunch(const TLaunch& launch, const std::string& working_folder = {});

}  // namespace pictavo
