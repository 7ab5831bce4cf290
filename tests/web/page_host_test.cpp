#include "web/page_host.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/message_pump.h"
namespace fixer {
namespace {

using test::PlacedAt;
using test::PumpMessages;

bool CloseQueuedFor(HWND window) {
    MSG msg;
    return PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE | PM_NOYIELD) != 0;
}

class PageHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }
    void SetUp() override {
        parent_ = CreateWindowExA(0, "STATIC", "page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500,
                                  400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        PumpMessages();
    }
    void TearDown() override {
        if (IsWindow(parent_)) DestroyWindow(parent_);
        PumpMessages();
    }

    HWND parent_ = nullptr;
};

TEST_F(PageHostTest, CreateMakesAHostWindowStyledByTheScrollOption) {
    struct Case {
        const char* name;
        std::optional<int> option;
        bool made;
        DWORD style;
    };
    const Case cases[] = {
        {"omitted", std::nullopt, true, 0x50200000},
        {"0", 0, true, 0x50200000},
        {"1", 1, true, 0x50000000},
        // Style 0 asks for a top-level window, whose identifier 1 would be a
        // menu handle: no window.
        {"2", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHost host;
        HWND h = c.option ? host.Create(parent_, "about:blank", 10, 20, 300, 200, *c.option)
                          : host.Create(parent_, "about:blank", 10, 20, 300, 200);
        EXPECT_EQ(h, host.GetHandle());
        if (!c.made) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(host.IsOpen(), 0);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host.IsOpen(), 1);
        char className[64] = {};
        GetClassNameA(h, className, sizeof className);
        EXPECT_STREQ(className, "AtlAxWin");
        char text[64] = {};
        GetWindowTextA(h, text, sizeof text);
        EXPECT_STREQ(text, "about:blank");
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) &
                      (WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_POPUP),
                  c.style);
        EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        EXPECT_EQ(GetDlgCtrlID(h), 1);
        EXPECT_EQ(GetParent(h), parent_);
        host.Close();
        PumpMessages();
    }
}

TEST_F(PageHostTest, SecondCreateClosesTheFirstWindow) {
    PageHost host;
    HWND first = host.Create(parent_, "about:blank", 0, 0, 200, 100);
    ASSERT_NE(first, nullptr);
    PumpMessages();
    ASSERT_FALSE(CloseQueuedFor(first));
    HWND second = host.Create(parent_, "about:blank", 0, 0, 200, 100);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(host.GetHandle(), second);
    // Asked to close, not destroyed on the spot.
    EXPECT_TRUE(CloseQueuedFor(first));
    EXPECT_TRUE(IsWindow(first));
    PumpMessages();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(host.IsOpen(), 1);
}

TEST_F(PageHostTest, CloseForgetsTheWindowAndPostsOnlyWhenItHoldsOne) {
    PageHost host;
    host.Close();
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));

    HWND h = host.Create(parent_, "about:blank", 0, 0, 200, 100, 1);
    ASSERT_NE(h, nullptr);
    PumpMessages();
    host.Close();
    EXPECT_EQ(host.GetHandle(), nullptr);
    EXPECT_EQ(host.IsOpen(), 0);
    EXPECT_TRUE(CloseQueuedFor(h));
    PumpMessages();
    EXPECT_FALSE(IsWindow(h));

    // The destructor closes what the object still holds.
    auto owned = std::make_unique<PageHost>();
    HWND held = owned->Create(parent_, "about:blank", 0, 0, 200, 100, 1);
    ASSERT_NE(held, nullptr);
    PumpMessages();
    owned.reset();
    EXPECT_TRUE(CloseQueuedFor(held));
    PumpMessages();
    EXPECT_FALSE(IsWindow(held));
}

TEST_F(PageHostTest, IsOpenAnswersZeroOnceTheParentIsGone) {
    PageHost host;
    HWND h = host.Create(parent_, "about:blank", 0, 0, 200, 100);
    ASSERT_NE(h, nullptr);
    DestroyWindow(parent_);
    PumpMessages();
    EXPECT_EQ(host.IsOpen(), 0);
    EXPECT_EQ(host.GetHandle(), h);
    host.Close();  // posts to a window that is no more: no effect
    EXPECT_EQ(host.GetHandle(), nullptr);
}

TEST_F(PageHostTest, MoveAndShow) {
    PageHost host;
    HWND h = host.Create(parent_, "about:blank", 0, 0, 100, 100, 1);
    ASSERT_NE(h, nullptr);
    host.Move(15, 25, 320, 240);
    EXPECT_TRUE(PlacedAt(h, parent_, 15, 25, 320, 240));
    host.Move();
    EXPECT_TRUE(PlacedAt(h, parent_, 0, 0, 0, 0));

    ShowWindow(h, SW_HIDE);
    host.Show();
    EXPECT_TRUE(IsWindowVisible(h));

    std::unique_ptr<PageHost> copy(host.Copy());
    EXPECT_EQ(copy->GetHandle(), h);
}

std::vector<std::string> failures;
void RecordFailure(const Text& library, const Text& entry) {
    failures.push_back(library + "|" + entry);
}

TEST(HostClassTest, MissingLibraryOrEntryGoesToTheFailureHandler) {
    HostClassFailure old = SetHostClassFailureHandler(RecordFailure);
    struct Case {
        const char* library;
        const char* entry;
        bool found;
    };
    const Case cases[] = {
        {"atl.dll", "AtlAxWinInit", true},
        {"fixer-no-such-library.dll", "AtlAxWinInit", false},
        {"atl.dll", "NoSuchEntryPoint", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.entry);
        failures.clear();
        EXPECT_EQ(RegisterHostClass(c.library, c.entry), c.found);
        if (c.found) {
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(failures, std::vector<std::string>{std::string(c.library) + "|" + c.entry});
        }
    }
    SetHostClassFailureHandler(old);
    WNDCLASSA wc;
    EXPECT_TRUE(GetClassInfoA(nullptr, "AtlAxWin", &wc));
}

}  // namespace
}  // namespace fixer
