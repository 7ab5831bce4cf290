// What the main window's own files share: the live window and its controls
// (ui/main_window.cpp), building the controls from the layout table
// (ui/main_controls.cpp), and its pages, focus and Tab order
// (ui/main_focus.cpp). Not for use outside those files.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "ui/layout.h"

namespace fixer {

// The live window; read from any thread.
extern std::atomic<HWND> liveMainWindow;

// The controls, parallel to MainLayout(). Written on the UI thread; read
// from any thread, hence atomic. Sized once and never resized.
std::vector<std::atomic<HWND>>& LiveControls();
// The control of a row; 0 for none or an index outside the table.
HWND ControlAt(int index);
inline HWND ControlOf(MainControlId id) {
    return ControlAt(RowIndex(id));
}
// Own shown property of each row. UI thread.
std::vector<char>& OwnShown();

// Makes every control of the table inside the window.
void CreateControls(HWND window);

// The page the tab control shows.
int CurrentPage();
// The first child of the page, in page order, that can take the focus now.
HWND FirstFocusable(int page);
// Shows every child of the page whose own shown property is on, hides the
// children of the other pages, then gives the page's first control the focus.
void ShowPage(int page, bool moveFocus);
// Keeps the focus when the window is deactivated and gives it back on
// activation; true when the focus was given.
void SaveFocus(HWND window);
bool RestoreFocus();
void ForgetSavedFocus();

}  // namespace fixer
