// The page host: one child window of the control-hosting class, which shows
// a web page, and the registration of that class.
#include "web/page_host.h"

#include <string>

#include "win/window_util.h"

namespace fixer {

namespace {

void ShowFailureAndExit(const Text& library, const Text& entry) {
    Text message = "找不到 " + library + " 中的函数 " + entry;
    MessageBoxA(nullptr, message.c_str(), "错误", MB_OK | MB_ICONERROR);
    ExitProcess(static_cast<UINT>(-1));
}

HostClassFailure failureHandler = ShowFailureAndExit;

}  // namespace

HostClassFailure SetHostClassFailureHandler(HostClassFailure handler) {
    HostClassFailure old = failureHandler;
    failureHandler = handler != nullptr ? handler : ShowFailureAndExit;
    return old;
}

bool RegisterHostClass(const char* library, const char* entry) {
    using Registration = BOOL(WINAPI*)();
    HMODULE module = LoadSystemLibrary(library);
    FARPROC proc = module != nullptr ? GetProcAddress(module, entry) : nullptr;
    if (proc == nullptr) {
        failureHandler(library, entry);
        return false;
    }
    // The result is not needed: a class that is not there shows when a host
    // window cannot be made.
    reinterpret_cast<Registration>(reinterpret_cast<void*>(proc))();
    return true;
}

PageHost::PageHost() {
    static const bool registered = RegisterHostClass("atl.dll", "AtlAxWinInit");
    (void)registered;
}

PageHost::~PageHost() {
    Close();
}

PageHost* PageHost::Copy() const {
    auto* copy = new PageHost(NoRegistration{});
    copy->handle_ = handle_;
    return copy;
}

HWND PageHost::Create(HWND parent, const Text& address, int x, int y, int width, int height,
                      int scrollOption) {
    Close();
    DWORD style = 0;
    if (scrollOption == 0) {
        style = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
    } else if (scrollOption == 1) {
        style = WS_CHILD | WS_VISIBLE;
    }
    HINSTANCE instance = GetModuleHandleA("");
    handle_ = CreateWindowExA(WS_EX_CLIENTEDGE, "AtlAxWin", address.c_str(), style, x, y, width,
                              height, parent, reinterpret_cast<HMENU>(1), instance, nullptr);
    return handle_;
}

HWND PageHost::GetHandle() const {
    return handle_;
}

void PageHost::Close() {
    if (handle_ != nullptr) PostMessageA(handle_, WM_CLOSE, 0, 0);
    handle_ = nullptr;
}

void PageHost::Show() {
    ShowWindow(handle_, SW_SHOWNORMAL);
}

void PageHost::Move(int x, int y, int width, int height) {
    SetWindowPos(handle_, nullptr, x, y, width, height, 0);
}

int PageHost::IsOpen() const {
    return IsWindow(handle_) ? 1 : 0;
}

}  // namespace fixer
