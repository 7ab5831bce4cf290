// The page window: one top-level window at a time whose only content is the
// page host's window.
#include "web/page_window.h"

#include "web/page_host.h"
#include "win/top_windows.h"
#include "win/window_class.h"
#include "win/window_util.h"

namespace fixer {

PageHost* pageHost = nullptr;

namespace {

constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 350;

// UI thread only: the window lives on it.
HWND pageWindow = nullptr;

// The host window of the page window, while the page host still holds it.
// A handle the host object kept after its window went could be reused by an
// unrelated window: only a child of this page window counts.
HWND HostInside(HWND window) {
    if (!pageHost || !window) return nullptr;
    HWND host = pageHost->GetHandle();
    if (!host || !IsWindow(host) || GetParent(host) != window) return nullptr;
    return host;
}

LRESULT CALLBACK PageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            // WM_SIZE arrives before CreateWindowExA returns.
            pageWindow = hwnd;
            break;
        case WM_SIZE:
            if (hwnd == pageWindow) OnPageWindowSizeChanged();
            return 0;
        case WM_DESTROY:
            // The host window goes with this window: let the host object
            // forget it now rather than keep a handle that names nothing.
            if (HostInside(hwnd)) pageHost->Close();
            break;
        case WM_NCDESTROY:
            if (hwnd == pageWindow) pageWindow = nullptr;
            UnregisterTopWindow(hwnd);
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

HWND PageWindowHandle() {
    return pageWindow;
}

void OnPageWindowSizeChanged() {
    HWND host = HostInside(pageWindow);
    if (!host) return;
    RECT client = {};
    GetClientRect(pageWindow, &client);
    pageHost->Move(-2, -2, client.right + 4, client.bottom);
}

void OpenPageWindow(const Text& address) {
    // Gone completely, host window included, before the new one is made.
    if (pageWindow) DestroyWindow(pageWindow);
    pageWindow = nullptr;

    if (!RegisterProgramWindowClass(kPageWindowClass, PageWindowProc)) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const POINT corner = CentreOnScreen(kWindowWidth, kWindowHeight);
    // No owner: the page window stays when the main window is closed.
    HWND window = CreateWindowExA(0, kPageWindowClass, "", WS_OVERLAPPEDWINDOW, corner.x, corner.y,
                                  kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return;
    RegisterTopWindow(window);
    ShowWindow(window, SW_SHOW);

    RECT client = {};
    GetClientRect(window, &client);
    if (pageHost) pageHost->Create(window, address, -2, -2, client.right + 4, client.bottom);
    TrimWorkingSet();
}

}  // namespace fixer
