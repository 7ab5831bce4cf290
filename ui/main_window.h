// The main window: made once at start-up from its layout table. Code reaches
// its controls by MainControlId; the overloads that take a layout name (the
// GBK texts of the table, such as "组合框2") serve the tests and the probe
// that drive the window from outside.
#pragma once

#include <windows.h>

#include "scan/text.h"
#include "ui/layout.h"

namespace fixer {

inline constexpr const char* kMainWindowClass = "FixerMainWindow";

// Makes the main window from its layout, hidden, centred on the screen, with
// every control; registers it as a top-level window of the program and runs
// OnMainWindowCreated. The caller shows it. 0 when the window cannot be made.
// UI thread only.
HWND CreateMainWindow();

// The main window's handle; 0 before it is made and after it is destroyed.
HWND MainWindowHandle();
// A control of the main window, or 0 while there is none. Any thread.
HWND MainControl(MainControlId id);
HWND MainControl(const Text& name);
// Writes the caption of the status label. Callable from any thread.
void SetStatus(const Text& text);

// A control's own shown property. A child of the tab control is on the screen
// only while its page is selected and this is on; elsewhere it is simply the
// control's visibility. Unknown names are ignored (and read as false).
void SetControlShown(MainControlId id, bool shown);
bool ControlShown(MainControlId id);
void SetControlShown(const Text& name, bool shown);
bool ControlShown(const Text& name);

// The main window's keys, for the message loop to call before
// TranslateMessage: Esc closes the window, Enter is kept away from every
// control but the extension list, Tab and Shift+Tab move the focus along the
// layout table. True when the message was handled and must not be dispatched.
bool PreTranslateMainWindowMessage(const MSG& msg);

}  // namespace fixer
