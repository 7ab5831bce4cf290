// Helpers of the page and support window tests: the program's real start-up
// and message handling in the test's own thread, and window geometry.
#pragma once

#include <windows.h>

#include <vector>

#include "tests/ui/main_pump.h"
#include "ui/app.h"
#include "ui/main_window.h"

namespace fixer::test {

// The window's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Whether the outer rectangle has this size and sits in the middle of the
// screen (to the pixel that an odd difference leaves).
inline bool CentredWithSize(HWND window, int width, int height) {
    RECT r = {};
    GetWindowRect(window, &r);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return r.left == x && r.top == y && r.right - r.left == width && r.bottom - r.top == height;
}

// The thread's top-level windows of a class, visible or not.
inline std::vector<HWND> WindowsOfClass(const char* className) {
    struct Search {
        const char* name;
        std::vector<HWND> found;
    } search{className, {}};
    struct Visit {
        static BOOL CALLBACK Window(HWND h, LPARAM p) {
            auto* s = reinterpret_cast<Search*>(p);
            char name[64] = {};
            GetClassNameA(h, name, sizeof name);
            if (lstrcmpA(name, s->name) == 0) s->found.push_back(h);
            return TRUE;
        }
    };
    EnumThreadWindows(GetCurrentThreadId(), Visit::Window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A left-button press on a link, as the mouse brings it.
inline void PressLink(HWND link) {
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

inline bool WindowUp(HWND h) {
    return h && IsWindow(h);
}

}  // namespace fixer::test
