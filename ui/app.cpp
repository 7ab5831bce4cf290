// The program's start-up, message loop and shutdown, and what the main window
// does once it exists: its place, the drive roots, drops and the result list.
#include "ui/app.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "results/result_list.h"
#include "scan/files.h"
#include "ui/drive_watch.h"
#include "ui/drives.h"
#include "ui/globals.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/result_menu.h"
#include "ui/result_rows.h"
#include "win/controls.h"
#include "win/ui_thread.h"

namespace fixer {

namespace {

// True from a successful start until its clean-up has run.
bool started = false;
bool oleReady = false;

void PrepareProcess() {
    FailDiskErrorsQuietly();
    if (!oleReady) oleReady = SUCCEEDED(OleInitialize(nullptr));
    SetCurrentDirectoryW(RunDirectory().c_str());
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    RegisterControlKinds();
    InitUiThread();
}

}  // namespace

void OnMainWindowCreated() {
    HWND window = MainWindowHandle();
    RECT place = {};
    if (GetWindowRect(window, &place)) {
        SetWindowPos(window, nullptr, place.left, 5, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }

    HWND directories = MainControl(MainControlId::DirectoryBox);
    ListDriveRoots(directories);
    SendMessageA(MainControl(MainControlId::MaskBox), CB_SETCURSEL, 0, 0);
    SendMessageA(directories, CB_SETCURSEL, 0, 0);

    InstallDropHandler(window, OnPathsDropped);
    CreateResultList();
    AttachResultMenu(resultList ? resultList->GetHandle() : nullptr);
}

bool StartApplication() {
    if (started) return true;
    PrepareProcess();
    InitGlobals();
    HWND window = CreateMainWindow();
    if (!window) {
        MessageBoxA(nullptr, "载入启动窗口失败", "", MB_OK | MB_ICONERROR);
        return false;
    }
    started = true;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

int RunMessageLoop() {
    MSG msg;
    for (;;) {
        // Taken and dispatched as Unicode: a character typed or composed
        // into the directory box that the code page cannot hold would
        // otherwise arrive as "?". ANSI windows get it converted.
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 0;
        if (PreTranslateMainWindowMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void ShutdownApplication() {
    if (!started) return;
    started = false;
    // The worker must be gone before anything it could touch is released.
    StopScanAtExit();
    WaitForUndo();
    ReleaseGlobals();
    ReleaseUiThread();
    if (oleReady) OleUninitialize();
    oleReady = false;
}

}  // namespace fixer
