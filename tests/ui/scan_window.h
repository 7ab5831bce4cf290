// Drives the real main window of the program, started in this process, the
// way a user does: real clicks on the controls, messages pumped in between,
// controls read back. Shared by the scan-control tests.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "results/result_list.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "ui/app.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "ui/scan_controls.h"

namespace fixer::test {

inline constexpr const char* kScanBox = "选择框_扫描";
inline constexpr const char* kPauseBox = "选择框_暂停";
inline constexpr const char* kStopButton = "按钮_结束";
inline constexpr const char* kStatusLabel = "标签_状态";
inline constexpr const char* kRepairBox = "选择框_修复文件";
inline constexpr const char* kFilterBox = "选择框_指定要修复的扩展名";
inline constexpr const char* kDirectoryBox = "组合框2";

using ListRow = std::pair<std::string, std::string>;  // status, path

// Handles what is waiting for the UI thread (rows and reads that the worker
// sends included), once.
inline void PumpOnce() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        if (PreTranslateMainWindowMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until done() holds or the time is up; checks after every message, so
// a worker that needs the UI thread for each row is at most one row ahead.
inline bool StepUntil(const std::function<bool()>& done, DWORD limitMs = 30000) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start > limitMs) return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            if (PreTranslateMainWindowMessage(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        }
    }
}

inline void PumpFor(DWORD ms) {
    StepUntil([] { return false; }, ms);
}

// The program started in this process for one test, and shut down after it
// the way the program shuts down.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartApplication());
        ASSERT_NE(MainWindowHandle(), nullptr);
        PumpOnce();
    }
    void TearDown() override {
        if (HWND window = MainWindowHandle()) DestroyWindow(window);
        PumpOnce();
        ShutdownApplication();
        PumpOnce();
    }

    static HWND Control(const char* name) { return MainControl(name); }
    static void Click(const char* name) { SendMessageA(Control(name), BM_CLICK, 0, 0); }
    static bool Ticked(const char* name) {
        return SendMessageA(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static std::string TextOf(const char* name) {
        char buffer[1024] = {};
        GetWindowTextA(Control(name), buffer, sizeof buffer);
        return buffer;
    }
    static std::string Status() { return TextOf(kStatusLabel); }
    static int RowCount() { return resultList ? resultList->GetItemCount() : 0; }
    static std::vector<ListRow> Rows() {
        std::vector<ListRow> rows;
        for (int i = 0; i < RowCount(); ++i) {
            rows.emplace_back(resultList->GetItemText(i, 1), resultList->GetItemText(i, 2));
        }
        return rows;
    }
    static int RowsWith(const std::string& status) {
        int n = 0;
        for (const auto& row : Rows()) n += row.first == status ? 1 : 0;
        return n;
    }
    static void SetDirectoryText(const std::string& path) {
        SetWindowTextA(Control(kDirectoryBox), path.c_str());
    }
    // Every worker of every scan has ended.
    static bool WorkersEnded() { return LiveScanWorkers() == 0; }
};

}  // namespace fixer::test
