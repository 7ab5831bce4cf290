// Small helpers that every window of the program uses.
#include "win/window_util.h"

namespace fixer {

Text WindowText(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    if (length <= 0) return Text();
    Text text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

WText WideWindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return WText();
    WText text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

HMODULE LoadSystemLibrary(const char* name) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const Text path = Text(folder, length) + "\\" + name;
    // Its own dependencies are then looked for beside it first, not beside
    // the program.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool IsTicked(HWND checkBox) {
    return SendMessageA(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Untick(HWND checkBox) {
    SendMessageA(checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
}

POINT CentreOnScreen(int width, int height) {
    return POINT{(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

void CallQuietly(void (*handler)()) {
    if (handler) CallQuietly(std::function<void()>(handler));
}

void CallQuietly(const std::function<void()>& handler) {
    try {
        if (handler) handler();
    } catch (...) {
    }
}

void TrimWorkingSet() {
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

}  // namespace fixer
