#include "ui/main_window.h"

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ui/controls.h"
#include "ui/drive_watch.h"
#include "ui/gui_host.h"
#include "ui/handlers.h"
#include "ui/layout.h"
#include "ui/picture.h"
#include "ui/result_menu.h"
#include "ui/scan_controls.h"
#include "ui/top_windows.h"
#include "ui/ui_thread.h"
#include "web/window_class.h"

namespace fixer {

namespace {

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 450;
// The window height of a combo box: the room its dropped list gets.
constexpr int kComboDroppedHeight = 160;
constexpr const char* kStatusLabel = "标签_状态";
constexpr const char* kTabControl = "选择夹1";
constexpr const char* kExtensionEdit = "编辑框_处理的";

// The live window and its controls, parallel to MainLayout(). Written on the
// UI thread; read from any thread by MainControl, hence atomic. The vector is
// sized once and never resized.
std::atomic<HWND> mainWindow{nullptr};
std::vector<std::atomic<HWND>>& Controls() {
    static std::vector<std::atomic<HWND>> controls(MainLayout().size());
    return controls;
}
// Own shown property of each row (UI thread only).
std::vector<char>& OwnShown() {
    static std::vector<char> shown(MainLayout().size(), 0);
    return shown;
}
// The control that had the focus when the window was last deactivated.
HWND savedFocus = nullptr;

HWND ControlAt(int index) {
    if (index < 0 || index >= static_cast<int>(Controls().size())) return nullptr;
    return Controls()[static_cast<size_t>(index)].load();
}

HWND ControlNamed(const char* name) { return ControlAt(LayoutIndex(name)); }

// The row whose window is hwnd or contains it (the edit field of a combo box
// stands for the combo box, the list view for its shape box); -1 for none.
int RowOfWindow(HWND hwnd) {
    HWND main = mainWindow.load();
    for (HWND h = hwnd; h && h != main; h = GetParent(h)) {
        for (size_t i = 0; i < Controls().size(); ++i) {
            if (Controls()[i].load() == h) return static_cast<int>(i);
        }
    }
    return -1;
}

int CurrentPage() {
    HWND tab = ControlNamed(kTabControl);
    return tab ? static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)) : kScanPage;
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

// The first child of the page, in page order, that can take the focus now.
HWND FirstFocusable(int page) {
    const auto& rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        HWND h = ControlAt(static_cast<int>(i));
        if (rows[i].page == page && TakesFocus(rows[i].kind) && h && IsWindowEnabled(h) &&
            IsWindowVisible(h)) {
            return h;
        }
    }
    return nullptr;
}

bool FocusIsIn(HWND hwnd) {
    HWND focus = GetFocus();
    return focus && (focus == hwnd || IsChild(hwnd, focus));
}

// Shows every child of the page whose own shown property is on, hides the
// children of the other pages, then gives the page's first control the focus.
void ShowPage(int page, bool moveFocus) {
    const auto& rows = MainLayout();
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

// Focus as the dialog manager gives it on Tab: an edit box gets its whole
// text selected.
void FocusByKeyboard(HWND target) {
    SetFocus(target);
    if (SendMessageA(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        SendMessageA(target, EM_SETSEL, 0, -1);
    }
}

// Tab walks up the table (step -1), Shift+Tab down (step +1), wrapping, to the
// nearest row that is a tab stop, on the screen and enabled.
void MoveFocus(int step) {
    const auto& rows = MainLayout();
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

constexpr UINT_PTR kGroupSubclass = 1;
constexpr UINT_PTR kTabSubclass = 2;

// A group box and the tab control keep the standard procedures, which drop
// the notifications and colour requests of their children; this passes them
// on to the main window, which answers for every control.
LRESULT CALLBACK ForwardToMainWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            if (HWND main = mainWindow.load()) return SendMessageA(main, message, wParam, lParam);
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, ForwardToMainWindow, id);
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The themed tab pane is lighter than the button face that the window, its
// check boxes, labels and group boxes are drawn on; the classic pane matches
// them. (uxtheme is looked up by name: it is missing on some systems.)
void UseClassicLook(HWND hwnd) {
    using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    HMODULE uxtheme = LoadLibraryA("uxtheme.dll");
    if (!uxtheme) return;
    auto setTheme = reinterpret_cast<SetTheme>(
        reinterpret_cast<void (*)()>(GetProcAddress(uxtheme, "SetWindowTheme")));
    if (setTheme) setTheme(hwnd, L"", L"");
}

// Splits "a\nb\n" into its items.
std::vector<Text> Items(const char* text) {
    std::vector<Text> items;
    Text current;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') {
            items.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    return items;
}

HWND CreateStandard(const char* className, DWORD exStyle, DWORD style, const LayoutRow& row, int id,
                    HWND parent, int height) {
    return CreateWindowExA(exStyle, className, row.text, WS_CHILD | style | row.style, row.x, row.y,
                           row.width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

HBITMAP PictureOf(const LayoutRow& row) { return row.picture ? JpegResource(row.picture) : nullptr; }

HWND CreateRow(const LayoutRow& row, int index, HWND parent, bool visible) {
    const int id = LayoutControlId(index);
    const DWORD shown = visible ? WS_VISIBLE : 0;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND h = nullptr;
    switch (row.kind) {
        case ControlKind::Link: {
            LinkSettings settings;
            settings.kind = LinkKind::Web;
            settings.webAddress = row.target ? row.target : "";
            settings.colours = (row.state & kColoursB) ? kLinkColoursB : kLinkColoursA;
            if (row.handler) settings.onPressed = row.handler;
            h = CreateLink(parent, id, row.text, row.x, row.y, row.width, row.height, settings,
                           visible);
            break;
        }
        case ControlKind::PictureLabel: {
            PictureLabelSettings settings;
            settings.picture = PictureOf(row);
            settings.textColour = (row.state & kWhiteText) ? RGB(255, 255, 255) : RGB(0, 0, 0);
            settings.align = (row.state & kAlignLeft) ? DT_LEFT : DT_CENTER;
            settings.verticalCentre = true;
            h = CreatePictureLabel(parent, id, row.text, row.x, row.y, row.width, row.height,
                                   settings);
            break;
        }
        case ControlKind::PictureBox:
            h = CreatePictureBox(parent, id, row.x, row.y, row.width, row.height, PictureOf(row));
            break;
        case ControlKind::ShapeBox:
            h = CreateShapeBox(parent, id, row.x, row.y, row.width, row.height);
            break;
        case ControlKind::GroupBox:
            h = CreateStandard(WC_BUTTONA, 0, shown | BS_GROUPBOX, row, id, parent, row.height);
            if (h) SetWindowSubclass(h, ForwardToMainWindow, kGroupSubclass, 0);
            break;
        case ControlKind::CheckBox:
            h = CreateStandard(WC_BUTTONA, 0, shown | BS_AUTOCHECKBOX | BS_VCENTER, row, id, parent,
                               row.height);
            break;
        case ControlKind::PushLikeCheckBox:
            h = CreateStandard(WC_BUTTONA, 0,
                               shown | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_CENTER | BS_VCENTER, row,
                               id, parent, row.height);
            break;
        case ControlKind::PushButton:
            h = CreateStandard(WC_BUTTONA, 0, shown | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, row,
                               id, parent, row.height);
            break;
        case ControlKind::Edit:
            h = CreateStandard(WC_EDITA, WS_EX_CLIENTEDGE, shown | ES_LEFT, row, id, parent,
                               row.height);
            // No length limit: lift the default one of about 30000 characters.
            if (h) SendMessageA(h, EM_LIMITTEXT, 0, 0);
            break;
        case ControlKind::ComboBox: {
            LayoutRow empty = row;
            empty.text = "";
            h = CreateStandard(WC_COMBOBOXA, 0, shown | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL,
                               empty, id, parent, kComboDroppedHeight);
            if (!h) break;
            SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            for (const Text& item : Items(row.text)) {
                SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            }
            SendMessageA(h, CB_LIMITTEXT, 0, 0);
            LRESULT itemHeight = SendMessageA(h, CB_GETITEMHEIGHT, 0, 0);
            if (itemHeight > 0) SendMessageA(h, CB_SETITEMHEIGHT, 0, itemHeight + 1);
            SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(row.selected), 0);
            break;
        }
        case ControlKind::TabControl: {
            LayoutRow empty = row;
            empty.text = "";
            h = CreateStandard(WC_TABCONTROLA, 0, shown | WS_CLIPSIBLINGS | TCS_TABS | TCS_SINGLELINE,
                               empty, id, parent, row.height);
            if (!h) break;
            SetWindowSubclass(h, ForwardToMainWindow, kTabSubclass, 0);
            UseClassicLook(h);
            SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            int tab = 0;
            for (const Text& caption : Items(row.text)) {
                TCITEMA item = {};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<char*>(caption.c_str());
                SendMessageA(h, TCM_INSERTITEMA, static_cast<WPARAM>(tab++),
                             reinterpret_cast<LPARAM>(&item));
            }
            SendMessageA(h, TCM_SETCURSEL, static_cast<WPARAM>(row.selected), 0);
            break;
        }
    }
    if (!h) return nullptr;
    // Combo boxes and the tab control got the font before their items: a
    // second WM_SETFONT would size the items afresh and undo their height.
    if (row.kind != ControlKind::ComboBox && row.kind != ControlKind::TabControl) {
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (row.kind == ControlKind::CheckBox || row.kind == ControlKind::PushLikeCheckBox) {
        SendMessageA(h, BM_SETCHECK, (row.state & kTicked) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Kinds that pick their own visibility are brought in line with the row.
    bool isVisible = (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0;
    if (isVisible != visible) ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
    return h;
}

// Makes the row, after its parent: a parent may stand lower in the table
// than its children (分组框1 holds 超级链接框5), so it is made first.
HWND EnsureRow(HWND window, int index, int initialPage) {
    if (HWND existing = ControlAt(index)) return existing;
    const LayoutRow& row = MainLayout()[static_cast<size_t>(index)];
    HWND parent = window;
    if (row.parent) {
        int parentIndex = LayoutIndex(row.parent);
        parent = parentIndex >= 0 ? EnsureRow(window, parentIndex, initialPage) : nullptr;
        if (!parent) return nullptr;
    }
    bool visible = (row.state & kShown) && (row.page == kNoPage || row.page == initialPage);
    HWND h = CreateRow(row, index, parent, visible);
    Controls()[static_cast<size_t>(index)].store(h);
    OwnShown()[static_cast<size_t>(index)] = (row.state & kShown) ? 1 : 0;
    return h;
}

void CreateControls(HWND window) {
    const auto& rows = MainLayout();
    const int n = static_cast<int>(rows.size());
    int tabIndex = LayoutIndex(kTabControl);
    int initialPage = tabIndex >= 0 ? rows[static_cast<size_t>(tabIndex)].selected : kScanPage;
    for (int i = 0; i < n; ++i) EnsureRow(window, i, initialPage);
    // Parents made out of turn sit too high among their siblings; moving each
    // control to the bottom in table order leaves every parent's children in
    // table order from top to bottom.
    for (int i = 0; i < n; ++i) {
        if (HWND h = ControlAt(i)) {
            SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        }
    }
}

void ForgetWindow() {
    for (auto& h : Controls()) h.store(nullptr);
    savedFocus = nullptr;
    mainWindow.store(nullptr);
}

void RunHandler(void (*handler)()) {
    if (!handler) return;
    // Nothing may unwind into the system's message dispatch.
    try {
        handler();
    } catch (...) {
    }
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    const int code = HIWORD(wParam);
    const auto& rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!from || ControlAt(static_cast<int>(i)) != from) continue;
        // A running scan reads the option controls through a mirror.
        if (code == BN_CLICKED || code == EN_CHANGE) RefreshScanOptions();
        switch (rows[i].kind) {
            case ControlKind::CheckBox:
            case ControlKind::PushLikeCheckBox:
            case ControlKind::PushButton:
                if (code == BN_CLICKED) RunHandler(rows[i].handler);
                break;
            case ControlKind::Edit:
                if (code == EN_CHANGE) RunHandler(rows[i].handler);
                break;
            default:
                break;
        }
        return 0;
    }
    return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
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
            if (header && header->hwndFrom == ControlNamed(kTabControl) &&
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
                HWND focus = GetFocus();
                if (focus && IsChild(window, focus)) savedFocus = focus;
            } else if (!HIWORD(wParam)) {
                HWND target = savedFocus;
                if (!target || !IsWindow(target) || !IsWindowVisible(target)) {
                    target = FirstFocusable(CurrentPage());
                }
                if (target) {
                    SetFocus(target);
                    return 0;
                }
            }
            break;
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
    if (HWND existing = mainWindow.load()) return existing;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterProgramWindowClass(kMainWindowClass, MainWindowProc)) return nullptr;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    HWND window = CreateWindowExA(0, kMainWindowClass, "",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                                  kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    mainWindow.store(window);
    RegisterTopWindow(window);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    CreateControls(window);
    RunHandler(OnMainWindowCreated);
    return window;
}

HWND MainWindowHandle() { return mainWindow.load(); }

HWND MainControl(const Text& name) {
    if (!mainWindow.load()) return nullptr;
    return ControlNamed(name.c_str());
}

void SetStatus(const Text& text) {
    auto write = [text] {
        if (HWND label = ControlNamed(kStatusLabel)) SetWindowTextA(label, text.c_str());
    };
    if (OnUiThread()) {
        write();
    } else {
        CallOnUiThread(write);
    }
}

void SetControlShown(const Text& name, bool shown) {
    const int index = LayoutIndex(name.c_str());
    HWND h = ControlAt(index);
    if (!h) return;
    const LayoutRow& row = MainLayout()[static_cast<size_t>(index)];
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
        SetFocus(next ? next : mainWindow.load());
    }
}

bool ControlShown(const Text& name) {
    const int index = LayoutIndex(name.c_str());
    return ControlAt(index) && OwnShown()[static_cast<size_t>(index)];
}

bool PreTranslateMainWindowMessage(const MSG& msg) {
    HWND main = mainWindow.load();
    if (!main || msg.message != WM_KEYDOWN) return false;
    if (PreTranslateResultListKey(msg)) return true;
    if (msg.hwnd != main && !IsChild(main, msg.hwnd)) return false;
    switch (msg.wParam) {
        case VK_ESCAPE:
            // Also while a combo box's list is dropped: Esc always means close.
            SendMessageA(main, WM_CLOSE, 0, 0);
            return true;
        case VK_RETURN:
            // Only the extension list takes Enter (a line break).
            return msg.hwnd != ControlNamed(kExtensionEdit);
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
            MoveFocus(GetKeyState(VK_SHIFT) < 0 ? +1 : -1);
            return true;
        default:
            return false;
    }
}

}  // namespace fixer
