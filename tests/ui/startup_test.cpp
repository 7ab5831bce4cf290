// Start-up and shutdown: the steps after the main window is made, the
// message loop that runs until the program's last top-level window is gone,
// the release of the globals, and the real fixer.exe started as a process.
#include <windows.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/message_pump.h"
#include "tests/ui/main_pump.h"
#include "ui/app.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "ui/text_array.h"
#include "web/page_host.h"
#include "win/top_windows.h"

namespace fixer {

namespace {

std::vector<std::string> SystemDriveRoots() {
    std::vector<std::string> roots;
    char buffer[1024] = {};
    DWORD n = GetLogicalDriveStringsA(sizeof buffer, buffer);
    for (const char* p = buffer; p < buffer + n && *p; p += lstrlenA(p) + 1) roots.push_back(p);
    return roots;
}

std::string ComboItem(HWND combo, int index) {
    char item[MAX_PATH] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
    return item;
}

std::string TextOf(HWND hwnd) {
    char buffer[MAX_PATH] = {};
    SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

TEST(StartUp, PreparesTheWindowAndTheGlobals) {
    ASSERT_TRUE(StartApplication());
    HWND window = MainWindowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(TopWindowCount(), 1);

    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.top, 5);

    // The directory box holds exactly the system's drive roots, in its order,
    // none of the layout's own items, and shows the first.
    const std::vector<std::string> roots = SystemDriveRoots();
    ASSERT_FALSE(roots.empty());
    HWND directories = MainControl("组合框2");
    ASSERT_EQ(SendMessageA(directories, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(ComboItem(directories, static_cast<int>(i)), roots[i]);
    }
    EXPECT_EQ(SendMessageA(directories, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(directories), roots[0]);
    EXPECT_EQ(TextOf(MainControl("组合框1")), "*.*");

    ASSERT_NE(pageHost, nullptr);
    ASSERT_NE(resultList, nullptr);
    ASSERT_NE(driveRoots, nullptr);
    ASSERT_NE(droppedPaths, nullptr);
    EXPECT_EQ(driveRoots->Count(), static_cast<int>(roots.size()));
    EXPECT_EQ(droppedPaths->Count(), 0);

    // The result list lives inside the shape box.
    HWND list = FindWindowExA(MainControl("外形框B"), nullptr, "SysListView32", nullptr);
    EXPECT_NE(list, nullptr);

    // Drops are taken by the window.
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    DestroyWindow(window);
    EXPECT_TRUE(PumpMainMessages(20));
    ShutdownApplication();
    EXPECT_EQ(pageHost, nullptr);
    EXPECT_EQ(resultList, nullptr);
    EXPECT_EQ(driveRoots, nullptr);
    EXPECT_EQ(droppedPaths, nullptr);
    EXPECT_EQ(MainWindowHandle(), nullptr);
    EXPECT_EQ(MainControl("组合框2"), nullptr);

    // The clean-up runs once: a second call finds nothing to do, and globals
    // made since are left alone.
    driveRoots = new TextArray();
    ShutdownApplication();
    EXPECT_NE(driveRoots, nullptr);
    delete driveRoots;
    driveRoots = nullptr;
}

TEST(StartUp, AnEmptyDriveFailsItsCallInsteadOfWaitingOnAMessageBox) {
    // A bit the process had is kept beside the one the program adds.
    const UINT before = GetErrorMode();
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    ASSERT_TRUE(StartApplication());
    const UINT mode = GetErrorMode();
    EXPECT_TRUE(mode & SEM_FAILCRITICALERRORS);
    EXPECT_TRUE(mode & SEM_NOGPFAULTERRORBOX);
    DestroyWindow(MainWindowHandle());
    PumpMainMessages(20);
    ShutdownApplication();
    SetErrorMode(before);
}

// Whether the process token has the debug privilege switched on.
bool DebugPrivilegeOn() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    PRIVILEGE_SET wanted = {};
    wanted.PrivilegeCount = 1;
    wanted.Control = PRIVILEGE_SET_ALL_NECESSARY;
    BOOL on = FALSE;
    if (LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &wanted.Privilege[0].Luid)) {
        PrivilegeCheck(token, &wanted, &on);
    }
    CloseHandle(token);
    return on != FALSE;
}

TEST(StartUp, LeavesTheDebugPrivilegeAsItWasAndOleAsItFoundIt) {
    // The page host's class is registered once per process, by a library
    // that may keep OLE for itself: let that happen on this thread, so the
    // run below meets only the program's own start and shutdown.
    { PageHost registered; }
    const bool debugBefore = DebugPrivilegeOn();
    bool started = false;
    bool debugAfter = false;
    HRESULT oleAfter = E_FAIL;
    std::thread run([&] {
        started = StartApplication();
        if (!started) return;
        // Nothing in the program opens another process: an elevated run
        // must not hand that right to all that runs in it.
        debugAfter = DebugPrivilegeOn();
        DestroyWindow(MainWindowHandle());
        PumpMainMessages(20);
        ShutdownApplication();
        // OLE was released: initialising it again is this thread's first.
        oleAfter = OleInitialize(nullptr);
        if (SUCCEEDED(oleAfter)) OleUninitialize();
    });
    run.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(debugAfter, debugBefore);
    EXPECT_EQ(oleAfter, S_OK);
}

// ------------------------------------------------------ the message loop

// A stand-in for a window that is not owned by the main window (the page
// window): a top-level window of its own that keeps the program running.
LRESULT CALLBACK OtherWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) UnregisterTopWindow(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND g_other = nullptr;
int g_step = 0;
bool g_mainGoneWhileOtherOpen = false;

// Steps of the scripted run, one per timer tick; the last one is a watchdog
// that ends a loop that would otherwise never end.
void CALLBACK Script(HWND, UINT, UINT_PTR, DWORD) {
    switch (g_step++) {
        case 0:
            PostMessageA(MainWindowHandle(), WM_CLOSE, 0, 0);
            break;
        case 1:
            g_mainGoneWhileOtherOpen = MainWindowHandle() == nullptr && IsWindow(g_other);
            if (g_other) PostMessageA(g_other, WM_CLOSE, 0, 0);
            break;
        case 40:
            PostQuitMessage(99);
            break;
    }
}

int RunScriptedLoop() {
    g_step = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, Script);
    const int code = RunMessageLoop();
    KillTimer(nullptr, timer);
    return code;
}

TEST(StartUp, LoopEndsWithTheLastWindowOnly) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OtherWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FixerStartupOtherWindow";
    RegisterClassA(&wc);

    // The main window alone: closing it ends the loop with 0.
    ASSERT_TRUE(StartApplication());
    g_other = nullptr;
    EXPECT_EQ(RunScriptedLoop(), 0);
    EXPECT_EQ(MainWindowHandle(), nullptr);
    ShutdownApplication();

    // With an unowned window open, the loop outlives the main window and
    // ends when that window closes too.
    ASSERT_TRUE(StartApplication());
    g_other = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ASSERT_NE(g_other, nullptr);
    RegisterTopWindow(g_other);
    g_mainGoneWhileOtherOpen = false;
    EXPECT_EQ(RunScriptedLoop(), 0);
    EXPECT_TRUE(g_mainGoneWhileOtherOpen);
    EXPECT_FALSE(IsWindow(g_other));
    EXPECT_EQ(TopWindowCount(), 0);
    ShutdownApplication();
    g_other = nullptr;
}

TEST(StartUp, UnregisteringAStrangerDoesNotEndTheLoop) {
    ASSERT_TRUE(StartApplication());
    UnregisterTopWindow(reinterpret_cast<HWND>(0x1234));
    EXPECT_FALSE(PumpMainMessages(20));
    EXPECT_EQ(TopWindowCount(), 1);
    DestroyWindow(MainWindowHandle());
    EXPECT_TRUE(PumpMainMessages(20));
    ShutdownApplication();
}

// ------------------------------------------------------ the real program

TEST(StartUp, TheProgramStartsAndEndsWithCodeZero) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe = path;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "fixer.exe";
    if (GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "fixer.exe is not built beside the tests";
    }
    // Started from elsewhere: the program moves to its own folder itself.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               temp, &si, &pi));

    HWND found = nullptr;
    for (int i = 0; i < 300 && !found; ++i) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        found = test::TopWindowOf(pi.dwProcessId, kMainWindowClass, true);
    }
    if (!found) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        FAIL() << "the main window did not appear";
    }
    RECT r;
    GetWindowRect(found, &r);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(GetWindowTextLengthA(found), 0);
    // The directory box of the other process: as many items as drive roots,
    // the first one shown.
    const std::vector<std::string> roots = SystemDriveRoots();
    HWND tab = FindWindowExA(found, nullptr, "SysTabControl32", nullptr);
    ASSERT_NE(tab, nullptr);
    std::vector<HWND> combos;
    for (HWND h = FindWindowExA(tab, nullptr, "ComboBox", nullptr); h;
         h = FindWindowExA(tab, h, "ComboBox", nullptr)) {
        combos.push_back(h);
    }
    ASSERT_EQ(combos.size(), 2u);
    // In z-order 组合框1 comes first, then 组合框2.
    EXPECT_EQ(TextOf(combos[0]), "*.*");
    EXPECT_EQ(SendMessageA(combos[1], CB_GETCOUNT, 0, 0), static_cast<LRESULT>(roots.size()));
    EXPECT_EQ(TextOf(combos[1]), roots.at(0));

    PostMessageA(found, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
    DWORD code = 12345;
    if (ended) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(ended) << "the program did not end after its window closed";
    EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace fixer
