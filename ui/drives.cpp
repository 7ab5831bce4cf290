// The drive roots listed in the directory box, and the folders dropped on the
// main window: taking a drop, collecting its names, and the directory text.
#include "ui/drives.h"

#include <shellapi.h>

#include <vector>

#include "scan/files.h"
#include "scan/paths.h"
#include "ui/globals.h"
#include "ui/main_window.h"

namespace fixer {

DropCallback dropCallback = nullptr;
HWND dropWindow = nullptr;
WNDPROC previousWindowProc = nullptr;

namespace {

// Each window that takes drops keeps the procedure it had before in a
// property of its own, so a second window never forwards to the first one's.
constexpr const char* kPreviousProcProperty = "FixerDropPreviousProc";

WNDPROC PreviousProcOf(HWND window) {
    auto proc = reinterpret_cast<WNDPROC>(GetPropA(window, kPreviousProcProperty));
    return proc != nullptr ? proc : previousWindowProc;
}

}  // namespace

int FillDriveRoots() {
    if (driveRoots == nullptr) return 0;
    driveRoots->Clear();
    DWORD n = GetLogicalDriveStringsA(0, nullptr);
    // A drive that appears between the two calls makes the list longer than
    // the buffer; then the system writes nothing and asks for more.
    for (int attempt = 0; attempt < 3 && n != 0; ++attempt) {
        std::vector<char> buffer(n, '\0');
        DWORD written = GetLogicalDriveStringsA(n, buffer.data());
        if (written == 0) return 0;
        if (written >= n) {
            n = written;
            continue;
        }
        for (DWORD p = 1; p + 2 <= n; p += 4) {
            const char* root = buffer.data() + (p - 1);
            // A drive that vanished between the two calls leaves zeros at the
            // end: the list ends at the first empty entry.
            if (root[0] == '\0') break;
            Text text(root, 3);
            text.resize(strnlen(root, 3));
            driveRoots->Append(text);
        }
        break;
    }
    return driveRoots->Count();
}

namespace {

// Run as administrator, the window would get no drop from Explorer, which
// runs with less: Windows lets in from lesser programs only the messages a
// window names, and a drop from the shell takes these three (0x49 carries
// the names).
void LetDropsIn(HWND window) {
    for (UINT message : {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, UINT{0x0049}})
        ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
}

}  // namespace

void InstallDropHandler(HWND window, DropCallback callback) {
    dropCallback = callback;
    if (window == nullptr) return;
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (current == DropWindowProc) {
        dropWindow = window;
        return;
    }
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DropWindowProc)));
    if (previous == nullptr) return;  // not replaced: drops stay unhandled
    SetPropA(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous));
    DragAcceptFiles(window, TRUE);
    LetDropsIn(window);
    dropWindow = window;
    previousWindowProc = previous;
}

LRESULT CALLBACK DropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PreviousProcOf(window);
    if (message == WM_DROPFILES) {
        try {
            HandleDrop(reinterpret_cast<HDROP>(wParam));
        } catch (...) {
            // Out of memory while collecting names: the drop is lost, the
            // window lives on.
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kPreviousProcProperty);
        if (window == dropWindow) dropWindow = nullptr;
    }
    if (previous == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

void HandleDrop(HDROP drop) {
    struct Finish {
        HDROP drop;
        ~Finish() { DragFinish(drop); }
    } finish{drop};

    if (droppedPaths != nullptr) droppedPaths->Clear();
    UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The name in full and in UTF-16: a name cut short, or one the code
        // page cannot hold, would name another folder than the one dropped.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        WText name(static_cast<size_t>(length) + 1, L'\0');
        const UINT got = DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(got <= length ? got : length);
        // Only a folder with none of the read-only, hidden, system and archive
        // bits gets the backslash. Its attributes are read through the long
        // form, which keeps a trailing space or dot ("A " is not "A"). The
        // last byte of the name as the code page writes it is compared, as it
        // always was: a GBK name ending in a trail byte 0x5C gets none.
        const WText exact = LongAbsolutePath(name);
        if (GetFileAttributesOf(exact.empty() ? name : exact) == kAttrDirectory &&
            TextRight(Narrow(name), 1) != "\\") {
            name += L'\\';
        }
        if (droppedPaths != nullptr) droppedPaths->Append(name);
    }
    if (dropCallback != nullptr) {
        dropCallback(droppedPaths != nullptr ? droppedPaths->Count() : 0);
    }
}

void OnPathsDropped(int count) {
    if (count != 1 || droppedPaths == nullptr || droppedPaths->Count() < 1) return;
    SetWindowTextW(MainControl(MainControlId::DirectoryBox), droppedPaths->Item(1).c_str());
}

}  // namespace fixer
