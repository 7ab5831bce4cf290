// The page window, made by the real main window's links: a fresh window in
// the middle of the screen for every press, with the page host's window
// laid over its client area, and a life of its own after the main window.
#include "web/page_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/web/web_windows.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "web/addresses.h"
#include "web/page_host.h"
#include "win/top_windows.h"

namespace fixer {
namespace {

std::string TextOf(HWND hwnd) {
    char buffer[512] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

class PageWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartApplication());
        main_ = MainWindowHandle();
        ASSERT_NE(main_, nullptr);
        PumpMainMessages(30);
    }
    void TearDown() override {
        if (HWND page = PageWindowHandle()) DestroyWindow(page);
        if (IsWindow(main_)) DestroyWindow(main_);
        PumpMainMessages(30);
        ShutdownApplication();
    }

    // The host window lies 2 pixels left of and above the client area, is 4
    // pixels wider and exactly as tall.
    static void ExpectHostOverClient(const char* when) {
        SCOPED_TRACE(when);
        HWND page = PageWindowHandle();
        ASSERT_NE(page, nullptr);
        HWND host = pageHost->GetHandle();
        ASSERT_TRUE(IsWindow(host));
        ASSERT_EQ(GetParent(host), page);
        RECT client = {};
        GetClientRect(page, &client);
        RECT r = test::RectInParent(host);
        EXPECT_EQ(r.left, -2);
        EXPECT_EQ(r.top, -2);
        EXPECT_EQ(r.right - r.left, client.right + 4);
        EXPECT_EQ(r.bottom - r.top, client.bottom);
    }

    HWND main_ = nullptr;
};

TEST_F(PageWindowTest, HostFollowsTheClientAreaThroughResizeMaximiseAndMinimise) {
    test::PressLink(MainControl("超级链接框4"));
    HWND page = PageWindowHandle();
    ASSERT_NE(page, nullptr);
    PumpMainMessages(30);

    // A top-level window of its own: no owner, resizable, empty title.
    EXPECT_EQ(GetWindow(page, GW_OWNER), nullptr);
    EXPECT_EQ(GetParent(page), nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(page, GWL_STYLE));
    for (DWORD bit :
         {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_VISIBLE}) {
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    }
    EXPECT_EQ(TextOf(page), "");
    EXPECT_TRUE(test::CentredWithSize(page, 480, 350));
    EXPECT_TRUE(IsWindowEnabled(main_));

    HWND host = pageHost->GetHandle();
    char className[32] = {};
    GetClassNameA(host, className, sizeof className);
    EXPECT_STREQ(className, "AtlAxWin");
    EXPECT_EQ(TextOf(host), VideoPageAddress);
    // The scroll option was left out: the host has the vertical scroll bar.
    EXPECT_TRUE(GetWindowLongA(host, GWL_STYLE) & WS_VSCROLL);
    ExpectHostOverClient("opened");

    SetWindowPos(page, nullptr, 30, 40, 640, 411, SWP_NOZORDER);
    ExpectHostOverClient("resized");
    RECT resizedHost = test::RectInParent(host);

    ShowWindow(page, SW_MAXIMIZE);
    PumpMainMessages(30);
    ExpectHostOverClient("maximised");

    ShowWindow(page, SW_RESTORE);
    PumpMainMessages(30);
    ShowWindow(page, SW_MINIMIZE);
    PumpMainMessages(30);
    ASSERT_TRUE(IsIconic(page));
    RECT r = {};
    GetWindowRect(host, &r);
    EXPECT_EQ(r.right - r.left, 4);
    EXPECT_EQ(r.bottom - r.top, 0);

    ShowWindow(page, SW_RESTORE);
    PumpMainMessages(30);
    RECT restored = test::RectInParent(host);
    EXPECT_EQ(restored.right - restored.left, resizedHost.right - resizedHost.left);
    EXPECT_EQ(restored.bottom - restored.top, resizedHost.bottom - resizedHost.top);
    ExpectHostOverClient("restored");
}

TEST_F(PageWindowTest, EveryPressReplacesTheWindowWithAFreshCentredOne) {
    struct Case {
        const char* link;
        const char* address;
    };
    const Case cases[] = {
        {"超级链接框1", HomePageAddress},
        {"超级链接框4", VideoPageAddress},
        {"超级链接框4", VideoPageAddress},
        {"超级链接框5", VideoPageAddress},  // on page "关于", pressed all the same
        {"超级链接框1", HomePageAddress},
    };
    HWND previous = nullptr;
    HWND previousHost = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        test::PressLink(MainControl(c.link));
        HWND page = PageWindowHandle();
        ASSERT_NE(page, nullptr);
        // Anything posted to the old windows must not reach the new one.
        PumpMainMessages(50);
        ASSERT_TRUE(IsWindow(page));
        EXPECT_NE(page, previous);
        EXPECT_FALSE(previous && IsWindow(previous));
        EXPECT_FALSE(previousHost && IsWindow(previousHost));
        EXPECT_EQ(test::WindowsOfClass(kPageWindowClass), std::vector<HWND>{page});
        EXPECT_EQ(TopWindowCount(), 2);
        EXPECT_TRUE(test::CentredWithSize(page, 480, 350));
        EXPECT_EQ(TextOf(pageHost->GetHandle()), c.address);
        ExpectHostOverClient("fresh");

        // Moved and resized by the user: the next one is made anew all the same.
        SetWindowPos(page, nullptr, 7, 9, 300, 200, SWP_NOZORDER);
        previous = page;
        previousHost = pageHost->GetHandle();
    }
}

TEST_F(PageWindowTest, ClosedByTheUserItTakesItsHostAlong) {
    test::PressLink(MainControl("超级链接框1"));
    HWND page = PageWindowHandle();
    ASSERT_NE(page, nullptr);
    HWND host = pageHost->GetHandle();
    PostMessageA(page, WM_CLOSE, 0, 0);
    EXPECT_FALSE(PumpMainMessages(50));  // the main window keeps the program going
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(PageWindowHandle(), nullptr);
    // Nothing stale is kept that a later move or close could reach.
    EXPECT_EQ(pageHost->GetHandle(), nullptr);
    EXPECT_EQ(TopWindowCount(), 1);

    test::PressLink(MainControl("超级链接框4"));
    PumpMainMessages(30);
    EXPECT_TRUE(test::WindowUp(PageWindowHandle()));
    ExpectHostOverClient("opened again");
}

// The loop as the program runs it, scripted by a timer: close the main window,
// then see the page window still there and the loop still running.
int g_step = 0;
bool g_pageOutlivedMain = false;

void CALLBACK Script(HWND, UINT, UINT_PTR, DWORD) {
    switch (g_step++) {
        case 0:
            PostMessageA(MainWindowHandle(), WM_CLOSE, 0, 0);
            break;
        case 1:
            g_pageOutlivedMain = MainWindowHandle() == nullptr &&
                                 test::WindowUp(PageWindowHandle()) &&
                                 IsWindowVisible(PageWindowHandle());
            PostMessageA(PageWindowHandle(), WM_CLOSE, 0, 0);
            break;
        case 50:
            PostQuitMessage(99);  // watchdog: the loop failed to end by itself
            break;
    }
}

TEST_F(PageWindowTest, OutlivesTheMainWindowAndEndsTheProgramLast) {
    test::PressLink(MainControl("超级链接框4"));
    ASSERT_NE(PageWindowHandle(), nullptr);
    g_step = 0;
    g_pageOutlivedMain = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, Script);
    const int code = RunMessageLoop();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_pageOutlivedMain);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(PageWindowHandle(), nullptr);
    EXPECT_EQ(TopWindowCount(), 0);
}

// What the page window loads runs inside the program: no address may let
// anyone on the way between put script of theirs into it.
TEST(WebAddresses, AreEveryOneHttps) {
    for (const char* address : {SupportChatAddress, VideoPageAddress, HomePageAddress,
                                PaymentPageAddress, SitePageAddress}) {
        EXPECT_EQ(std::string(address).rfind("https://", 0), 0u) << address;
    }
}

}  // namespace
}  // namespace fixer
