// The program runs until its last top-level window is gone. Every top-level
// window of the program registers here when made and unregisters when it is
// destroyed; the last one to go ends the message loop.
#pragma once

#include <windows.h>

namespace fixer {

void RegisterTopWindow(HWND window);
// Call from WM_DESTROY (or WM_NCDESTROY); posts WM_QUIT with code 0 when no
// registered window is left.
void UnregisterTopWindow(HWND window);
int TopWindowCount();

}  // namespace fixer
