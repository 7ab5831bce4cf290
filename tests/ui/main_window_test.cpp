// The real main window, made in-process by the real start-up on a virtual
// display: every control read back through Win32 against the layout written
// out below, the pages, the keys (posted as real key messages and run through
// the message loop's own pre-translation) and what the group boxes and the
// tab control pass on to the window.
#include "ui/main_window.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "resources/resource.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/main_pump.h"
#include "ui/app.h"
#include "win/controls.h"

namespace fixer {

namespace {

HWND Control(const char* name) {
    return MainControl(name);
}

std::string TextOf(HWND hwnd) {
    char buffer[1024] = {};
    SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string ClassOf(HWND hwnd) {
    char buffer[64] = {};
    GetClassNameA(hwnd, buffer, sizeof buffer);
    return buffer;
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// The layout name of the control that has the focus (the edit field of a
// combo box counts as the combo box); "" for none.
std::string FocusedName() {
    static const char* const names[] = {"选择框_指定要修复的扩展名",
                                        "编辑框_处理的",
                                        "选择框_修复文件",
                                        "编辑框A",
                                        "编辑框1",
                                        "按钮_结束",
                                        "选择框_暂停",
                                        "选择框_扫描",
                                        "组合框1",
                                        "组合框2",
                                        "选择夹1"};
    for (HWND h = GetFocus(); h; h = GetParent(h)) {
        for (const char* name : names) {
            if (Control(name) == h) return name;
        }
    }
    return "";
}

// A key as the keyboard would bring it: posted to the focused window and run
// through the loop (WM_KEYDOWN, WM_CHAR from TranslateMessage, WM_KEYUP).
// True when the loop saw WM_QUIT meanwhile.
bool PressKey(WPARAM key, bool shift = false) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    HWND target = GetFocus() ? GetFocus() : MainWindowHandle();
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), 0 /* MAPVK_VK_TO_VSC */);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
    const bool quit = PumpMainMessages(30);
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
    return quit;
}

void SelectPage(int page) {
    SendMessageA(Control("选择夹1"), TCM_SETCURFOCUS, static_cast<WPARAM>(page), 0);
    PumpMainMessages(20);
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartApplication());
        window_ = MainWindowHandle();
        ASSERT_NE(window_, nullptr);
        // Keys and focus need the window active, whatever ran before.
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
        PumpMainMessages(50);
    }
    void TearDown() override {
        if (IsWindow(window_)) DestroyWindow(window_);
        PumpMainMessages(20);
        ShutdownApplication();
    }
    HWND window_ = nullptr;
};

// ------------------------------------------------------------- the layout

enum : unsigned { kVisible = 1, kTabStop = 2, kChecked = 4 };

struct Expected {
    const char* name;
    const char* parent;  // null: the window itself
    const char* className;
    int x, y, width, height;  // height 0: not checked (combo boxes size their field to the font)
    const char* text;
    unsigned flags;        // visible right after start-up (page "扫描"), tab stop, ticked
    DWORD typeMask, type;  // style bits compared for equality under the mask
    DWORD mustHave, mustNotHave;
};

const char* const kExtensions =
    "pdf\r\nbmp\r\nPDF\r\nDOC\r\nRAR\r\nzip\r\n7z\r\njpg\r\ngif\r\npng\r\nrmvb\r\navi\r\nmkv\r\nppt"
    "\r\n"
    "xls\r\n\r\n";
const char* const kAbout =
    "感染引擎: Corvane反毒.破坏文件修复工具\r\n病毒行为:\r\n    文件夹都变成了回收站,破坏文件,"
    "文件名尾加空格,\r\n    目前已知该病毒通过破坏文件(PDF,DOC,RAR等)\r\n";

constexpr DWORD kBtn = BS_TYPEMASK;
constexpr DWORD kCombo = 0x3;  // CBS_SIMPLE / CBS_DROPDOWN / CBS_DROPDOWNLIST

const Expected kLayout[] = {
    {"超级链接框5", "分组框1", kLinkClass, 192, 21, 61, 11, "[修复视频]", 0, 0, 0, 0, 0},
    {"超级链接框4", nullptr, kLinkClass, 342, 76, 61, 11, "[修复视频]", kVisible, 0, 0, 0, 0},
    {"超级链接框2", nullptr, kLinkClass, 264, 76, 61, 11, "[资助Corvane]", kVisible, 0, 0, 0, 0},
    {"图片框1", "分组框1", kPictureBoxClass, 15, 19, 143, 81, "", 0, 0, 0, 0, 0},
    {"分组框1", "选择夹1", "Button", 7, 192, 560, 107, "文件夹都变成了回收站", 0, kBtn, BS_GROUPBOX,
     0, WS_TABSTOP},
    {"选择框_指定要修复的扩展名", "选择夹1", "Button", 183, 80, 128, 16, "指定要修复的扩展名",
     kVisible | kTabStop | kChecked, kBtn, BS_AUTOCHECKBOX, 0, BS_PUSHLIKE},
    {"分组框2", "选择夹1", "Button", 6, 21, 161, 81, "要处理的扩展名(一行一个)", kVisible, kBtn,
     BS_GROUPBOX, 0, WS_TABSTOP},
    {"编辑框_处理的", "分组框2", "Edit", 11, 12, 139, 66, kExtensions, kVisible | kTabStop, 0, 0,
     ES_MULTILINE | WS_VSCROLL, ES_READONLY | ES_AUTOHSCROLL | WS_HSCROLL | ES_NOHIDESEL},
    {"选择框_修复文件", "选择夹1", "Button", 407, 78, 80, 16, "修复文件", kVisible | kTabStop, kBtn,
     BS_AUTOCHECKBOX, 0, BS_PUSHLIKE},
    {"编辑框A", nullptr, "Edit", -264, 64, 40, 24, "", kTabStop, 0, 0, ES_AUTOHSCROLL,
     ES_MULTILINE | WS_VSCROLL | ES_READONLY | ES_NOHIDESEL},
    {"外形框B", "选择夹1", kShapeBoxClass, 12, 101, 551, 192, "", kVisible, 0, 0, 0, WS_TABSTOP},
    {"标签_状态", nullptr, kPictureLabelClass, 0, 400, 600, 30, "", kVisible, 0, 0, 0, 0},
    {"超级链接框3", nullptr, kLinkClass, 499, 76, 61, 11, "[客服支持]", kVisible, 0, 0, 0, 0},
    {"超级链接框1", nullptr, kLinkClass, 420, 76, 61, 11, "[Corvane反毒]", kVisible, 0, 0, 0, 0},
    {"编辑框1", "选择夹1", "Edit", 6, 23, 565, 160, kAbout, kTabStop, 0, 0,
     ES_MULTILINE | ES_READONLY | WS_VSCROLL, ES_AUTOHSCROLL | WS_HSCROLL | ES_NOHIDESEL},
    {"按钮_结束", "选择夹1", "Button", 499, 76, 70, 24, "结束", kVisible | kTabStop, kBtn,
     BS_PUSHBUTTON, 0, 0},
    {"选择框_暂停", "选择夹1", "Button", 499, 50, 70, 24, "暂停", kVisible | kTabStop, kBtn,
     BS_AUTOCHECKBOX, BS_PUSHLIKE, 0},
    {"选择框_扫描", "选择夹1", "Button", 499, 24, 70, 24, "扫描", kVisible | kTabStop, kBtn,
     BS_AUTOCHECKBOX, BS_PUSHLIKE, 0},
    {"组合框1", "选择夹1", "ComboBox", 414, 26, 64, 0, "*.*", kVisible | kTabStop, kCombo,
     CBS_DROPDOWN, CBS_AUTOHSCROLL, CBS_SORT},
    {"组合框2", "选择夹1", "ComboBox", 314, 26, 96, 0, nullptr, kVisible | kTabStop, kCombo,
     CBS_DROPDOWN, CBS_AUTOHSCROLL, CBS_SORT},
    {"标签2", "选择夹1", kPictureLabelClass, 278, 26, 31, 20, "目录:", kVisible, 0, 0, 0, 0},
    {"选择夹1", nullptr, "SysTabControl32", 9, 94, 575, 301, "", kVisible, 0, 0, 0, WS_TABSTOP},
    {"标签a", nullptr, kPictureLabelClass, 0, 0, 600, 72, "Corvane反毒.破坏文件修复工具2.2",
     kVisible, 0, 0, 0, 0},
};

TEST_F(MainWindowTest, EveryControlMatchesTheLayout) {
    HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // A plain editable combo box made 160 pixels tall with the same font.
    HWND plain = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 64, 160, window_,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(plain, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), 0);
    for (const Expected& e : kLayout) {
        SCOPED_TRACE(e.name);
        HWND h = Control(e.name);
        ASSERT_NE(h, nullptr);
        HWND parent = e.parent ? Control(e.parent) : window_;
        EXPECT_EQ(GetParent(h), parent);

        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, e.x);
        EXPECT_EQ(r.top, e.y);
        EXPECT_EQ(r.right - r.left, e.width);
        if (e.height) {
            EXPECT_EQ(r.bottom - r.top, e.height);
        }

        EXPECT_STRCASEEQ(ClassOf(h).c_str(), e.className);
        if (e.text) {
            EXPECT_EQ(TextOf(h), e.text);
        }

        const DWORD style = StyleOf(h);
        EXPECT_EQ(style & e.typeMask, e.type);
        EXPECT_EQ(style & e.mustHave, e.mustHave);
        EXPECT_EQ(style & e.mustNotHave, 0u);
        EXPECT_EQ((style & WS_TABSTOP) != 0, (e.flags & kTabStop) != 0);
        EXPECT_EQ(IsWindowVisible(h) != FALSE, (e.flags & kVisible) != 0);
        EXPECT_TRUE(IsWindowEnabled(h));
        // Every control that draws text uses the default GUI font.
        if (e.className != kPictureBoxClass && e.className != kShapeBoxClass) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)), guiFont);
        }

        const std::string cls = ClassOf(h);
        if (lstrcmpiA(cls.c_str(), "Edit") == 0) {
            EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
            // No length limit: far past the default of about 30000 characters.
            EXPECT_GT(static_cast<DWORD>(SendMessageA(h, EM_GETLIMITTEXT, 0, 0)), 0x100000u);
        }
        if (lstrcmpiA(cls.c_str(), "Button") == 0 && (e.type == BS_AUTOCHECKBOX)) {
            EXPECT_EQ(SendMessageA(h, BM_GETCHECK, 0, 0),
                      (e.flags & kChecked) ? BST_CHECKED : BST_UNCHECKED);
        }
        if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) {
            // Made 160 pixels tall, so the dropped list has room; list items
            // one pixel taller than the default for the font.
            RECT dropped = {}, reference = {};
            SendMessageA(h, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            SendMessageA(plain, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&reference));
            EXPECT_EQ(dropped.bottom - dropped.top, reference.bottom - reference.top);
            // Skipped on Wine: it applies CB_SETITEMHEIGHT(0) only to owner-drawn-variable boxes.
            if (!test::IsWine()) {
                EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, 0, 0),
                          SendMessageA(plain, CB_GETITEMHEIGHT, 0, 0) + 1);
            }
        }
    }
}

TEST_F(MainWindowTest, SiblingsStackInTableOrder) {
    // Among the children of one parent, the table order is the z-order from
    // the top: walking GW_HWNDNEXT meets the controls in table order.
    for (const char* parentName : {static_cast<const char*>(nullptr), "选择夹1", "分组框1"}) {
        SCOPED_TRACE(parentName ? parentName : "window");
        HWND parent = parentName ? Control(parentName) : window_;
        std::vector<std::string> expected;
        for (const Expected& e : kLayout) {
            if ((e.parent == nullptr) == (parentName == nullptr) &&
                (!parentName || (e.parent && std::string(e.parent) == parentName))) {
                expected.push_back(e.name);
            }
        }
        std::vector<std::string> seen;
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            for (const Expected& e : kLayout) {
                if (Control(e.name) == h) seen.push_back(e.name);
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(MainWindowTest, WindowFrameCaptionAndPlace) {
    RECT r;
    GetWindowRect(window_, &r);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 450);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 600) / 2);

    EXPECT_EQ(GetWindowTextLengthA(window_), 0);
    const DWORD style = StyleOf(window_);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0u);
    EXPECT_EQ(GetWindowLongA(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetParent(window_), nullptr);
    EXPECT_EQ(GetClassLongPtrA(window_, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    if (FindResourceA(nullptr, MAKEINTRESOURCEA(IDI_DEFAULT_ICON), MAKEINTRESOURCEA(14))) {
        EXPECT_NE(GetClassLongPtrA(window_, GCLP_HICON), 0u);
    }
}

TEST_F(MainWindowTest, InitialTextsAndSelections) {
    HWND masks = Control("组合框1");
    const char* const items[] = {"*.*", "*.doc", "*.pdf", "*.gif", "*.jpg", "*.rar"};
    ASSERT_EQ(SendMessageA(masks, CB_GETCOUNT, 0, 0), 6);
    for (int i = 0; i < 6; ++i) {
        char item[32] = {};
        SendMessageA(masks, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, items[i]);
    }
    EXPECT_EQ(SendMessageA(masks, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(Control("标签_状态")), "");
    EXPECT_EQ(SendMessageA(Control("选择夹1"), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(Control("选择夹1"), TCM_GETITEMCOUNT, 0, 0), 2);
    for (int i = 0; i < 2; ++i) {
        char caption[32] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = sizeof caption;
        SendMessageA(Control("选择夹1"), TCM_GETITEMA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(caption, i == 0 ? "扫描" : "关于");
    }
}

// ------------------------------------------------------------- the pages

TEST_F(MainWindowTest, PagesShowTheirOwnControlsAndMoveTheFocus) {
    const char* const scanPage[] = {"选择框_指定要修复的扩展名",
                                    "分组框2",
                                    "编辑框_处理的",
                                    "选择框_修复文件",
                                    "外形框B",
                                    "按钮_结束",
                                    "选择框_暂停",
                                    "选择框_扫描",
                                    "组合框1",
                                    "组合框2",
                                    "标签2"};
    const char* const aboutPage[] = {"分组框1", "图片框1", "超级链接框5", "编辑框1"};
    auto expectShown = [&](bool scanShown) {
        for (const char* name : scanPage) {
            EXPECT_EQ(IsWindowVisible(Control(name)) != FALSE, scanShown) << name;
        }
        for (const char* name : aboutPage) {
            EXPECT_EQ(IsWindowVisible(Control(name)) != FALSE, !scanShown) << name;
        }
        // Controls outside the tab control do not change with the page.
        EXPECT_TRUE(IsWindowVisible(Control("标签a")));
        EXPECT_TRUE(IsWindowVisible(Control("超级链接框3")));
        EXPECT_FALSE(IsWindowVisible(Control("编辑框A")));
    };

    SetFocus(Control("选择框_扫描"));
    SelectPage(1);
    EXPECT_EQ(SendMessageA(Control("选择夹1"), TCM_GETCURSEL, 0, 0), 1);
    expectShown(false);
    EXPECT_EQ(FocusedName(), "编辑框1");

    // A control hidden while its page is away stays hidden when the page
    // comes back; the others return, and the focus goes to the first of them.
    SetControlShown("分组框2", false);
    EXPECT_FALSE(IsWindowVisible(Control("分组框2")));
    SelectPage(0);
    EXPECT_FALSE(IsWindowVisible(Control("分组框2")));
    EXPECT_FALSE(IsWindowVisible(Control("编辑框_处理的")));
    EXPECT_TRUE(IsWindowVisible(Control("外形框B")));
    EXPECT_EQ(FocusedName(), "选择框_指定要修复的扩展名");

    SetControlShown("分组框2", true);
    expectShown(true);
    EXPECT_TRUE(ControlShown("分组框2"));

    // Made shown while its page is away, it appears only with its page.
    SelectPage(1);
    SetControlShown("分组框2", false);
    SetControlShown("分组框2", true);
    EXPECT_FALSE(IsWindowVisible(Control("分组框2")));
    SelectPage(0);
    EXPECT_TRUE(IsWindowVisible(Control("分组框2")));
}

TEST_F(MainWindowTest, HidingTheFocusedControlMovesTheFocusOn) {
    SetFocus(Control("编辑框_处理的"));
    SetControlShown("分组框2", false);
    EXPECT_EQ(FocusedName(), "选择框_指定要修复的扩展名");
}

// ------------------------------------------------------------- the keys

TEST_F(MainWindowTest, TabAndShiftTabCycleThroughTheScanPage) {
    const std::vector<std::string> cycle = {
        "选择框_暂停", "按钮_结束", "选择框_修复文件", "编辑框_处理的", "选择框_指定要修复的扩展名",
        "组合框2",     "组合框1",   "选择框_扫描"};
    SetFocus(Control("选择框_扫描"));
    std::vector<std::string> seen;
    for (size_t i = 0; i < cycle.size(); ++i) {
        PressKey(VK_TAB);
        seen.push_back(FocusedName());
    }
    EXPECT_EQ(seen, cycle);

    std::vector<std::string> back;
    for (size_t i = 0; i < cycle.size(); ++i) {
        PressKey(VK_TAB, true);
        back.push_back(FocusedName());
    }
    std::vector<std::string> reversed = {
        "组合框1",       "组合框2",         "选择框_指定要修复的扩展名",
        "编辑框_处理的", "选择框_修复文件", "按钮_结束",
        "选择框_暂停",   "选择框_扫描"};
    EXPECT_EQ(back, reversed);

    // A disabled control is passed over.
    EnableWindow(Control("按钮_结束"), FALSE);
    SetFocus(Control("选择框_暂停"));
    PressKey(VK_TAB);
    EXPECT_EQ(FocusedName(), "选择框_修复文件");
    EnableWindow(Control("按钮_结束"), TRUE);

    // Tab into a box with text selects all of it, each time, so typing
    // replaces it; a combo box's text is in its edit field.
    for (const char* name : {"组合框2", "组合框1"}) {
        SCOPED_TRACE(name);
        // Focused once before, with the caret left inside its text.
        SetFocus(Control(name));
        SendMessageA(GetFocus(), EM_SETSEL, 1, 1);
        SetFocus(Control("选择框_指定要修复的扩展名"));
        PressKey(VK_TAB);
        if (std::string(name) == "组合框1") PressKey(VK_TAB);
        ASSERT_EQ(FocusedName(), name);
        DWORD from = 1, to = 1;
        SendMessageA(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, TextOf(Control(name)).size());
    }

    // On page "关于" the only tab stop on the screen is 编辑框1.
    SelectPage(1);
    PressKey(VK_TAB);
    EXPECT_EQ(FocusedName(), "编辑框1");
    PressKey(VK_TAB, true);
    EXPECT_EQ(FocusedName(), "编辑框1");
}

TEST_F(MainWindowTest, EnterBreaksALineOnlyInTheExtensionList) {
    HWND list = Control("编辑框_处理的");
    SetWindowTextA(list, "pdf");
    SetFocus(list);
    SendMessageA(list, EM_SETSEL, 3, 3);
    PressKey(VK_RETURN);
    EXPECT_EQ(TextOf(list), "pdf\r\n");
    EXPECT_EQ(FocusedName(), "编辑框_处理的");

    // Elsewhere Enter neither moves the focus nor clicks anything.
    for (const char* name : {"选择框_修复文件", "按钮_结束", "组合框2"}) {
        SCOPED_TRACE(name);
        SetFocus(Control(name));
        ASSERT_EQ(FocusedName(), name);
        const std::string before = TextOf(Control(name));
        PressKey(VK_RETURN);
        EXPECT_EQ(FocusedName(), name);
        EXPECT_EQ(TextOf(Control(name)), before);
    }
    EXPECT_EQ(SendMessageA(Control("选择框_修复文件"), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A dropped list takes Enter: it closes on the item chosen.
    HWND mask = Control("组合框1");
    SetFocus(mask);
    SendMessageA(mask, CB_SHOWDROPDOWN, TRUE, 0);
    PumpMainMessages(20);
    ASSERT_TRUE(SendMessageA(mask, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(mask, CB_SETCURSEL, 1, 0);
    const std::string chosen = TextOf(mask);
    PressKey(VK_RETURN);
    EXPECT_FALSE(SendMessageA(mask, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(TextOf(mask), chosen);
    EXPECT_EQ(FocusedName(), "组合框1");
    EXPECT_TRUE(IsWindow(MainWindowHandle()));
}

TEST_F(MainWindowTest, SpaceFlipsAPushLikeBox) {
    HWND pause = Control("选择框_暂停");
    SetFocus(pause);
    PressKey(VK_SPACE);
    EXPECT_EQ(SendMessageA(pause, BM_GETCHECK, 0, 0), BST_CHECKED);
    PressKey(VK_SPACE);
    EXPECT_EQ(SendMessageA(pause, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// Esc closes the window whichever control has the focus; each case starts the
// program afresh.
TEST(MainWindowEsc, ClosesTheWindowFromAnyFocus) {
    struct Case {
        const char* focus;  // null: the window itself
        int page;
        bool dropList;
    };
    const Case cases[] = {
        {"选择框_扫描", 0, false}, {"编辑框_处理的", 0, false}, {"组合框2", 0, false},
        {"组合框1", 0, true},      {"按钮_结束", 0, false},     {"编辑框1", 1, false},
        {nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus ? c.focus : "window");
        ASSERT_TRUE(StartApplication());
        HWND window = MainWindowHandle();
        PumpMainMessages(20);
        if (c.page) SelectPage(c.page);
        SetFocus(c.focus ? MainControl(c.focus) : window);
        if (c.dropList) {
            SendMessageA(MainControl(c.focus), CB_SHOWDROPDOWN, TRUE, 0);
            PumpMainMessages(20);
        }
        bool quit = PressKey(VK_ESCAPE);
        quit = PumpMainMessages(50) || quit;
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(MainWindowHandle(), nullptr);
        EXPECT_TRUE(quit) << "the last window's end posts WM_QUIT";
        if (IsWindow(window)) DestroyWindow(window);
        PumpMainMessages(10);
        ShutdownApplication();
    }
}

// ------------------------------------------- what reaches the main window

struct Seen {
    UINT message;
    HWND from;
    WORD code;
    LRESULT check;  // BM_GETCHECK of the sender when the notice arrived
};
std::vector<Seen> g_seen;
WNDPROC g_mainProc = nullptr;

LRESULT CALLBACK Watcher(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam) {
        HWND from = reinterpret_cast<HWND>(lParam);
        g_seen.push_back({message, from, HIWORD(wParam), SendMessageA(from, BM_GETCHECK, 0, 0)});
    }
    return CallWindowProcA(g_mainProc, hwnd, message, wParam, lParam);
}

bool SawCommand(HWND from, WORD code) {
    for (const Seen& s : g_seen) {
        if (s.from == from && s.code == code) return true;
    }
    return false;
}

TEST_F(MainWindowTest, NotificationsFromInsideGroupAndTabReachTheWindow) {
    g_seen.clear();
    g_mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Watcher)));

    // A click inside the tab control: the window hears it after the tick flipped.
    HWND filter = Control("选择框_指定要修复的扩展名");
    SendMessageA(filter, BM_CLICK, 0, 0);
    PumpMainMessages(10);
    ASSERT_TRUE(SawCommand(filter, BN_CLICKED));
    for (const Seen& s : g_seen) {
        if (s.from == filter) {
            EXPECT_EQ(s.check, BST_UNCHECKED);
        }
    }

    // Typing inside a group box inside the tab control.
    SendMessageA(Control("编辑框_处理的"), WM_CHAR, 'x', 1);
    EXPECT_TRUE(SawCommand(Control("编辑框_处理的"), EN_CHANGE));

    // The off-screen box is never visible, yet its text change is heard.
    HWND hidden = Control("编辑框A");
    SetWindowTextA(hidden, "x.exe");
    EXPECT_TRUE(SawCommand(hidden, EN_CHANGE));
    EXPECT_FALSE(IsWindowVisible(hidden));
    RECT r;
    GetWindowRect(hidden, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_LT(r.right, 0) << "placed left of the client area";

    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
}

TEST_F(MainWindowTest, EditBoxesAreBlackOnWhiteCheckBoxesOnButtonFace) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    auto colourOf = [](LRESULT brush) {
        LOGBRUSH lb = {};
        GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof lb, &lb);
        return lb.lbColor;
    };
    struct Case {
        const char* holder;  // the window the control sends its colour request to
        UINT message;
        const char* control;
        COLORREF background;
    };
    const Case cases[] = {
        {"分组框2", WM_CTLCOLOREDIT, "编辑框_处理的", RGB(255, 255, 255)},
        // A read-only edit box asks with WM_CTLCOLORSTATIC.
        {"选择夹1", WM_CTLCOLORSTATIC, "编辑框1", RGB(255, 255, 255)},
        {nullptr, WM_CTLCOLOREDIT, "编辑框A", RGB(255, 255, 255)},
        {"选择夹1", WM_CTLCOLORSTATIC, "选择框_修复文件", GetSysColor(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SetTextColor(dc, RGB(1, 2, 3));
        HWND holder = c.holder ? MainControl(c.holder) : window_;
        LRESULT brush = SendMessageA(holder, c.message, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(MainControl(c.control)));
        ASSERT_NE(brush, 0);
        EXPECT_EQ(colourOf(brush), c.background);
        if (c.background == RGB(255, 255, 255)) {
            EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
        }
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(MainWindowTest, StatusIsWrittenFromTheUiThreadAndFromAWorker) {
    SetStatus("扫描");
    EXPECT_EQ(TextOf(Control("标签_状态")), "扫描");

    bool done = false;
    std::thread worker([&] {
        SetStatus("扫描完成");
        done = true;
    });
    // The worker waits for the UI thread, which must keep pumping.
    const ULONGLONG end = GetTickCount64() + 5000;
    while (!done && GetTickCount64() < end) PumpMainMessages(10);
    worker.join();
    EXPECT_EQ(TextOf(Control("标签_状态")), "扫描完成");
}

TEST_F(MainWindowTest, UnknownNamesFindNothing) {
    EXPECT_EQ(MainControl("组合框3"), nullptr);
    EXPECT_EQ(MainControl(""), nullptr);
    SetControlShown("组合框3", false);  // ignored
    EXPECT_FALSE(ControlShown("组合框3"));
}

}  // namespace
}  // namespace fixer
