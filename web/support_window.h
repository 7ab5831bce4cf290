// The support window, which asks for a donation, and the once-only prompt
// that opens it the first time the repair switch is ticked. The window is
// owned by the main window: it stays in front of it, has no taskbar button
// and is destroyed with it.
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

inline constexpr const char* kSupportWindowClass = "FixerSupportWindow";

// Opens the support window (modeless, centred on the screen), or brings the
// open one forward: restored when minimised, else activated.
void OpenSupportWindow();
// The open support window, or 0.
HWND SupportWindowHandle();
// The support window's control with this name (标签2, 超级链接框2, 图形按钮2,
// 超级链接框1, 标签1), or 0 while the window is closed.
HWND SupportControl(const Text& name);

// Created event of the support window: nothing to do.
void OnSupportWindowCreated();
// Clicked event of the pay button 图形按钮2: opens the payment page, the
// target of the hidden link 超级链接框2.
void OnPayButtonClicked();

// The settings file that remembers the prompt: a.ini beside the program.
Text SupportIniPath();
// Points the prompt at another settings file; an empty path restores a.ini
// beside the program. For tests, which cannot move their own program.
void SetSupportIniPath(const Text& path);

}  // namespace fixer
