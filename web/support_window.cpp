// The support window: a plea, a note, a pay button that opens the payment
// page, and a link to the maker's site; and the prompt that shows it once.
#include "web/support_window.h"

#include "resources/resource.h"
#include "scan/files.h"
#include "web/addresses.h"
#include "win/controls.h"
#include "win/picture.h"
#include "win/top_windows.h"
#include "win/window_class.h"
#include "win/window_util.h"

namespace fixer {

namespace {

constexpr int kWindowWidth = 380;
constexpr int kWindowHeight = 250;

constexpr const char* kIniSection = "a";
constexpr const char* kIniKey = "资助";

constexpr const char* kNote = "请在系统没病毒后,\r\n在进入支付宝";
constexpr const char* kPlea =
    "     Corvane反毒的发展完善离不开您的支持!\r\n"
    "\r\n"
    "[资助鼓励]\r\n"
    "    如果你认为我做的这些对你来说是有价值的,并鼓励我进行更多的创作和分享,"
    "那么你可以资助我,就算是一杯咖啡. \r\n"
    "\r\n"
    "[Donation]\r\n"
    "    If you think I do these for you is valuable, and encouraged me to be more creative and "
    "to share, then you can fund me, even a cup of coffee. \r\n"
    " \r\n";

enum class Kind { Label, Link, PictureButton };

struct Row {
    const char* name;
    Kind kind;
    int x, y, width, height;
    const char* text;     // caption
    const char* target;   // links
    COLORREF background;  // labels; CLR_INVALID: the button-face colour
    bool shown;
};

// In creation order, which is also the z-order from top to bottom: the pay
// button lies on top of the lower left part of the large label.
const Row kRows[] = {
    {"标签2", Kind::Label, 24, 196, 120, 25, kNote, nullptr, CLR_INVALID, true},
    // Never shown: it only carries the pay button's target.
    {"超级链接框2", Kind::Link, 168, 200, 56, 24, "", PaymentPageAddress, CLR_INVALID, false},
    {"图形按钮2", Kind::PictureButton, 12, 142, 150, 37, "", nullptr, CLR_INVALID, true},
    {"超级链接框1", Kind::Link, 224, 200, 144, 16, SiteName, SitePageAddress, CLR_INVALID, true},
    {"标签1", Kind::Label, 0, 0, 373, 184, kPlea, nullptr, RGB(255, 255, 255), true},
};
constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);
// The rows that code reaches.
constexpr int kPaymentLinkRow = 1;
constexpr int kPayButtonRow = 2;

int ControlId(int row) {
    return 100 + row;
}

// UI thread only: the window and its controls live on it.
HWND supportWindow = nullptr;
HWND controls[kRowCount] = {};

WText& IniPathOverride() {
    static WText path;
    return path;
}

HWND CreateRow(HWND window, int index) {
    const Row& row = kRows[index];
    const int id = ControlId(index);
    switch (row.kind) {
        case Kind::Label: {
            PictureLabelSettings settings;
            settings.textColour = RGB(0, 0, 0);
            settings.background = row.background;
            settings.align = DT_LEFT;
            settings.wordWrap = true;
            return CreatePictureLabel(window, id, row.text, row.x, row.y, row.width, row.height,
                                      settings, row.shown);
        }
        case Kind::Link: {
            LinkSettings settings;
            settings.kind = LinkKind::Web;
            settings.webAddress = row.target;
            settings.colours = kStandardLinkColours;
            return CreateLink(window, id, row.text, row.x, row.y, row.width, row.height, settings,
                              row.shown);
        }
        case Kind::PictureButton:
            return CreatePictureButton(window, id, row.x, row.y, row.width, row.height,
                                       BitmapResource(IDB_PAY_BUTTON), row.shown);
    }
    return nullptr;
}

void CreateControls(HWND window) {
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < kRowCount; ++i) {
        HWND h = CreateRow(window, i);
        controls[i] = h;
        if (!h) continue;
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Each goes below the ones made before it.
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
}

LRESULT CALLBACK SupportWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            supportWindow = hwnd;
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam &&
                reinterpret_cast<HWND>(lParam) == controls[kPayButtonRow]) {
                CallQuietly(OnPayButtonClicked);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // No control takes the focus, so every key comes here.
            if (wParam == VK_ESCAPE) {
                SendMessageA(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            if (hwnd == supportWindow) {
                supportWindow = nullptr;
                for (HWND& h : controls) h = nullptr;
            }
            UnregisterTopWindow(hwnd);
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

HWND SupportWindowHandle() {
    return supportWindow;
}

HWND SupportControl(const Text& name) {
    if (!supportWindow) return nullptr;
    for (int i = 0; i < kRowCount; ++i) {
        if (name == kRows[i].name) return controls[i];
    }
    return nullptr;
}

void OpenSupportWindow(HWND owner) {
    if (supportWindow) {
        if (IsIconic(supportWindow)) {
            ShowWindow(supportWindow, SW_RESTORE);
        } else {
            SetActiveWindow(supportWindow);
        }
        return;
    }
    if (!RegisterProgramWindowClass(kSupportWindowClass, SupportWindowProc)) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const POINT corner = CentreOnScreen(kWindowWidth, kWindowHeight);
    // Owned: in front of its owner, no taskbar button of its own, destroyed
    // with it. Modeless: the owner stays enabled.
    HWND window = CreateWindowExA(0, kSupportWindowClass, "",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, corner.x, corner.y,
                                  kWindowWidth, kWindowHeight, owner, nullptr, instance, nullptr);
    if (!window) return;
    RegisterTopWindow(window);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    CreateControls(window);
    ShowWindow(window, SW_SHOW);
}

void OnPayButtonClicked() {
    // Opened through the operation, not a press: the link stays unvisited.
    OpenLinkTarget(controls[kPaymentLinkRow], SW_SHOW);
}

WText SupportIniPath() {
    if (!IniPathOverride().empty()) return IniPathOverride();
    return RunDirectory() + L"\\a.ini";
}

void SetSupportIniPath(const WText& path) {
    IniPathOverride() = path;
}

void OpenSupportWindowOnce(HWND owner) {
    const WText path = SupportIniPath();
    // Any value at all, not only "1", means the prompt was shown.
    if (!ReadIniText(path, kIniSection, kIniKey).empty()) return;
    // Written first, so the prompt counts as shown even when the window is
    // closed at once. A failed write goes unnoticed: the prompt comes again.
    WriteIniText(path, kIniSection, kIniKey, "1");
    OpenSupportWindow(owner);
}

}  // namespace fixer
