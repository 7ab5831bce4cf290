// The support window and the once-only prompt, on the real main window: the
// settings file's states against a tick of the repair switch, one window
// however often it is asked for, its keys and owner, and its controls.
#include "web/support_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "scan/files.h"
#include "tests/support/temp_dir.h"
#include "tests/web/web_windows.h"
#include "ui/main_window.h"
#include "web/addresses.h"
#include "win/controls.h"
#include "win/top_windows.h"

namespace fixer {
namespace {

std::string TextOf(HWND hwnd) {
    char buffer[1024] = {};
    SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

class SupportWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartApplication());
        main_ = MainWindowHandle();
        ASSERT_NE(main_, nullptr);
        ini_ = dir_ / "a.ini";
        SetSupportIniPath(test::W(ini_));
        PumpMainMessages(30);
    }
    void TearDown() override {
        SetSupportIniPath(L"");
        if (IsWindow(main_)) DestroyWindow(main_);
        PumpMainMessages(30);
        ShutdownApplication();
    }

    // A click on the repair switch, as the mouse gives it: the box flips,
    // then its handler runs.
    void ClickRepairBox() {
        SendMessageA(MainControl("选择框_修复文件"), BM_CLICK, 0, 0);
        PumpMainMessages(30);
    }
    bool RepairTicked() {
        return SendMessageA(MainControl("选择框_修复文件"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string Flag() { return ReadIniText(test::W(ini_), "a", "资助"); }
    void CloseSupportWindow() {
        if (HWND w = SupportWindowHandle()) SendMessageA(w, WM_CLOSE, 0, 0);
        PumpMainMessages(20);
    }

    test::TempDir dir_;
    std::string ini_;
    HWND main_ = nullptr;
};

TEST_F(SupportWindowTest, TickingRepairPromptsOnlyUntilTheFlagIsKept) {
    struct Case {
        const char* name;
        const char* file;       // a.ini's bytes; null: no file
        bool writable;          // false: the settings file's folder takes no files
        bool prompts;           // at the first tick
        const char* flagAfter;  // the value of "资助" afterwards
    };
    const Case cases[] = {
        {"no file", nullptr, true, true, "1"},
        {"key empty", "[a]\r\n资助=\r\n", true, true, "1"},
        {"other section only", "[b]\r\n资助=1\r\n", true, true, "1"},
        {"prompted", "[a]\r\n资助=1\r\n", true, false, "1"},
        {"any value counts", "[a]\r\n资助=0\r\n", true, false, "0"},
        {"folder takes no files", nullptr, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // A folder that does not exist stands for one without write rights:
        // the profile writer cannot make the file there either way.
        const std::string ini = c.writable ? dir / "a.ini" : dir / "missing\\a.ini";
        ini_ = ini;
        SetSupportIniPath(test::W(ini));
        if (c.file) {
            ASSERT_TRUE(test::WriteFile(ini, c.file));
        }
        ASSERT_FALSE(RepairTicked());

        ClickRepairBox();
        EXPECT_TRUE(RepairTicked());  // the prompt leaves the option alone
        EXPECT_EQ(test::WindowUp(SupportWindowHandle()), c.prompts);
        EXPECT_EQ(Flag(), c.flagAfter);
        if (c.file && !c.prompts) {
            EXPECT_EQ(test::ReadFile(ini), c.file);  // nothing written
        }
        if (c.prompts) {
            EXPECT_TRUE(IsWindowEnabled(main_));  // modeless
            EXPECT_TRUE(test::CentredWithSize(SupportWindowHandle(), 380, 250));
        }
        CloseSupportWindow();

        // Unticking shows nothing; the next tick prompts again only when the
        // flag could not be kept.
        ClickRepairBox();
        EXPECT_FALSE(RepairTicked());
        EXPECT_EQ(SupportWindowHandle(), nullptr);
        ClickRepairBox();
        EXPECT_EQ(test::WindowUp(SupportWindowHandle()), !c.writable);
        CloseSupportWindow();
        ClickRepairBox();  // unticked for the next case
    }
}

TEST_F(SupportWindowTest, OneWindowHoweverOftenItIsAskedFor) {
    HWND link = MainControl("超级链接框2");
    test::PressLink(link);
    HWND support = SupportWindowHandle();
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(GetActiveWindow(), support);

    SetActiveWindow(main_);
    test::PressLink(link);
    EXPECT_EQ(SupportWindowHandle(), support);
    EXPECT_EQ(GetActiveWindow(), support);

    // The first tick while it is open writes the flag and brings the same
    // window forward.
    SetActiveWindow(main_);
    ClickRepairBox();
    EXPECT_EQ(Flag(), "1");
    EXPECT_EQ(SupportWindowHandle(), support);
    EXPECT_EQ(GetActiveWindow(), support);

    ShowWindow(support, SW_MINIMIZE);
    PumpMainMessages(20);
    test::PressLink(link);
    PumpMainMessages(20);
    EXPECT_FALSE(IsIconic(support));
    EXPECT_TRUE(IsWindowVisible(support));

    EXPECT_EQ(test::WindowsOfClass(kSupportWindowClass), std::vector<HWND>{support});
    EXPECT_EQ(TopWindowCount(), 2);
}

TEST_F(SupportWindowTest, EscCloseButtonAndTheMainWindowCloseIt) {
    struct Case {
        const char* name;
        void (*close)(HWND support, HWND main);
    };
    const Case cases[] = {
        {"Esc",
         [](HWND support, HWND) {
             // A key goes to the window with the focus, as typed.
             HWND focus = GetFocus();
             EXPECT_EQ(focus, support);
             PostMessageA(focus ? focus : support, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         }},
        {"close button",
         [](HWND support, HWND) { PostMessageA(support, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"main window closed", [](HWND, HWND main) { PostMessageA(main, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PressLink(MainControl("超级链接框2"));
        PumpMainMessages(20);
        HWND support = SupportWindowHandle();
        ASSERT_NE(support, nullptr);
        c.close(support, main_);
        PumpMainMessages(50);
        EXPECT_FALSE(IsWindow(support));
        EXPECT_EQ(SupportWindowHandle(), nullptr);
    }
    EXPECT_EQ(MainWindowHandle(), nullptr);
    EXPECT_EQ(TopWindowCount(), 0);
}

TEST_F(SupportWindowTest, WindowAndControlsAsLaidOut) {
    test::PressLink(MainControl("超级链接框2"));
    PumpMainMessages(30);
    HWND support = SupportWindowHandle();
    ASSERT_NE(support, nullptr);

    EXPECT_TRUE(test::CentredWithSize(support, 380, 250));
    EXPECT_EQ(GetWindow(support, GW_OWNER), main_);
    EXPECT_EQ(TextOf(support), "");
    const DWORD style = static_cast<DWORD>(GetWindowLongA(support, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD), 0u);
    // No taskbar button of its own.
    EXPECT_EQ(GetWindowLongA(support, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(GetClassLongPtrA(support, GCLP_HICON), 0);

    struct Expected {
        const char* name;
        const char* className;
        int x, y, width, height;
        const char* text;
        bool visible;
    };
    const Expected controls[] = {
        {"标签2", kPictureLabelClass, 24, 196, 120, 25, "请在系统没病毒后,\r\n在进入支付宝", true},
        {"超级链接框2", kLinkClass, 168, 200, 56, 24, "", false},
        {"图形按钮2", kPictureButtonClass, 12, 142, 150, 37, "", true},
        {"超级链接框1", kLinkClass, 224, 200, 144, 16, SiteName, true},
        {"标签1", kPictureLabelClass, 0, 0, 373, 184,
         "     Corvane反毒的发展完善离不开您的支持!\r\n\r\n[资助鼓励]\r\n    "
         "如果你认为我做的这些对你来说是有价值的,并鼓励我进行更多的创作和分享,"
         "那么你可以资助我,就算是一杯咖啡. \r\n\r\n[Donation]\r\n    If you think I do these "
         "for you is valuable, and encouraged me to be more creative and to share, then you can "
         "fund me, even a cup of coffee. \r\n \r\n",
         true},
    };
    // Creation order is the z-order from the top.
    HWND child = GetWindow(support, GW_CHILD);
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.name);
        HWND h = SupportControl(e.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h, child);
        child = GetWindow(child, GW_HWNDNEXT);
        char className[64] = {};
        GetClassNameA(h, className, sizeof className);
        EXPECT_STREQ(className, e.className);
        RECT r = test::RectInParent(h);
        EXPECT_EQ(r.left, e.x);
        EXPECT_EQ(r.top, e.y);
        EXPECT_EQ(r.right - r.left, e.width);
        EXPECT_EQ(r.bottom - r.top, e.height);
        EXPECT_EQ(TextOf(h), e.text);
        EXPECT_EQ(IsWindowVisible(h) != FALSE, e.visible);
        EXPECT_TRUE(IsWindowEnabled(h));
        EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP);
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(LinkTarget(SupportControl("超级链接框2")), PaymentPageAddress);
    EXPECT_EQ(LinkTarget(SupportControl("超级链接框1")), SitePageAddress);
    EXPECT_EQ(LinkTextColour(SupportControl("超级链接框1")), kStandardLinkColours.normal);

    // Pressed again and reopened: the hidden link stays hidden.
    test::PressLink(MainControl("超级链接框2"));
    SendMessageA(support, WM_CLOSE, 0, 0);
    test::PressLink(MainControl("超级链接框2"));
    PumpMainMessages(30);
    ASSERT_NE(SupportControl("超级链接框2"), nullptr);
    EXPECT_FALSE(IsWindowVisible(SupportControl("超级链接框2")));
}

}  // namespace
}  // namespace fixer
