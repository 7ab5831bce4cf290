// Builds the main window's controls from its layout table: each kind with
// its styles, font, items and state, every parent before its children, and
// the children stacked in table order.
#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include <vector>

#include "scan/text.h"
#include "ui/layout.h"
#include "ui/main_window_parts.h"
#include "win/controls.h"
#include "win/picture.h"
#include "win/window_util.h"

namespace fixer {

namespace {

// The window height of a combo box: the room its dropped list gets.
constexpr int kComboDroppedHeight = 160;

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
            if (HWND main = liveMainWindow.load())
                return SendMessageA(main, message, wParam, lParam);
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
    HMODULE uxtheme = LoadSystemLibrary("uxtheme.dll");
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

// The same control made Unicode: the text it is given, typed or pasted is
// kept in UTF-16. The items and the layout text are GBK and go in through the
// ANSI messages, which the system converts.
HWND CreateWideStandard(const wchar_t* className, DWORD exStyle, DWORD style, const LayoutRow& row,
                        int id, HWND parent, int height) {
    return CreateWindowExW(exStyle, className, Widen(row.text ? row.text : "").c_str(),
                           WS_CHILD | style | row.style, row.x, row.y, row.width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

HBITMAP PictureOf(const LayoutRow& row) {
    return row.picture ? JpegResource(row.picture) : nullptr;
}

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
            settings.colours =
                (row.state & kRedHoverLink) ? kRedHoverLinkColours : kStandardLinkColours;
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
            const DWORD style = shown | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            h = (row.state & kWideText) ? CreateWideStandard(WC_COMBOBOXW, 0, style, empty, id,
                                                             parent, kComboDroppedHeight)
                                        : CreateStandard(WC_COMBOBOXA, 0, style, empty, id, parent,
                                                         kComboDroppedHeight);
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
            h = CreateStandard(WC_TABCONTROLA, 0,
                               shown | WS_CLIPSIBLINGS | TCS_TABS | TCS_SINGLELINE, empty, id,
                               parent, row.height);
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
// than its children (the symptom group holds a video link), so it is made
// first.
HWND EnsureRow(HWND window, int index, int initialPage) {
    if (HWND existing = ControlAt(index)) return existing;
    const LayoutRow& row = MainLayout()[static_cast<size_t>(index)];
    HWND parent = window;
    if (row.parent != MainControlId::Window) {
        parent = EnsureRow(window, RowIndex(row.parent), initialPage);
        if (!parent) return nullptr;
    }
    bool visible = (row.state & kShown) && (row.page == kNoPage || row.page == initialPage);
    HWND h = CreateRow(row, index, parent, visible);
    LiveControls()[static_cast<size_t>(index)].store(h);
    OwnShown()[static_cast<size_t>(index)] = (row.state & kShown) ? 1 : 0;
    return h;
}

}  // namespace

void CreateControls(HWND window) {
    const int n = kMainControlCount;
    const int initialPage = LayoutRowOf(MainControlId::Pages).selected;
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

}  // namespace fixer
