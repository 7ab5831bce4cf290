// The main window itself: its class and creation, the live window and its
// controls, and its window procedure, which hands each control's command to
// the handler its layout row names.
#include "ui/main_window.h"

#include <commctrl.h>

#include <atomic>
#include <vector>

#include "ui/drive_watch.h"
#include "ui/handlers.h"
#include "ui/main_window_parts.h"
#include "ui/result_menu.h"
#include "ui/scan_controls.h"
#include "ui/scan_options.h"
#include "win/top_windows.h"
#include "win/ui_thread.h"
#include "win/window_class.h"
#include "win/window_util.h"

namespace fixer {

std::atomic<HWND> liveMainWindow{nullptr};

std::vector<std::atomic<HWND>>& LiveControls() {
    static std::vector<std::atomic<HWND>> controls(kMainControlCount);
    return controls;
}

HWND ControlAt(int index) {
    if (index < 0 || index >= kMainControlCount) return nullptr;
    return LiveControls()[static_cast<size_t>(index)].load();
}

std::vector<char>& OwnShown() {
    static std::vector<char> shown(kMainControlCount, 0);
    return shown;
}

namespace {

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 450;

void ForgetWindow() {
    for (auto& h : LiveControls()) h.store(nullptr);
    ForgetSavedFocus();
    liveMainWindow.store(nullptr);
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    const int code = HIWORD(wParam);
    const int index = LayoutIndexOfControlId(LOWORD(wParam));
    if (!from || index < 0 || ControlAt(index) != from) {
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
    // A running scan reads the option controls through a mirror.
    if (code == BN_CLICKED || code == EN_CHANGE) RefreshScanOptions();
    const LayoutRow& row = MainLayout()[static_cast<size_t>(index)];
    switch (row.kind) {
        case ControlKind::CheckBox:
        case ControlKind::PushLikeCheckBox:
        case ControlKind::PushButton:
            if (code == BN_CLICKED) CallQuietly(row.handler);
            break;
        case ControlKind::Edit:
            if (code == EN_CHANGE) CallQuietly(row.handler);
            break;
        default:
            break;
    }
    return 0;
}

bool IsEditWindow(HWND hwnd) {
    char name[16] = {};
    return GetClassNameA(hwnd, name, sizeof name) && lstrcmpiA(name, "Edit") == 0;
}

// Edit boxes (read-only ones ask with WM_CTLCOLORSTATIC) and the fields and
// lists of the combo boxes: black text on white.
LRESULT BlackOnWhite(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            return OnCommand(window, wParam, lParam);
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header && header->hwndFrom == ControlOf(MainControlId::Pages) &&
                header->code == static_cast<UINT>(TCN_SELCHANGE)) {
                ShowPage(CurrentPage(), true);
                return 0;
            }
            break;
        }
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, lParam);
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return BlackOnWhite(reinterpret_cast<HDC>(wParam));
        case WM_CTLCOLORSTATIC:
            if (IsEditWindow(reinterpret_cast<HWND>(lParam))) {
                return BlackOnWhite(reinterpret_cast<HDC>(wParam));
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                SaveFocus(window);
            } else if (!HIWORD(wParam) && RestoreFocus()) {
                return 0;
            }
            break;
        case WM_ENDSESSION:
            // The system may end the process as soon as this returns, and a
            // worker cut short between a file's head and its name leaves a
            // sound file under the damaged name, which no later scan renames.
            // So the scan stops between two files, as "结束" stops it, and an
            // undo is let finish.
            if (wParam) {
                StopScansForSessionEnd();
                WaitForUndo();
            }
            return 0;
        case WM_DESTROY:
            RetireScanOfClosingWindow();
            break;
        case WM_NCDESTROY:
            ForgetWindow();
            UnregisterTopWindow(window);
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND CreateMainWindow() {
    if (HWND existing = liveMainWindow.load()) return existing;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterProgramWindowClass(kMainWindowClass, MainWindowProc)) return nullptr;
    const POINT corner = CentreOnScreen(kWindowWidth, kWindowHeight);
    HWND window = CreateWindowExA(
        0, kMainWindowClass, "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, corner.x,
        corner.y, kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    liveMainWindow.store(window);
    RegisterTopWindow(window);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    CreateControls(window);
    CallQuietly(OnMainWindowCreated);
    return window;
}

HWND MainWindowHandle() {
    return liveMainWindow.load();
}

HWND MainControl(MainControlId id) {
    if (!liveMainWindow.load()) return nullptr;
    return ControlOf(id);
}

HWND MainControl(const Text& name) {
    if (!liveMainWindow.load()) return nullptr;
    return ControlAt(LayoutIndex(name.c_str()));
}

void SetStatus(const Text& text) {
    auto write = [text] {
        if (HWND label = ControlOf(MainControlId::StatusLabel)) {
            SetWindowTextA(label, text.c_str());
        }
    };
    if (OnUiThread()) {
        write();
    } else {
        CallOnUiThread(write);
    }
}

}  // namespace fixer
