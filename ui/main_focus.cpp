// The main window's pages, focus and keys: which controls a page shows, where
// the focus goes on a page change, on activation and on Tab, and the keys the
// window takes before any control sees them.
#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include "ui/main_window.h"
#include "ui/main_window_parts.h"
#include "ui/result_menu.h"

namespace fixer {

namespace {

// The control that had the focus when the window was last deactivated.
HWND savedFocus = nullptr;

// The row whose window is hwnd or contains it (the edit field of a combo box
// stands for the combo box, the list view for its shape box); -1 for none.
int RowOfWindow(HWND hwnd) {
    HWND main = liveMainWindow.load();
    for (HWND h = hwnd; h && h != main; h = GetParent(h)) {
        // A child of a control may carry any id (a combo box's edit field
        // has 1001): only a control that is the row's own window counts.
        const int index = LayoutIndexOfControlId(GetDlgCtrlID(h));
        if (index >= 0 && ControlAt(index) == h) return index;
    }
    return -1;
}

bool TakesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::CheckBox:
        case ControlKind::PushLikeCheckBox:
        case ControlKind::PushButton:
        case ControlKind::Edit:
        case ControlKind::ComboBox:
            return true;
        default:
            return false;
    }
}

bool FocusIsIn(HWND hwnd) {
    HWND focus = GetFocus();
    return focus && (focus == hwnd || IsChild(hwnd, focus));
}

// Focus as the dialog manager gives it on Tab: an edit box gets its whole
// text selected, every time, so what is typed next replaces it. A combo box
// hands the focus on to its edit field, which holds the text.
void FocusByKeyboard(HWND target) {
    SetFocus(target);
    HWND focus = GetFocus();
    if (!focus || (focus != target && !IsChild(target, focus))) focus = target;
    if (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        SendMessageA(focus, EM_SETSEL, 0, -1);
    }
}

// A combo box of the window whose list is dropped down, holding hwnd or
// being it; null for none.
HWND DroppedComboOf(HWND hwnd) {
    const int row = RowOfWindow(hwnd);
    if (row < 0 || MainLayout()[static_cast<size_t>(row)].kind != ControlKind::ComboBox)
        return nullptr;
    HWND combo = ControlAt(row);
    return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) ? combo : nullptr;
}

// Tab walks up the table (step -1), Shift+Tab down (step +1), wrapping, to the
// nearest row that is a tab stop, on the screen and enabled.
void MoveFocus(int step) {
    const auto rows = MainLayout();
    const int n = static_cast<int>(rows.size());
    int from = RowOfWindow(GetFocus());
    if (from < 0) from = step < 0 ? n : -1;
    for (int k = 1; k <= n; ++k) {
        int i = ((from + step * k) % n + n) % n;
        HWND h = ControlAt(i);
        if (h && (rows[static_cast<size_t>(i)].style & WS_TABSTOP) && IsWindowVisible(h) &&
            IsWindowEnabled(h)) {
            FocusByKeyboard(h);
            return;
        }
    }
}

}  // namespace

int CurrentPage() {
    HWND tab = ControlOf(MainControlId::Pages);
    return tab ? static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)) : kScanPage;
}

HWND FirstFocusable(int page) {
    const auto rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        HWND h = ControlAt(static_cast<int>(i));
        if (rows[i].page == page && TakesFocus(rows[i].kind) && h && IsWindowEnabled(h) &&
            IsWindowVisible(h)) {
            return h;
        }
    }
    return nullptr;
}

void ShowPage(int page, bool moveFocus) {
    const auto rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        HWND h = ControlAt(static_cast<int>(i));
        if (!h || rows[i].page == kNoPage || rows[i].page == page) continue;
        if (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) ShowWindow(h, SW_HIDE);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        HWND h = ControlAt(static_cast<int>(i));
        if (h && rows[i].page == page && OwnShown()[i]) ShowWindow(h, SW_SHOWNA);
    }
    if (moveFocus) {
        if (HWND first = FirstFocusable(page)) SetFocus(first);
    }
}

void SaveFocus(HWND window) {
    HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) savedFocus = focus;
}

bool RestoreFocus() {
    HWND target = savedFocus;
    if (!target || !IsWindow(target) || !IsWindowVisible(target)) {
        target = FirstFocusable(CurrentPage());
    }
    if (!target) return false;
    SetFocus(target);
    return true;
}

void ForgetSavedFocus() {
    savedFocus = nullptr;
}

void SetControlShown(MainControlId id, bool shown) {
    const int index = RowIndex(id);
    HWND h = ControlAt(index);
    if (!h) return;
    const LayoutRow& row = LayoutRowOf(id);
    OwnShown()[static_cast<size_t>(index)] = shown ? 1 : 0;
    const bool onPage = row.page == kNoPage || row.page == CurrentPage();
    if (shown) {
        if (onPage) ShowWindow(h, SW_SHOWNA);
        return;
    }
    // The focus must not stay on a control that leaves the screen.
    const bool hadFocus = FocusIsIn(h);
    ShowWindow(h, SW_HIDE);
    if (hadFocus) {
        HWND next = FirstFocusable(CurrentPage());
        SetFocus(next ? next : liveMainWindow.load());
    }
}

bool ControlShown(MainControlId id) {
    const int index = RowIndex(id);
    return ControlAt(index) && OwnShown()[static_cast<size_t>(index)];
}

void SetControlShown(const Text& name, bool shown) {
    const int index = LayoutIndex(name.c_str());
    if (index >= 0) SetControlShown(static_cast<MainControlId>(index), shown);
}

bool ControlShown(const Text& name) {
    const int index = LayoutIndex(name.c_str());
    return index >= 0 && ControlShown(static_cast<MainControlId>(index));
}

bool PreTranslateMainWindowMessage(const MSG& msg) {
    HWND main = liveMainWindow.load();
    if (!main || msg.message != WM_KEYDOWN) return false;
    if (PreTranslateResultListKey(msg)) return true;
    if (msg.hwnd != main && !IsChild(main, msg.hwnd)) return false;
    switch (msg.wParam) {
        case VK_ESCAPE:
            // Also while a combo box's list is dropped: Esc always means close.
            SendMessageA(main, WM_CLOSE, 0, 0);
            return true;
        case VK_RETURN:
            // Only the extension list takes Enter (a line break), and a
            // dropped list, which it closes on the item chosen.
            if (DroppedComboOf(msg.hwnd)) return false;
            return msg.hwnd != ControlOf(MainControlId::ExtensionEdit);
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
            MoveFocus(GetKeyState(VK_SHIFT) < 0 ? +1 : -1);
            return true;
        default:
            return false;
    }
}

}  // namespace fixer
