// The program's top-level windows: the last one to go ends the message loop.
#include "win/top_windows.h"

#include <algorithm>
#include <vector>

namespace fixer {

namespace {

// UI thread only: every top-level window lives on it.
std::vector<HWND>& TopWindows() {
    static std::vector<HWND> windows;
    return windows;
}

}  // namespace

void RegisterTopWindow(HWND window) {
    if (!window) return;
    auto& windows = TopWindows();
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) {
        windows.push_back(window);
    }
}

void UnregisterTopWindow(HWND window) {
    auto& windows = TopWindows();
    auto found = std::find(windows.begin(), windows.end(), window);
    // A window that never registered (or already went) must not end the loop.
    if (found == windows.end()) return;
    windows.erase(found);
    if (windows.empty()) PostQuitMessage(0);
}

int TopWindowCount() {
    return static_cast<int>(TopWindows().size());
}

}  // namespace fixer
