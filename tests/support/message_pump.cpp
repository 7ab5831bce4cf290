#include "tests/support/message_pump.h"

namespace fixer::test {

namespace {

struct WindowLook {
    DWORD process;
    const char* windowClass;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM param) {
    auto* look = reinterpret_cast<WindowLook*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != look->process || lstrcmpA(name, look->windowClass) != 0) return TRUE;
    if (look->visibleOnly && !IsWindowVisible(window)) return TRUE;
    look->found = window;
    return FALSE;
}

}  // namespace

HWND TopWindowOf(DWORD process, const char* windowClass, bool visibleOnly) {
    WindowLook look{process, windowClass, visibleOnly, nullptr};
    EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&look));
    return look.found;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done() && GetTickCount64() < end) {
        // Wakes for posted and sent messages alike.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    return done();
}

RECT RectIn(HWND window, HWND parent) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

::testing::AssertionResult PlacedAt(HWND window, HWND parent, int x, int y, int width, int height) {
    const RECT r = RectIn(window, parent);
    if (r.left == x && r.top == y && r.right - r.left == width && r.bottom - r.top == height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at " << r.left << "," << r.top << " size " << r.right - r.left << "x"
           << r.bottom - r.top << ", not " << x << "," << y << " size " << width << "x" << height;
}

}  // namespace fixer::test
