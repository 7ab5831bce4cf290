// What a person can do with the rows of a scan: the result list's context
// menu (right click, Shift+F10, the menu key) with copy, export, open the
// folder of a row, and undo of this scan or of an earlier one, plus their
// keys (Ctrl+C, Ctrl+A, Enter and double-click on a row). UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "scan/summary.h"
#include "scan/text.h"

namespace fixer {

// The menu's commands, in the menu's order.
enum class ResultCommand : UINT {
    kCopy = 0x7101,
    kExport,
    kOpenFolder,
    kUndoThisScan,
    kUndoEarlierScan,
};

// Gives the list its menu and keys. Call once the list exists.
void AttachResultMenu(HWND list);
// For the program's message loop, before the main window's own keys: Enter
// on the list opens the folder of the focused row. True when handled.
bool PreTranslateResultListKey(const MSG& msg);

// A scan starts: its rows, folder and journal are the ones the menu acts on
// from now on. journal may be empty (no journal could be had).
void NoteScanStarted(const WText& journal);
// The scan shown has ended, walked to its end or stopped: its summary shows
// for a few seconds beside the status line.
void NoteScanEnded(bool walkedToEnd);
// The running undo's thread, for a scan to wait for before its walk (the two
// must not work on one tree at once); null when no undo runs.
HANDLE DuplicateUndoThread();

// Whether a command can be chosen now, as the menu shows it.
bool ResultCommandEnabled(ResultCommand command);
// Carries a command out as the menu does (asking first where the menu asks).
void RunResultCommand(ResultCommand command);

// The pieces of the commands, for the commands and for tests.
// The rows (all, or only the selected ones) as "INDEX\tSTATUS\tPATH\r\n" lines.
Text ResultRowsText(bool selectedOnly);
// The same in UTF-16, paths exactly as the rows hold them: what copy and
// export give.
WText ResultRowsTextExact(bool selectedOnly);
// Puts text (ANSI, or UTF-16) on the clipboard as Unicode text; false on
// failure.
bool PutTextOnClipboard(HWND owner, const Text& text);
bool PutTextOnClipboard(HWND owner, const WText& text);
// Writes every row to file: UTF-8 with a byte-order mark, tab-separated,
// the scan's folder, time and summary on top, into the file the name means
// to Windows. False when it cannot be written; a file it was to replace is
// then left as it was.
bool ExportResults(const std::wstring& file);
// The path a row's "open the folder" selects in Explorer; empty for a row
// that names nothing on disk.
Text ResultRowTarget(int row);
// The same exactly, as the row holds it: what "open the folder" selects.
WText ResultRowTargetExact(int row);
// What "open the folder" does with a path; Explorer with the item selected
// unless a test puts something else in its place.
void SetOpenFolderAction(std::function<void(const WText&)> action);
// The summary of the rows now in the list.
ScanSummary SummaryOfListedRows();
// Takes the journal back on a worker; its rows replace the list's. False
// when an undo is running already or the thread cannot start.
bool StartUndo(const WText& journal);
// An undo is still running.
bool UndoRunning();
// Waits for a running undo to end (at exit: nothing may be cut off half
// way); answers sent messages meanwhile.
void WaitForUndo();

}  // namespace fixer
