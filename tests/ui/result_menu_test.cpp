// What a person does with the rows of a scan in the real main window: the
// keys of the list (Ctrl+A, Ctrl+C, Enter, double-click), the export read
// back, undo from the window over a real damaged tree with the question and
// the picker answered as a person answers them, the summary at the end, and
// a drive that arrives while the window is open.
#include "ui/result_menu.h"

#include <windows.h>
#include <dbt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/scan_host.h"
#include "scan/text.h"
#include "scan/undo.h"
#include "tests/support/damaged_tree.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"
#include "tests/ui/scan_window.h"
#include "ui/scan_summary_balloon.h"

namespace fixer::test {
namespace {

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// A key going down on the list with Ctrl held, as the keyboard gives it.
void CtrlKey(HWND list, WPARAM key) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(list, WM_KEYDOWN, key, 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// Answers the next dialog box the UI thread shows (a question, the picker)
// with its OK button, as a person pressing Enter would, once check has seen
// it. Runs beside the UI thread, which sits in the dialog's own loop.
class DialogAnswerer {
  public:
    explicit DialogAnswerer(std::function<void(HWND)> check = nullptr)
        : ui_(GetCurrentThreadId()), thread_([this, check] {
              for (int i = 0; i < 3000 && !done_; ++i) {
                  HWND dialog = nullptr;
                  EnumThreadWindows(ui_, FindDialog, reinterpret_cast<LPARAM>(&dialog));
                  if (dialog) {
                      if (check) check(dialog);
                      seen_ = true;
                      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  Sleep(10);
              }
          }) {}
    ~DialogAnswerer() {
        done_ = true;
        thread_.join();
    }
    bool Seen() const { return seen_; }

  private:
    static BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
        char name[16] = {};
        GetClassNameA(hwnd, name, sizeof name);
        if (std::string(name) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    DWORD ui_;
    std::atomic<bool> done_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

class ResultMenuTest : public MainWindowTest {
  protected:
    static HWND List() { return resultList->GetHandle(); }

    // A repairing scan of the folder, to its end.
    void RepairScan(const std::string& folder) {
        if (!Ticked(kRepairBox)) Click(kRepairBox);
        SetDirectoryText(folder);
        Click(kScanBox);
        ASSERT_TRUE(StepUntil([] { return WorkersEnded() && Status() == "扫描完成"; }));
        PumpOnce();
    }
    // Enough damaged files in the folder that an undo of their repair is
    // still at work when the test goes on.
    static void LayOutManyDamaged(const std::string& folder) {
        ASSERT_TRUE(MakeDir(folder));
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(WriteFile(folder + "\\f" + std::to_string(i) + " .pdf", DamagedPdf()));
    }
    // Starts the undo of the scan shown, answering its question, and leaves
    // it running.
    static void StartUndoOfShownScan() {
        {
            DialogAnswerer answer;
            RunResultCommand(ResultCommand::kUndoThisScan);
            EXPECT_TRUE(answer.Seen());
        }
        ASSERT_TRUE(UndoRunning());
    }
    // Undoes through the menu's command, answering its dialog, to its end.
    void UndoThrough(ResultCommand command, std::function<void(HWND)> check = nullptr) {
        ASSERT_TRUE(ResultCommandEnabled(command));
        {
            DialogAnswerer answer(std::move(check));
            RunResultCommand(command);
            EXPECT_TRUE(answer.Seen());
        }
        ASSERT_TRUE(StepUntil([] { return !UndoRunning(); }));
        PumpFor(100);
    }
    static std::string RowsAsText(int only = -1) {
        std::string text;
        for (int i = 0; i < RowCount(); ++i) {
            if (only >= 0 && i != only) continue;
            text += std::to_string(i) + "\t" + Rows()[static_cast<size_t>(i)].first + "\t" +
                    Rows()[static_cast<size_t>(i)].second + "\r\n";
        }
        return text;
    }
};

TEST_F(ResultMenuTest, NothingToActOnBeforeAScan) {
    for (ResultCommand command : {ResultCommand::kCopy, ResultCommand::kExport,
                                  ResultCommand::kOpenFolder, ResultCommand::kUndoThisScan}) {
        EXPECT_FALSE(ResultCommandEnabled(command)) << static_cast<int>(command);
    }
    EXPECT_TRUE(ResultCommandEnabled(ResultCommand::kUndoEarlierScan));
}

TEST_F(ResultMenuTest, KeysOfTheListCopyOpenAndSelect) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    ASSERT_GT(RowCount(), 3);

    // Ctrl+C with nothing selected leaves the clipboard alone.
    ASSERT_TRUE(PutTextOnClipboard(MainWindowHandle(), "before"));
    CtrlKey(List(), 'C');
    EXPECT_EQ(ClipboardText(), L"before");

    CtrlKey(List(), 'A');
    EXPECT_EQ(SendMessageA(List(), LVM_GETSELECTEDCOUNT, 0, 0), RowCount());
    CtrlKey(List(), 'C');
    EXPECT_EQ(ClipboardText(), Widen(RowsAsText()));

    // A click on a row selects it alone; double-click and Enter open its folder.
    std::vector<Text> opened;
    SetOpenFolderAction([&](const WText& path) { opened.push_back(Narrow(path)); });
    RECT row{};
    row.left = LVIR_LABEL;
    SendMessageA(List(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    const LPARAM at = MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2);
    SendMessageA(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(List(), WM_LBUTTONUP, 0, at);
    SendMessageA(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(List(), WM_LBUTTONUP, 0, at);
    MSG enter{List(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_TRUE(PreTranslateMainWindowMessage(enter));
    SetOpenFolderAction(nullptr);
    Text expected = Rows()[1].second;
    if (PathLeaf(Widen(expected)).empty()) expected.pop_back();
    EXPECT_EQ(opened, (std::vector<Text>{expected, expected}));
    CtrlKey(List(), 'C');
    EXPECT_EQ(ClipboardText(), Widen(RowsAsText(1)));

    // The first row is the start folder: opened as the folder itself.
    EXPECT_EQ(ResultRowTarget(0), dir.path());
    // A repaired name's row shows the name alone: its file is opened where
    // it lies now.
    int renames = 0;
    for (int i = 0; i < RowCount(); ++i) {
        if (Rows()[static_cast<size_t>(i)].first != kStatusNameRepaired) continue;
        ++renames;
        const Text target = ResultRowTarget(i);
        EXPECT_TRUE(Exists(target)) << target;
        EXPECT_EQ(Narrow(PathLeaf(Widen(target))), Rows()[static_cast<size_t>(i)].second);
        // The damaged file's row just before names it as it was found, under
        // a name now gone: it too is opened where the file lies now.
        EXPECT_EQ(ResultRowTarget(i - 1), target) << Rows()[static_cast<size_t>(i - 1)].second;
    }
    EXPECT_GT(renames, 0);
    EXPECT_EQ(ResultRowTarget(RowCount()), "");
}

// Another program reading the clipboard (a clipboard manager, a remote
// desktop) holds it open for a moment: a copy made then still arrives.
TEST_F(ResultMenuTest, ACopyWhileAnotherProgramHoldsTheClipboardStillArrives) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    ASSERT_TRUE(PutTextOnClipboard(MainWindowHandle(), "before"));
    CtrlKey(List(), 'A');
    std::atomic<int> reading{0};  // 1 open, -1 could not open
    std::thread reader([&] {
        if (!OpenClipboard(nullptr)) {
            reading = -1;
            return;
        }
        reading = 1;
        Sleep(100);
        CloseClipboard();
    });
    while (reading == 0) Sleep(1);
    CtrlKey(List(), 'C');
    reader.join();
    ASSERT_EQ(reading, 1);
    EXPECT_EQ(ClipboardText(), Widen(RowsAsText()));
}

TEST_F(ResultMenuTest, OpeningAFolderNeverRunsAnExplorerLyingInTheCurrentFolder) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    ASSERT_GT(RowCount(), 1);
    // The row's file gone, the shell cannot name it, and Explorer is started
    // on its path instead.
    RemoveTree(dir.path());

    // The program's current folder is its own, where a download may lie.
    // (Wine looks in the system's folders first: here only Windows would run
    // a bare "explorer.exe" from this folder.)
    TempDir planted;
    const std::wstring program = RunDirectory() + L"\\fixer-planted.exe";
    ASSERT_TRUE(CopyFileW(program.c_str(), W(planted / "explorer.exe").c_str(), TRUE))
        << "the planted program was not built beside the tests";
    wchar_t was[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, was), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(W(planted.path()).c_str()));

    ListView_SetItemState(List(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    MSG enter{List(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_TRUE(PreTranslateMainWindowMessage(enter));
    for (int waited = 0; waited < 3000 && !Exists(planted / "explorer.exe.ran"); waited += 100)
        Sleep(100);
    SetCurrentDirectoryW(was);
    EXPECT_FALSE(Exists(planted / "explorer.exe.ran"));
}

TEST_F(ResultMenuTest, TheExportHoldsEveryRowAsUtf8TextWithTabs) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    const std::string file = dir / "导出.txt";
    ASSERT_TRUE(ExportResults(Widen(file)));

    const std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + 3, static_cast<int>(bytes.size() - 3),
        wide.data(), static_cast<int>(wide.size()))));
    ASSERT_FALSE(wide.empty()) << "not UTF-8";
    const std::wstring header = Widen("扫描目录\t" + dir.path() + "\r\n扫描时间\t");
    EXPECT_EQ(wide.substr(0, header.size()), header);
    const std::wstring summary = Widen("摘要\t" + SummaryText(SummaryOfListedRows()) + "\r\n");
    EXPECT_NE(wide.find(summary), std::wstring::npos);
    const std::wstring table = Widen("\r\n序号\t状态\t文件\r\n" + RowsAsText());
    ASSERT_GE(wide.size(), table.size());
    EXPECT_EQ(wide.substr(wide.size() - table.size()), table);

    // A file that cannot be written is said to have failed, and is not left.
    EXPECT_FALSE(ExportResults(Widen(dir / "no such folder\\x.txt")));

    // A path past MAX_PATH is written. A name typed with a space or a dot at
    // its end means what it means to Windows: the name without them.
    std::wstring deep = L"\\\\?\\" + Widen(dir.path());
    for (int i = 0; i < 3; ++i) {
        deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    const std::wstring longFile = deep.substr(4) + L"\\export.txt ";
    ASSERT_GT(longFile.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(ExportResults(longFile));
    EXPECT_EQ(GetFileAttributesW((deep + L"\\export.txt ").c_str()), INVALID_FILE_ATTRIBUTES);
    HANDLE written = CreateFileW((deep + L"\\export.txt").c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(written, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    GetFileSizeEx(written, &size);
    CloseHandle(written);
    EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(bytes.size()));
}

TEST_F(ResultMenuTest, AnExportTakesAFilesPlaceWholeOrLeavesItAsItWas) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    TempDir out;
    const std::string file = out / "results.txt";
    ASSERT_TRUE(WriteFile(file, "an older export"));
    ASSERT_TRUE(ExportResults(Widen(file)));
    const std::string exported = ReadFile(file);
    ASSERT_EQ(exported.substr(0, 3), "\xEF\xBB\xBF");

    // Another program holds the file, sharing reading and writing but not
    // its deletion: the export cannot take its place, and the file is left
    // whole, with nothing beside it.
    HANDLE held =
        CreateFileW(Widen(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ExportResults(Widen(file)));
    CloseHandle(held);
    EXPECT_EQ(ReadFile(file), exported);

    // Typed with a dot and a space at its end, the name is what Windows makes
    // of it, not one that Explorer could neither open nor delete.
    ASSERT_TRUE(ExportResults(Widen(out / "copy. ")));
    std::vector<std::string> names;
    for (const std::string& entry : SnapshotTree(out.path()))
        names.push_back(entry.substr(0, entry.find('|')));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy", "results.txt"}));
}

TEST_F(ResultMenuTest, TheSummaryShowsAtTheEndAndTheStatusLineKeepsItsText) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    EXPECT_EQ(Status(), "扫描完成");
    ASSERT_TRUE(StepUntil([] { return SummaryBalloonWindow() != nullptr; }));
    EXPECT_TRUE(IsWindowVisible(SummaryBalloonWindow()));
    const ScanSummary summary = SummaryOfListedRows();
    EXPECT_GT(summary.foldersReset, 0);
    EXPECT_GT(summary.filesRestored, 0);
    EXPECT_GT(summary.namesRepaired, 0);
    const Text text = SummaryBalloonText();
    EXPECT_NE(text.find(SummaryText(summary)), Text::npos) << text;
    EXPECT_NE(text.find("撤销本次扫描的修改"), Text::npos) << text;
    EXPECT_EQ(text.find("撤销日志无法写入"), Text::npos) << text;
    // A new scan takes the old summary away.
    Click(kScanBox);
    EXPECT_EQ(SummaryBalloonWindow(), nullptr);
    ASSERT_TRUE(StepUntil(WorkersEnded));
}

// With no journal to write, no change is made, every row says so, and the
// summary says why once, naming the journal.
TEST_F(ResultMenuTest, TheSummarySaysWhenTheJournalCouldNotBeWritten) {
    // For this test a file takes the place of the journals folder.
    struct JournalsFolderTaken {
        WText folder = WithoutSeparator(PathDirectory(DefaultJournalPath()));
        WText aside = folder + L".aside";
        bool taken = false;
        JournalsFolderTaken() {
            if (folder.empty() || !MoveFileW(folder.c_str(), aside.c_str())) return;
            HANDLE h = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            taken = h != INVALID_HANDLE_VALUE;
            if (taken) CloseHandle(h);
        }
        ~JournalsFolderTaken() {
            DeleteFileW(folder.c_str());
            MoveFileW(aside.c_str(), folder.c_str());
        }
    } journals;
    ASSERT_TRUE(journals.taken);

    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    const std::vector<std::string> before = SnapshotTree(dir.path());
    RepairScan(dir.path());
    EXPECT_EQ(SnapshotTree(dir.path()), before);
    const ScanSummary summary = SummaryOfListedRows();
    EXPECT_GT(summary.notJournaled, 0);
    EXPECT_EQ(summary.Changes(), 0);
    ASSERT_TRUE(StepUntil([] { return SummaryBalloonWindow() != nullptr; }));
    const Text text = SummaryBalloonText();
    EXPECT_NE(text.find("撤销日志无法写入，“未记录,未修改”的均未修改: " + Narrow(journals.folder)),
              Text::npos)
        << text;
    EXPECT_EQ(text.find("撤销本次扫描的修改"), Text::npos) << text;
    ASSERT_TRUE(StepUntil(WorkersEnded));
}

// Undo of this scan (a question first) and of an earlier one (picked from
// the journals, newest first) each give the damaged tree back whole.
TEST_F(ResultMenuTest, UndoFromTheWindowGivesTheTreeBackWhole) {
    for (ResultCommand command : {ResultCommand::kUndoThisScan, ResultCommand::kUndoEarlierScan}) {
        SCOPED_TRACE(static_cast<int>(command));
        TempDir dir;
        ASSERT_TRUE(LayOutDamagedTree(dir.path()));
        const std::vector<std::string> before = SnapshotTree(dir.path());
        RepairScan(dir.path());
        ASSERT_NE(SnapshotTree(dir.path()), before);

        std::string firstChoice;
        UndoThrough(command, [&](HWND dialog) {
            wchar_t item[MAX_PATH] = {};
            if (HWND list = GetDlgItem(dialog, 100))
                SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
            firstChoice = ToUtf8(item);
        });
        EXPECT_EQ(SnapshotTree(dir.path()), before);
        // One row per record, the console's statuses, the record's line
        // number, newest first down to the first record (a line that notes
        // a head's last-write time is no record, and has no row).
        ASSERT_GT(RowCount(), 0);
        int undone = 0;
        int previous = RowCount() * 2 + 1;
        for (int i = 0; i < RowCount(); ++i) {
            const Text status = resultList->GetItemText(i, 1);
            EXPECT_TRUE(status == kUndoDone || status == kUndoNothing) << status;
            undone += status == kUndoDone ? 1 : 0;
            const int index = std::atoi(resultList->GetItemText(i, 0).c_str());
            EXPECT_LT(index, previous);
            previous = index;
        }
        EXPECT_EQ(previous, 1);
        EXPECT_GT(undone, 0);
        EXPECT_NE(SummaryBalloonText().find("已撤销 " + std::to_string(undone)), Text::npos);
        if (command == ResultCommand::kUndoEarlierScan) {
            // The newest journal is the scan just made: its name sorts last.
            EXPECT_EQ(firstChoice.rfind("scan-", 0), 0u) << firstChoice;
        }
        EXPECT_FALSE(ResultCommandEnabled(ResultCommand::kUndoThisScan)) << "undone already";
    }
}

// An undo that could not take a change back says so, and can be run again
// once it can.
TEST_F(ResultMenuTest, AnUndoLeftIncompleteSaysSoAndCanBeRunAgain) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    const std::vector<std::string> before = SnapshotTree(dir.path());
    RepairScan(dir.path());
    // 回收站\报告.pdf, repaired, held by a program that shares it with no one.
    const std::string held = dir / "\xBB\xD8\xCA\xD5\xD5\xBE\\\xB1\xA8\xB8\xE6.pdf";
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    UndoThrough(ResultCommand::kUndoThisScan);
    CloseHandle(holder);
    EXPECT_EQ(SummaryBalloonText().rfind("撤销未完成\n", 0), 0u) << SummaryBalloonText();
    EXPECT_EQ(SummaryBalloonText().find("未撤销 0"), Text::npos) << SummaryBalloonText();
    EXPECT_NE(SnapshotTree(dir.path()), before);

    UndoThrough(ResultCommand::kUndoThisScan);
    EXPECT_EQ(SummaryBalloonText().rfind("撤销完成\n", 0), 0u) << SummaryBalloonText();
    // A folder's last-write time is put back by the undo of the change in it
    // that came first, which the first run made; the second run's rename
    // leaves the time that change found.
    auto withoutFolderTimes = [](std::vector<std::string> snapshot) {
        for (std::string& line : snapshot)
            if (line.find("|size=") == std::string::npos) line.erase(line.find("|written="));
        return snapshot;
    };
    EXPECT_EQ(withoutFolderTimes(SnapshotTree(dir.path())), withoutFolderTimes(before));
    EXPECT_FALSE(ResultCommandEnabled(ResultCommand::kUndoThisScan)) << "undone already";
}

// A journal that cannot be read takes nothing from the list: the scan's
// rows stay, for export and undo. One that can be read gives the list to the
// undo, and an export then says it holds an undo, of which journal.
TEST_F(ResultMenuTest, AnUndoTakesTheListOnlyOnceItsJournalIsRead) {
    TempDir dir;
    ASSERT_TRUE(LayOutDamagedTree(dir.path()));
    RepairScan(dir.path());
    const std::string scanRows = RowsAsText();
    ASSERT_FALSE(scanRows.empty());
    const std::string garbage = dir / "not a journal.journal";
    ASSERT_TRUE(WriteFile(garbage, "this is no journal\r\n"));
    for (const std::string& journal : {garbage, dir / "missing.journal"}) {
        SCOPED_TRACE(journal);
        ASSERT_TRUE(StartUndo(Widen(journal)));
        ASSERT_TRUE(StepUntil([] { return !UndoRunning(); }));
        PumpFor(100);
        EXPECT_EQ(RowsAsText(), scanRows);
        EXPECT_EQ(SummaryBalloonText().rfind("撤销失败\n", 0), 0u) << SummaryBalloonText();
        EXPECT_TRUE(ResultCommandEnabled(ResultCommand::kUndoThisScan));
    }
    // A scan at work elsewhere (the console's, say) holds the scan lock: the
    // undo waits for none and changes nothing.
    {
        HANDLE running = CreateMutexW(nullptr, TRUE, kScanMutexName);
        ASSERT_NE(running, nullptr);
        UndoThrough(ResultCommand::kUndoThisScan);
        ReleaseMutex(running);
        CloseHandle(running);
        EXPECT_EQ(RowsAsText(), scanRows);
        EXPECT_EQ(SummaryBalloonText(), "撤销失败\n另一个扫描正在进行,本次未撤销");
    }

    UndoThrough(ResultCommand::kUndoThisScan);
    ASSERT_GT(RowCount(), 0);
    EXPECT_NE(RowsAsText(), scanRows);
    const std::string file = dir / "undo.txt";
    ASSERT_TRUE(ExportResults(Widen(file)));
    const std::string bytes = ReadFile(file);
    const std::string header = "\xEF\xBB\xBF" + ToUtf8(Widen("撤销日志\t"));
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_NE(bytes.find(ToUtf8(Widen("摘要\t已撤销 "))), std::string::npos);
    EXPECT_EQ(bytes.find(ToUtf8(Widen("扫描目录"))), std::string::npos);

    // A second undo of it takes the list anew, finding nothing to undo.
    const int undoRows = RowCount();
    UndoThrough(ResultCommand::kUndoEarlierScan);
    EXPECT_EQ(RowCount(), undoRows);
    EXPECT_EQ(RowsWith(kUndoNothing), undoRows);
}

// A scan started while an undo runs waits for it, then walks: it is neither
// refused as beside another scan nor let loose in a tree being undone. The
// scan before the undo has ended by then and is no worker to wait for.
TEST_F(ResultMenuTest, AScanStartedDuringAnUndoWaitsForItThenWalks) {
    TempDir dir;
    const std::string undone = dir / "undone";
    ASSERT_NO_FATAL_FAILURE(LayOutManyDamaged(undone));
    const std::vector<std::string> before = SnapshotTree(undone);
    const std::string next = dir / "next";
    ASSERT_TRUE(MakeDir(next));
    ASSERT_TRUE(WriteFile(next + "\\b .pdf", DamagedPdf()));
    RepairScan(undone);
    ASSERT_NE(SnapshotTree(undone), before);

    ASSERT_NO_FATAL_FAILURE(StartUndoOfShownScan());
    SetDirectoryText(next);
    Click(kScanBox);
    ASSERT_TRUE(
        StepUntil([] { return !UndoRunning() && WorkersEnded() && Status() == "扫描完成"; }, 60000))
        << Status();
    EXPECT_EQ(SnapshotTree(undone), before);
    EXPECT_EQ(ReadFile(next + "\\b.pdf"), PdfContent());
    EXPECT_EQ(RowsWith(kStatusRepaired), 1);
}

// The folder in the box at the click is the one scanned, even when the scan
// must first wait for an undo: a folder typed or dropped meanwhile is for the
// next scan, and is left as it is.
TEST_F(ResultMenuTest, AScanWaitingForAnUndoWalksTheFolderOfItsClick) {
    TempDir dir;
    const std::string undone = dir / "undone";
    ASSERT_NO_FATAL_FAILURE(LayOutManyDamaged(undone));
    const std::string clicked = dir / "clicked";
    ASSERT_TRUE(MakeDir(clicked));
    ASSERT_TRUE(WriteFile(clicked + "\\b .pdf", DamagedPdf()));
    const std::string later = dir / "later";
    ASSERT_TRUE(MakeDir(later));
    ASSERT_TRUE(WriteFile(later + "\\c .pdf", DamagedPdf()));
    const std::vector<std::string> laterBefore = SnapshotTree(later);
    RepairScan(undone);

    ASSERT_NO_FATAL_FAILURE(StartUndoOfShownScan());
    SetDirectoryText(clicked);
    Click(kScanBox);
    SetDirectoryText(later);
    ASSERT_TRUE(
        StepUntil([] { return !UndoRunning() && WorkersEnded() && Status() == "扫描完成"; }, 60000))
        << Status();
    EXPECT_EQ(SnapshotTree(later), laterBefore);
    EXPECT_EQ(ReadFile(clicked + "\\b.pdf"), PdfContent());
    const std::string file = dir / "export.txt";
    ASSERT_TRUE(ExportResults(Widen(file)));
    const std::string header = ToUtf8(Widen("扫描目录\t" + clicked + "\r\n"));
    EXPECT_NE(ReadFile(file).find(header), std::string::npos);
    for (const ListRow& row : Rows()) EXPECT_EQ(row.second.find(later), std::string::npos);
}

// An undo that leaves a change in place says so, even when a scan started
// meanwhile has taken the list: the user must learn that the disk is not as
// it was before the scan undone.
TEST_F(ResultMenuTest, AnUndoLeftIncompleteSaysSoWhenAScanTookTheListMeanwhile) {
    TempDir dir;
    const std::string undone = dir / "undone";
    ASSERT_NO_FATAL_FAILURE(LayOutManyDamaged(undone));
    const std::string next = dir / "next";
    ASSERT_TRUE(MakeDir(next));
    RepairScan(undone);
    HANDLE holder = CreateFileA((undone + "\\f0.pdf").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    ASSERT_NO_FATAL_FAILURE(StartUndoOfShownScan());
    SetDirectoryText(next);
    Click(kScanBox);
    bool said = false;
    const bool ended = StepUntil(
        [&] {
            said = said || SummaryBalloonText().find("撤销未完成") != Text::npos;
            return !UndoRunning() && WorkersEnded() && SummaryBalloonWindow() != nullptr;
        },
        60000);
    PumpFor(200);
    said = said || SummaryBalloonText().find("撤销未完成") != Text::npos;
    CloseHandle(holder);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(Exists(undone + "\\f0 .pdf")) << "the held file was undone after all";
    EXPECT_TRUE(said) << SummaryBalloonText();
}

// Unticking the scan box mid-scan empties the list and ends in a scan that
// walks nothing: its summary says that the scan it stopped changed the disk,
// and where to undo that.
TEST_F(ResultMenuTest, AScanStoppedByTheScanBoxSaysItsChangesCanBeUndone) {
    TempDir dir;
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(WriteFile(dir / ("f" + std::to_string(i) + ".pdf"), DamagedPdf()));
    if (!Ticked(kRepairBox)) Click(kRepairBox);
    SetDirectoryText(dir.path());
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return RowsWith("修复") >= 1; }));
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return WorkersEnded() && SummaryBalloonWindow() != nullptr; }));
    EXPECT_EQ(RowCount(), 0);
    EXPECT_FALSE(ResultCommandEnabled(ResultCommand::kUndoThisScan));
    EXPECT_NE(SummaryBalloonText().find("撤销以前的扫描"), Text::npos) << SummaryBalloonText();
}

TEST_F(ResultMenuTest, ADriveThatArrivesIsListedAndWhatWasTypedStays) {
    HWND box = Control(kDirectoryBox);
    // A free letter, from the end of the alphabet.
    char letter = 0;
    for (char c = 'Y'; c > 'D' && !letter; --c)
        if (!(GetLogicalDrives() & (1u << (c - 'A')))) letter = c;
    ASSERT_NE(letter, 0);
    const std::string drive = std::string(1, letter) + ":";
    const std::string root = drive + "\\";
    auto listed = [&] {
        char item[MAX_PATH] = {};
        for (LRESULT i = 0; i < SendMessageA(box, CB_GETCOUNT, 0, 0); ++i) {
            SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
            if (root == item) return true;
        }
        return false;
    };
    auto notify = [&](WPARAM event) {
        DEV_BROADCAST_VOLUME volume{};
        volume.dbcv_size = sizeof volume;
        volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        volume.dbcv_unitmask = 1u << (letter - 'A');
        SendMessageA(MainWindowHandle(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
    };
    TempDir stick;
    SetDirectoryText("D:\\正在输入");
    ASSERT_TRUE(DefineDosDeviceA(0, drive.c_str(), stick.path().c_str()));
    EXPECT_FALSE(listed());
    notify(DBT_DEVICEARRIVAL);
    const bool arrived = listed();
    DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(),
                     stick.path().c_str());
    EXPECT_TRUE(arrived);
    EXPECT_EQ(TextOf(kDirectoryBox), "D:\\正在输入");
    notify(DBT_DEVICEREMOVECOMPLETE);
    EXPECT_FALSE(listed());
    EXPECT_EQ(TextOf(kDirectoryBox), "D:\\正在输入");
}

}  // namespace
}  // namespace fixer::test
