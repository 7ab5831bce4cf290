// The program's message loop, run in the test's own thread: the window tests
// of the main window and of the page and support windows drive their windows
// through it.
#pragma once

#include <windows.h>

#include "ui/main_window.h"

namespace fixer {

// Runs the thread's messages the way the program's loop does, for ms
// milliseconds (at least one pass). True when a WM_QUIT came by (it is taken
// off the queue so no later test sees it).
inline bool PumpMainMessages(DWORD ms = 0) {
    bool quit = false;
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                continue;
            }
            if (PreTranslateMainWindowMessage(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() < end) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() < end);
    return quit;
}

}  // namespace fixer
