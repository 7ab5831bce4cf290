// The main window: made once at start-up from its layout table; its controls
// are addressed by their layout names (GBK texts such as "组合框2").
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

// The main window's handle; 0 before it is made and after it is destroyed.
HWND MainWindowHandle();
// The control of the main window with this layout name, or 0.
HWND MainControl(const Text& name);
// Writes the caption of the status label "标签_状态". Callable from any thread.
void SetStatus(const Text& text);

}  // namespace fixer
