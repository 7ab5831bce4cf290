#include "ui/drives.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/drop_files.h"
#include "tests/support/exact_names.h"
#include "tests/support/message_pump.h"
#include "tests/support/temp_dir.h"
#include "ui/app.h"
#include "ui/globals.h"
#include "ui/main_window.h"

namespace fixer {
namespace {

using test::IsWine;
using test::MakeDrop;
using test::MakeWideDrop;
using test::PumpMessages;
using test::TempDir;

// Uses a text array of the test's own while the program's is not made.
template <typename Array>
class OwnTextArray {
  public:
    explicit OwnTextArray(Array*& global) : global_(global), saved_(global) {
        if (global_ == nullptr) global_ = &own_;
    }
    ~OwnTextArray() { global_ = saved_; }

  private:
    Array*& global_;
    Array* saved_;
    Array own_;
};

std::vector<std::string> Items(const TextArray& array) {
    std::vector<std::string> items;
    for (int i = 1; i <= array.Count(); ++i) items.push_back(array.Item(i));
    return items;
}

std::vector<std::wstring> Items(const WideTextArray& array) {
    std::vector<std::wstring> items;
    for (int i = 1; i <= array.Count(); ++i) items.push_back(array.Item(i));
    return items;
}

TEST(DriveRootsTest, ListsTheRootsTheSystemReportsInItsOrder) {
    OwnTextArray<TextArray> own(driveRoots);
    driveRoots->Append("stale");
    char buffer[512] = {};
    DWORD n = GetLogicalDriveStringsA(sizeof buffer, buffer);
    std::vector<std::string> expected;
    for (const char* p = buffer; p < buffer + n && *p != '\0'; p += std::strlen(p) + 1) {
        expected.push_back(p);
    }
    ASSERT_FALSE(expected.empty());

    EXPECT_EQ(FillDriveRoots(), static_cast<int>(expected.size()));
    EXPECT_EQ(Items(*driveRoots), expected);
    for (const std::string& root : Items(*driveRoots)) {
        EXPECT_EQ(root.size(), 3u) << root;
        EXPECT_EQ(root.substr(1), ":\\") << root;
    }
    // Filled afresh, not appended to.
    EXPECT_EQ(FillDriveRoots(), static_cast<int>(expected.size()));
}

std::vector<UINT> seenByWindow;
std::vector<int> callbackCounts;
std::vector<int> otherCallbackCounts;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER || message == WM_DROPFILES) seenByWindow.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

void RecordCount(int count) {
    callbackCounts.push_back(count);
}
void RecordOtherCount(int count) {
    otherCallbackCounts.push_back(count);
}

class DropTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FixerDropTestWindow";
        RegisterClassA(&wc);
    }
    void SetUp() override {
        seenByWindow.clear();
        callbackCounts.clear();
        otherCallbackCounts.clear();
        window_ = MakeWindow();
        ASSERT_NE(window_, nullptr);
        InstallDropHandler(window_, RecordCount);
    }
    void TearDown() override {
        DestroyWindow(window_);
        PumpMessages();
    }
    static HWND MakeWindow() {
        return CreateWindowExA(0, "FixerDropTestWindow", "drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
    }
    // Drops the names the way the shell does: a posted WM_DROPFILES. The
    // paths taken, as the code page writes them.
    std::vector<std::string> Drop(HWND window, const std::vector<std::string>& names) {
        std::vector<std::string> items;
        for (const std::wstring& item : DropExact(window, MakeDrop(names))) {
            items.push_back(Narrow(item));
        }
        return items;
    }
    std::vector<std::wstring> DropExact(HWND window, HDROP drop) {
        PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        PumpMessages();
        return Items(*droppedPaths);
    }

    OwnTextArray<WideTextArray> own_{droppedPaths};
    HWND window_ = nullptr;
};

TEST_F(DropTest, BackslashIsAddedOnlyToAPlainFolder) {
    TempDir dir;
    const std::string plain = dir / "plain";
    const std::string hidden = dir / "hidden";
    const std::string system = dir / "system";
    const std::string file = dir / "file.txt";
    // A folder whose last character is a two-byte one with trail byte 0x5C:
    // the last byte already reads as a backslash.
    const std::string trail5c = dir / "x\x81\x5C";
    ASSERT_TRUE(test::MakeDir(plain));
    ASSERT_TRUE(test::MakeDir(hidden));
    ASSERT_TRUE(test::MakeDir(system));
    ASSERT_TRUE(test::MakeDir(trail5c));
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(test::WriteFile(file, "abc"));
    const std::string root = dir.path().substr(0, 3);

    struct Case {
        std::string dropped;
        std::string expected;
    };
    const Case cases[] = {
        {plain, plain + "\\"},
        {plain + "\\", plain + "\\"},
        {root, root},
        {hidden, hidden},
        {system, system},
        {file, file},
        {dir / "missing", dir / "missing"},
        {trail5c, trail5c},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        callbackCounts.clear();
        EXPECT_EQ(Drop(window_, {c.dropped}), std::vector<std::string>{c.expected});
        EXPECT_EQ(callbackCounts, std::vector<int>{1});
    }
    // The window's own procedure never saw a drop.
    for (UINT m : seenByWindow) EXPECT_NE(m, static_cast<UINT>(WM_DROPFILES));
}

// A name cut short would name another folder, or a file of the same start:
// every name arrives whole.
TEST_F(DropTest, SeveralItemsKeepTheirOrderAndLongNamesArriveWhole) {
    TempDir dir;
    ASSERT_TRUE(test::MakeDir(dir / "b"));
    const std::string longName = "C:\\" + std::string(300, 'n');
    const std::vector<std::string> names = {dir / "a.txt", longName, dir / "b", "D:\\"};
    const std::vector<std::string> expected = {dir / "a.txt", longName, dir / "b\\", "D:\\"};
    EXPECT_EQ(Drop(window_, names), expected);
    EXPECT_EQ(callbackCounts, std::vector<int>{4});

    // Each drop replaces the whole list.
    EXPECT_EQ(Drop(window_, {"E:\\"}), std::vector<std::string>{"E:\\"});
    EXPECT_EQ(callbackCounts, (std::vector<int>{4, 1}));
}

// Names the code page cannot hold arrive exactly as the shell gives them,
// from a Unicode drop and from one of a folder beyond 259 characters.
TEST_F(DropTest, NamesBeyondTheCodePageArriveExactly) {
    TempDir dir;
    const std::wstring root = test::W(dir.path()) + L"\\";
    std::vector<test::ExactName> cases(std::begin(test::kNamesBeyondTheCodePage),
                                       std::end(test::kNamesBeyondTheCodePage));
    cases.push_back({std::wstring(150, L'n'), "a long name"});
    cases.push_back({std::wstring(150, L'n') + L"\\" + std::wstring(140, L'n') + L"\U0001F600",
                     "a path longer than 259 characters"});
    for (const test::ExactName& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::MakeDir(root + c.leaf));
        EXPECT_EQ(DropExact(window_, MakeWideDrop({root + c.leaf})),
                  std::vector<std::wstring>{root + c.leaf + L"\\"});
    }
    // A Unicode drop of several keeps them all, in order.
    const std::vector<std::wstring> several = {root + L"\U0001F600", root + L"missing\uD55C"};
    EXPECT_EQ(DropExact(window_, MakeWideDrop(several)),
              (std::vector<std::wstring>{root + L"\U0001F600\\", root + L"missing\uD55C"}));
}

TEST_F(DropTest, OtherMessagesReachTheWindowsOwnProcedure) {
    EXPECT_TRUE(GetWindowLongA(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // A drop from Explorer reaches the window run as administrator too: the
    // messages it takes are let in from programs running with less.
    if (IsWine()) {
        std::printf("skipped: Wine keeps no message filter of a window\n");
    } else {
        for (UINT message : {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, UINT{0x0049}}) {
            CHANGEFILTERSTRUCT status{sizeof status, 0};
            ASSERT_TRUE(ChangeWindowMessageFilterEx(window_, message, MSGFLT_ALLOW, &status));
            EXPECT_EQ(status.ExtStatus, static_cast<DWORD>(MSGFLTINFO_ALREADYALLOWED_FORWND))
                << message;
        }
    }
    // A second install on the same window only swaps the callback; it must
    // not chain the handler to itself.
    InstallDropHandler(window_, RecordOtherCount);
    HWND second = MakeWindow();
    ASSERT_NE(second, nullptr);
    InstallDropHandler(second, RecordOtherCount);

    SendMessageA(window_, WM_USER + 7, 0, 0);
    SendMessageA(second, WM_USER + 8, 0, 0);
    EXPECT_EQ(seenByWindow, (std::vector<UINT>{WM_USER + 7, WM_USER + 8}));
    Drop(window_, {"F:\\"});
    EXPECT_TRUE(callbackCounts.empty());
    EXPECT_EQ(otherCallbackCounts, std::vector<int>{1});

    // The first window keeps working after the second is gone.
    DestroyWindow(second);
    PumpMessages();
    seenByWindow.clear();
    SendMessageA(window_, WM_USER + 9, 0, 0);
    EXPECT_EQ(seenByWindow, std::vector<UINT>{WM_USER + 9});
}

std::string WindowText(HWND window) {
    char text[300] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// On the real main window: one dropped folder becomes the directory text,
// a drop of several leaves it alone.
TEST(MainWindowDropTest, ASingleDroppedFolderBecomesTheDirectory) {
    TempDir dir;
    ASSERT_TRUE(test::MakeDir(dir / "数据"));
    ASSERT_TRUE(StartApplication());
    HWND window = MainWindowHandle();
    HWND directory = MainControl("组合框2");
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({dir / "数据"})), 0);
    PumpMessages();
    EXPECT_EQ(WindowText(directory), dir / "数据\\");

    PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\", "D:\\"})), 0);
    PumpMessages();
    EXPECT_EQ(WindowText(directory), dir / "数据\\");
    ASSERT_NE(droppedPaths, nullptr);
    EXPECT_EQ(droppedPaths->Count(), 2);

    DestroyWindow(window);
    PumpMessages();
    ShutdownApplication();
}

}  // namespace
}  // namespace fixer
