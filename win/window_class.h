// The window class of a top-level window of the program: its icon, the
// arrow, the button-face background.
#pragma once

#include <windows.h>

namespace fixer {

// Registers the class once per process; true when it is there.
bool RegisterProgramWindowClass(const char* className, WNDPROC procedure);

}  // namespace fixer
