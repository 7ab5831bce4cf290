// The support window, which asks for a donation, and the once-only prompt
// that opens it the first time the repair switch is ticked. The window is
// owned by the window that opens it (the main window): it stays in front of
// it, has no taskbar button and is destroyed with it.
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

inline constexpr const char* kSupportWindowClass = "FixerSupportWindow";

// Opens the support window (modeless, centred on the screen, owned by owner),
// or brings the open one forward: restored when minimised, else activated.
void OpenSupportWindow(HWND owner);
// Opens the support window unless the settings file says it was once
// prompted for; from then on it says so.
void OpenSupportWindowOnce(HWND owner);
// The open support window, or 0.
HWND SupportWindowHandle();
// The support window's control with this name in its table, or 0 while the
// window is closed. For tests.
HWND SupportControl(const Text& name);

// The pay button's click: opens the payment page, the target of the hidden
// link.
void OnPayButtonClicked();

// The settings file that remembers the prompt: a.ini beside the program.
WText SupportIniPath();
// Points the prompt at another settings file; an empty path restores a.ini
// beside the program. For tests, which cannot move their own program.
void SetSupportIniPath(const WText& path);

}  // namespace fixer
