// Running the test thread's share of the UI: handing out what is queued for
// its windows, and waiting for a worker while still answering the messages
// that the worker sends, as the program's message loop would.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>

namespace fixer::test {

// A top-level window of that class belonging to the process (a visible one
// when asked); null when there is none.
HWND TopWindowOf(DWORD process, const char* windowClass, bool visibleOnly);

// Dispatches every message queued for this thread and returns.
void PumpMessages();
// Pumps until done() is true or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// The window's rectangle in the client coordinates of parent.
RECT RectIn(HWND window, HWND parent);
// Whether the window sits at x, y in parent's client area with this outer
// size; the failure message gives where it really is.
::testing::AssertionResult PlacedAt(HWND window, HWND parent, int x, int y, int width, int height);

}  // namespace fixer::test
