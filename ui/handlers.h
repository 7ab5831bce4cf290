// The event handlers of the main window's controls, each bound to one event
// of one control by the layout table (ui/layout.cpp), plus the hooks that
// start-up and shutdown call. All run on the UI thread.
#pragma once

namespace fixer {

// Created event of the main window: runs once, when the window and all its
// controls exist, before the window is shown.
void OnMainWindowCreated();

// Left button pressed on a link.
void OnVideoLinkPressed();    // 超级链接框4, 超级链接框5
void OnSupportLinkPressed();  // 超级链接框2
void OnHomeLinkPressed();     // 超级链接框1

// Clicked: runs after the check box has changed its state.
void OnExtensionFilterClicked();  // 选择框_指定要修复的扩展名
void OnRepairBoxClicked();        // 选择框_修复文件
void OnPauseBoxClicked();         // 选择框_暂停
void OnScanBoxClicked();          // 选择框_扫描
void OnStopClicked();             // 按钮_结束

// Text changed of the off-screen box 编辑框A, whoever set the text.
void OnHiddenBoxChanged();

// Runs once the message loop has ended and before the globals are released:
// a scan worker still running must be stopped and joined here, so that it
// touches nothing that the clean-up frees.
void StopScanAtExit();

}  // namespace fixer
