// The hand-over of work to the UI thread, through a message-only window.
#include "win/ui_thread.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "win/window_util.h"

namespace fixer {

namespace {

constexpr const char* kClassName = "FixerUiThreadCalls";
// wParam 0, lParam: a const std::function<void()>* owned by the sender.
constexpr UINT kCallMessage = WM_APP + 0x101;
// wParam 0, lParam: a std::function<void()>* owned by the message.
constexpr UINT kPostMessage = WM_APP + 0x102;

std::atomic<HWND> callWindow{nullptr};
std::atomic<DWORD> uiThreadId{0};
// Guards the hand-over between a worker posting and the UI thread releasing,
// so that no posted closure slips in after the queue was drained. Never held
// across a call that waits for the UI thread.
std::mutex postMutex;
std::atomic<bool> released{false};  // written under postMutex

LRESULT CALLBACK UiCallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kCallMessage:
            // Waiting here lets sent calls in (PeekMessageA answers them):
            // once released, they are refused without being run.
            if (released.load()) return 0;
            CallQuietly(*reinterpret_cast<const std::function<void()>*>(lParam));
            return 1;
        case kPostMessage: {
            auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
            if (!released.load()) CallQuietly(*fn);
            delete fn;
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Frees the closures still queued for the window without running them.
void DropQueuedPosts(HWND window) {
    MSG msg;
    while (PeekMessageA(&msg, window, kPostMessage, kPostMessage, PM_REMOVE)) {
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    }
}

}  // namespace

void InitUiThread() {
    if (callWindow.load() != nullptr) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = UiCallProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    HWND window =
        CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    {
        std::lock_guard<std::mutex> lock(postMutex);
        released = window == nullptr;
    }
    uiThreadId.store(GetCurrentThreadId());
    callWindow.store(window);
}

void ReleaseUiThread() {
    HWND window = callWindow.load();
    if (window == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        released = true;
    }
    callWindow.store(nullptr);
    DropQueuedPosts(window);
    // A worker blocked in SendMessageA to this window gets 0 back once it is
    // gone, without its closure being run.
    DestroyWindow(window);
    DropQueuedPosts(window);
}

bool OnUiThread() {
    DWORD id = uiThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
}

void CallOnUiThread(const std::function<void()>& fn) {
    if (OnUiThread()) {
        CallQuietly(fn);
        return;
    }
    HWND window = callWindow.load();
    if (window == nullptr) return;  // not set up yet, or already released
    SendMessageA(window, kCallMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

void PostToUiThread(std::function<void()> fn) {
    auto* item = new std::function<void()>(std::move(fn));
    std::lock_guard<std::mutex> lock(postMutex);
    HWND window = callWindow.load();
    if (released || window == nullptr ||
        !PostMessageA(window, kPostMessage, 0, reinterpret_cast<LPARAM>(item))) {
        delete item;
    }
}

}  // namespace fixer
