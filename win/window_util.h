// Small helpers that every window of the program uses: reading a window's
// text, ticking a check box, placing a top-level window, calling a handler
// from inside a window procedure, and giving memory back after a burst.
#pragma once

#include <windows.h>

#include <functional>

#include "scan/text.h"

namespace fixer {

// The window text of any window; empty when it has none.
Text WindowText(HWND hwnd);
// The same in UTF-16, exactly as a Unicode window holds it.
WText WideWindowText(HWND hwnd);

bool IsTicked(HWND checkBox);
// Setting the state from code runs no click handler.
void Untick(HWND checkBox);

// The top-left corner that centres a window of this size on the primary
// screen.
POINT CentreOnScreen(int width, int height);

// Runs a handler (none: nothing) inside a window procedure or a message
// dispatch, which no exception may unwind through.
void CallQuietly(void (*handler)());
void CallQuietly(const std::function<void()>& handler);

// Loads a library of the system's by name from the system folder alone, never
// from the program's own folder or the current one, where anything lying
// beside a downloaded program would otherwise run in it. Null when missing.
HMODULE LoadSystemLibrary(const char* name);

// Hands as many pages of the process's working set back to the system as it
// can.
void TrimWorkingSet();

}  // namespace fixer
