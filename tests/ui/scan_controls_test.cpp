// The scan, pause and stop controls of the real main window, driven with real
// clicks over a small real tree: every transition of the controls' states,
// the texts they show, the rows that follow or do not, and the options a
// running scan reads.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "scan/files.h"
#include "scan/summary.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/scan_window.h"
#include "ui/gui_host.h"
#include "ui/result_menu.h"
#include "ui/scan_summary_balloon.h"

namespace fixer::test {
namespace {

constexpr const char* kDamaged = "文件被破坏";
constexpr const char* kRepaired = "修复";

// Three damaged PDFs, one per level, and healthy ones beside each: the walk
// reads files before folders, so whatever order a folder lists its files in,
// the scan that has shown a.pdf still has every healthy file of sub1 to read
// before it reaches c.pdf, and those of sub2 after b.pdf.
struct SmallTree {
    TempDir dir;
    std::string a = dir / "a.pdf";
    std::string b = dir / "sub1\\b.pdf";
    std::string c = dir / "sub1\\sub2\\c.pdf";
    std::string healthy = dir / "ok.pdf";

    SmallTree() {
        MakeDir(dir / "sub1");
        MakeDir(dir / "sub1\\sub2");
        for (const std::string* path : {&a, &b, &c}) WriteFile(*path, DamagedPdf());
        WriteFile(healthy, PdfContent());
        for (const char* folder : {"", "sub1\\", "sub1\\sub2\\"}) {
            for (int i = 0; i < kHealthyPerFolder; ++i) {
                WriteFile(dir / (folder + std::string("pad") + std::to_string(i) + ".pdf"),
                          PdfContent());
            }
        }
    }
    static constexpr int kHealthyPerFolder = 1500;
};

class ScanControlsTest : public MainWindowTest {
  protected:
    // Starts a scan of the tree and pumps until its first damaged file
    // shows, then, pumping nothing, until the worker has queued its next
    // write: the click that follows meets a write in flight.
    void ReachScanning(const SmallTree& tree) {
        SetDirectoryText(tree.dir.path());
        Click(kScanBox);
        ASSERT_TRUE(StepUntil([] { return RowsWith(kDamaged) >= 1; }));
        ASSERT_TRUE(ScanWorkerRunning());
        const DWORD start = GetTickCount();
        while (QueuedScanWrites() == 0) {
            ASSERT_LT(GetTickCount() - start, 30000u) << "the worker queued nothing more";
            Sleep(1);
        }
    }
};

enum class From { Idle, IdlePauseTicked, Scanning, Halted };
enum class Event { ClickScan, ClickPause, ClickStop };
enum class RowsAfter { AllReported, None, AsAtEvent };

struct Transition {
    const char* name;
    From from;
    Event event;
    const char* statusNow;  // right after the click; null: not fixed
    bool workersEnd;        // the workers end by themselves
    const char* statusEnd;
    bool scanBox;
    bool pauseBox;
    const char* pauseCaption;
    RowsAfter rows;
};

const Transition kTransitions[] = {
    {"idle, tick scan: the walk runs to its end", From::Idle, Event::ClickScan, "扫描", true,
     "扫描完成", false, false, "暂停", RowsAfter::AllReported},
    {"scanning, untick scan: list emptied, soft stop", From::Scanning, Event::ClickScan, "扫描",
     true, "扫描完成", false, false, "暂停", RowsAfter::None},
    {"scanning, tick pause: halted, nothing more shows", From::Scanning, Event::ClickPause, "暂停",
     false, "暂停", true, true, "继续", RowsAfter::AsAtEvent},
    // The resumed worker may show a file the moment it is released.
    {"halted, untick pause: resumed to the end", From::Halted, Event::ClickPause, nullptr, true,
     "扫描完成", false, false, "暂停", RowsAfter::AllReported},
    {"scanning, stop: ended, no row and no completion after", From::Scanning, Event::ClickStop,
     "结束", true, "结束", false, false, "暂停", RowsAfter::AsAtEvent},
    {"halted, stop: ended, caption stays", From::Halted, Event::ClickStop, "结束", true, "结束",
     false, false, "继续", RowsAfter::AsAtEvent},
    {"halted, untick scan: the halted scan ends too", From::Halted, Event::ClickScan, "扫描", true,
     "扫描完成", false, false, "继续", RowsAfter::None},
    {"idle, tick pause: status and caption only", From::Idle, Event::ClickPause, "暂停", true,
     "暂停", false, true, "继续", RowsAfter::None},
    {"idle, untick pause: status and caption only", From::IdlePauseTicked, Event::ClickPause,
     "继续", true, "继续", false, false, "暂停", RowsAfter::None},
    {"idle, stop: boxes unticked, no scan touched", From::IdlePauseTicked, Event::ClickStop, "结束",
     true, "结束", false, false, "继续", RowsAfter::None},
};

TEST_F(ScanControlsTest, EveryTransitionOfTheScanControls) {
    // Report only: every case finds the tree as it was made.
    SmallTree tree;
    for (const Transition& t : kTransitions) {
        SCOPED_TRACE(t.name);
        SetDirectoryText(tree.dir.path());
        resultList->DeleteAllItems();
        switch (t.from) {
            case From::Idle:
                break;
            case From::IdlePauseTicked:
                Click(kPauseBox);
                break;
            case From::Scanning:
                ReachScanning(tree);
                break;
            case From::Halted:
                ReachScanning(tree);
                Click(kPauseBox);
                break;
        }
        if (HasFatalFailure()) return;
        Click(t.event == Event::ClickScan    ? kScanBox
              : t.event == Event::ClickPause ? kPauseBox
                                             : kStopButton);
        // Rows found before the click show with it; none may follow.
        const int rowsAtEvent = RowCount();
        if (t.statusNow) {
            EXPECT_EQ(Status(), t.statusNow);
        }
        if (t.rows == RowsAfter::None) {
            EXPECT_EQ(RowCount(), 0) << "the list is emptied at once";
        }

        if (t.workersEnd) {
            EXPECT_TRUE(StepUntil(WorkersEnded));
        }
        // Whatever a stopped or halted scan still had in flight would show now.
        PumpFor(300);
        EXPECT_EQ(Status(), t.statusEnd);
        EXPECT_EQ(Ticked(kScanBox), t.scanBox);
        EXPECT_EQ(Ticked(kPauseBox), t.pauseBox);
        EXPECT_EQ(TextOf(kPauseBox), t.pauseCaption);
        switch (t.rows) {
            case RowsAfter::AllReported: {
                std::set<std::string> damaged;
                for (const auto& row : Rows()) {
                    if (row.first == kDamaged) damaged.insert(row.second);
                }
                EXPECT_EQ(damaged, (std::set<std::string>{tree.a, tree.b, tree.c}));
                EXPECT_EQ(RowsWith(kDamaged), 3);
                break;
            }
            case RowsAfter::None:
                EXPECT_EQ(RowCount(), 0);
                break;
            case RowsAfter::AsAtEvent:
                EXPECT_EQ(RowCount(), rowsAtEvent);
                break;
        }
        // Report only: no file was changed, whatever the controls did.
        EXPECT_EQ(ReadFile(tree.c), DamagedPdf());

        // Back to idle for the next case, the caption as it started.
        Click(kStopButton);
        ASSERT_TRUE(StepUntil(WorkersEnded));
        if (TextOf(kPauseBox) != "暂停") {
            Click(kPauseBox);
            Click(kPauseBox);
        }
        ASSERT_EQ(TextOf(kPauseBox), "暂停");
        ASSERT_FALSE(Ticked(kPauseBox));
    }
}

// The pause box ticked while no scan runs says so and nothing else; the next
// scan starts walking, the box offering "暂停", and one click on it halts it.
TEST_F(ScanControlsTest, APauseTickedWhileIdleIsNotCarriedIntoTheNextScan) {
    SmallTree tree;
    Click(kPauseBox);
    ASSERT_TRUE(Ticked(kPauseBox));
    ReachScanning(tree);
    EXPECT_FALSE(Ticked(kPauseBox));
    EXPECT_EQ(TextOf(kPauseBox), "暂停");
    Click(kPauseBox);
    EXPECT_TRUE(Ticked(kPauseBox));
    EXPECT_EQ(Status(), "暂停");
    const int rows = RowCount();
    PumpFor(500);
    EXPECT_EQ(RowCount(), rows) << "the walk is halted";
    EXPECT_TRUE(ScanWorkerRunning());
    Click(kStopButton);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    EXPECT_EQ(ReadFile(tree.c), DamagedPdf());
}

// Of files "f<i> .pdf" in dir: those whose head is restored (by their damaged
// name) and the new names of those renamed.
void RepairedOnDisk(const TempDir& dir, int files, std::set<std::string>& restored,
                    std::set<std::string>& renamed) {
    for (int i = 0; i < files; ++i) {
        const std::string damagedName = dir / ("f" + std::to_string(i) + " .pdf");
        const std::string name = "f" + std::to_string(i) + ".pdf";
        const bool moved = Exists(dir / name);
        if (moved) renamed.insert(name);
        if (ReadFile(moved ? dir / name : damagedName) == PdfContent())
            restored.insert(damagedName);
    }
}

// The paths of the listed "修复" rows and the names of the "修复文件名" rows.
void RepairRows(const std::vector<ListRow>& rows, std::set<std::string>& restored,
                std::set<std::string>& renamed) {
    for (const auto& [status, path] : rows) {
        if (status == kRepaired) restored.insert(path);
        if (status == "----------修复文件名") renamed.insert(path);
    }
}

// A stop lets the file in hand be finished (a head written back gets its
// name back too, or no later scan would ever rename it): every change on
// disk has its row, stopped straight away or from a pause, and no row
// claims one that was not made.
TEST_F(ScanControlsTest, AStoppedRepairShowsARowForEveryChangeItMade) {
    if (!Ticked(kRepairBox)) Click(kRepairBox);
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused, then stopped" : "stopped");
        TempDir dir;
        constexpr int kFiles = 400;
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(WriteFile(dir / ("f" + std::to_string(i) + " .pdf"), DamagedPdf()));
        SetDirectoryText(dir.path());
        Click(kScanBox);
        ASSERT_TRUE(StepUntil([] { return RowsWith(kRepaired) >= 30; }));
        if (paused) Click(kPauseBox);
        Click(kStopButton);
        ASSERT_TRUE(StepUntil(WorkersEnded));
        PumpFor(300);
        std::set<std::string> restored, renamed;
        RepairedOnDisk(dir, kFiles, restored, renamed);
        std::set<std::string> restoredRows, renamedRows;
        RepairRows(Rows(), restoredRows, renamedRows);
        ASSERT_LT(restored.size(), static_cast<size_t>(kFiles)) << "the scan ended before the stop";
        EXPECT_EQ(restoredRows, restored);
        EXPECT_EQ(renamedRows, renamed);
        if (paused) Click(kPauseBox);
    }
}

// A halt stands between two files. Halted between a head written back and
// the name it gets back, the sound file stays under its damaged name, held
// open, for as long as the halt lasts; a halt the process does not outlive
// (power lost, the drive pulled, the process ended) leaves it so for good,
// and no later scan renames a sound file.
TEST_F(ScanControlsTest, AHaltNeverHoldsARestoredFileUnderItsDamagedName) {
    if (!Ticked(kRepairBox)) Click(kRepairBox);
    TempDir dir;
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(WriteFile(dir / ("f" + std::to_string(i) + " .pdf"), DamagedPdf()));
    auto restoredUnderDamagedName = [&] {
        std::vector<std::string> found;
        for (int i = 0; i < kFiles; ++i) {
            const std::string spaced = dir / ("f" + std::to_string(i) + " .pdf");
            if (Exists(spaced) && ReadFile(spaced) == PdfContent()) found.push_back(spaced);
        }
        return found;
    };
    SetDirectoryText(dir.path());
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return RowCount() >= 1; }));
    // A window that takes no message lets the worker run until its queue is
    // full, and then wait at its next write. A file gives three writes and
    // the queue holds a number of writes that three does not divide, so each
    // emptying lets the worker stop one write further on: within three fills
    // it has waited at each write of a file.
    for (int fill = 0; fill < 4; ++fill) {
        FlushScanWrites();
        const DWORD start = GetTickCount();
        while (QueuedScanWrites() < kScanWriteQueueLimit) {
            ASSERT_LT(GetTickCount() - start, 30000u) << "the worker never filled its queue";
            Sleep(2);
        }
        Sleep(100);
        ASSERT_TRUE(ScanWorkerRunning());
        EXPECT_EQ(restoredUnderDamagedName(), std::vector<std::string>())
            << "waiting with a restored file under its damaged name, fill " << fill;
    }
    Click(kPauseBox);
    PumpFor(500);
    EXPECT_EQ(Status(), "暂停");
    EXPECT_TRUE(ScanWorkerRunning());
    EXPECT_EQ(restoredUnderDamagedName(), std::vector<std::string>())
        << "halted with a restored file under its damaged name";
    Click(kStopButton);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    EXPECT_EQ(restoredUnderDamagedName(), std::vector<std::string>());
}

// On slow media (a USB stick, a memory card, a share) finishing the file in
// hand can outlast the stop's wait. "结束" still shows at once, and the rows
// of that file still come and count in the summary; a scan started meanwhile
// gets none of them.
TEST_F(ScanControlsTest, AStopOutlastedByASlowFileStillListsAndCountsItsChanges) {
    struct SlowFlushes {
        SlowFlushes() { SlowFileFlushesForTests(1500); }
        ~SlowFlushes() { SlowFileFlushesForTests(0); }
    } slow;
    if (!Ticked(kRepairBox)) Click(kRepairBox);
    for (const bool newScan : {false, true}) {
        SCOPED_TRACE(newScan ? "a new scan clicked meanwhile" : "left to finish");
        TempDir dir, empty;
        constexpr int kFiles = 6;
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(WriteFile(dir / ("f" + std::to_string(i) + " .pdf"), DamagedPdf()));
        SetDirectoryText(dir.path());
        Click(kScanBox);
        ASSERT_TRUE(StepUntil([] { return RowsWith(kRepaired) >= 1; }));
        // Into the next file's flush, which outlasts the stop's wait.
        PumpFor(300);
        const DWORD clicked = GetTickCount();
        Click(kStopButton);
        EXPECT_LT(GetTickCount() - clicked, 1000u) << "the click waited for the slow file";
        EXPECT_EQ(Status(), "结束");
        EXPECT_FALSE(Ticked(kScanBox));
        ASSERT_TRUE(ScanWorkerRunning()) << "the file in hand was done within the stop's wait";
        if (newScan) {
            SetDirectoryText(empty.path());
            Click(kScanBox);
        }
        ASSERT_TRUE(StepUntil(WorkersEnded));
        ASSERT_TRUE(StepUntil([] { return SummaryBalloonWindow() != nullptr; }));
        PumpFor(300);

        std::set<std::string> restored, renamed;
        RepairedOnDisk(dir, kFiles, restored, renamed);
        ASSERT_LT(restored.size(), static_cast<size_t>(kFiles)) << "the scan ended before the stop";
        ASSERT_GE(restored.size(), 2u) << "the file in hand was left unfinished";
        const ScanSummary listed = SummaryOfListedRows();
        if (newScan) {
            for (const auto& row : Rows())
                EXPECT_EQ(row.second.rfind(dir.path() + "\\", 0), std::string::npos);
            EXPECT_EQ(listed.filesRestored, 0);
            EXPECT_EQ(Status(), "扫描完成");
        } else {
            std::set<std::string> restoredRows, renamedRows;
            RepairRows(Rows(), restoredRows, renamedRows);
            EXPECT_EQ(restoredRows, restored);
            EXPECT_EQ(renamedRows, renamed);
            EXPECT_EQ(listed.filesRestored, static_cast<int>(restored.size()));
            EXPECT_EQ(Status(), "结束");
        }
        EXPECT_NE(SummaryBalloonText().find(SummaryText(listed)), Text::npos)
            << SummaryBalloonText();
    }
}

TEST_F(ScanControlsTest, RepairTickedDuringAReportOnlyScanRestoresTheNextDamagedFiles) {
    SmallTree tree;
    SetDirectoryText(tree.dir.path());
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return RowsWith(kDamaged) >= 1; }));
    // Halted while the repair switch goes on, so the walk cannot be between
    // reading the switch and acting on it. The halt shows every file found
    // before it: those stay reported only, every later one is repaired.
    Click(kPauseBox);
    std::set<std::string> reportedOnly;
    for (const auto& row : Rows()) {
        if (row.first == kDamaged) reportedOnly.insert(row.second);
    }
    Click(kRepairBox);
    Click(kPauseBox);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    PumpOnce();

    EXPECT_EQ(Status(), "扫描完成");
    EXPECT_TRUE(reportedOnly.count(tree.a));
    EXPECT_FALSE(reportedOnly.count(tree.c)) << "c.pdf lies a whole folder of files further on";
    EXPECT_EQ(RowsWith(kDamaged), static_cast<int>(reportedOnly.size()));
    EXPECT_EQ(RowsWith(kRepaired), 3 - static_cast<int>(reportedOnly.size()));
    for (const std::string* path : {&tree.a, &tree.b, &tree.c}) {
        EXPECT_EQ(ReadFile(*path), reportedOnly.count(*path) ? DamagedPdf() : PdfContent())
            << *path;
    }
    EXPECT_EQ(ReadFile(tree.healthy), PdfContent());
}

TEST_F(ScanControlsTest, CompletionShowsOnlyOnceEveryRowIsListedInOrderAndShown) {
    TempDir dir;
    constexpr int kDamagedFiles = 150;
    for (int i = 0; i < kDamagedFiles; ++i) {
        WriteFile(dir / ("d" + std::to_string(i) + ".pdf"), DamagedPdf());
    }
    SetDirectoryText(dir.path());
    Click(kScanBox);
    // Checked after every message: the first moment the caption reads done.
    ASSERT_TRUE(StepUntil([] { return Status() == "扫描完成"; }));
    EXPECT_EQ(RowsWith(kDamaged), kDamagedFiles) << "done shown before the last rows";
    EXPECT_FALSE(Ticked(kScanBox));
    for (int i = 0; i < RowCount(); ++i) {
        ASSERT_EQ(resultList->GetItemText(i, 0), std::to_string(i));
    }
    ASSERT_TRUE(StepUntil(WorkersEnded));

    // The rows went in with the list's drawing held back: shown again, it is
    // on screen, its scroll bars fit every row, and all of it has been drawn.
    PumpFor(200);
    HWND list = resultList->GetHandle();
    EXPECT_TRUE(IsWindowVisible(list));
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL) << "the rows overflow the list";
    EXPECT_TRUE(style & WS_HSCROLL) << "its columns reach past its right edge";
    SCROLLINFO bar{sizeof bar, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nMax - bar.nMin + 1, RowCount());
    EXPECT_GT(bar.nPage, 0u);
    EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE)) << "a part of the list left undrawn";

    // A row the window adds itself comes after the scan's, numbered on.
    const int before = RowCount();
    SetWindowTextA(Control("编辑框A"), "病毒进程.exe");
    PumpOnce();
    ASSERT_EQ(RowCount(), before + 1);
    EXPECT_EQ(resultList->GetItemText(before, 0), std::to_string(before));
}

// A UI thread that takes no messages for a while (a menu held open, a busy
// machine) holds the worker back instead of letting its rows pile up, loses
// none of them, and a stop still ends a worker that waits for room.
TEST_F(ScanControlsTest, AWindowThatStopsTakingRowsHoldsTheScanBackAndLosesNone) {
    TempDir dir;
    constexpr int kDamagedFiles = 3 * kScanWriteQueueLimit;
    for (int i = 0; i < kDamagedFiles; ++i) {
        WriteFile(dir / ("d" + std::to_string(i) + ".pdf"), DamagedPdf());
    }
    SetDirectoryText(dir.path());
    for (const bool stopWhileHeld : {false, true}) {
        SCOPED_TRACE(stopWhileHeld ? "stopped while held" : "let through");
        Click(kScanBox);
        ASSERT_TRUE(StepUntil([] { return RowCount() >= 1; }));
        // No message taken from here on: the queue fills and the worker waits.
        int most = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 1500;) {
            most = std::max(most, QueuedScanWrites());
            Sleep(5);
        }
        EXPECT_GE(most, kScanWriteQueueLimit / 2);
        EXPECT_LE(most, kScanWriteQueueLimit);
        ASSERT_TRUE(ScanWorkerRunning()) << "the worker ran on while the window took nothing";
        if (stopWhileHeld) {
            Click(kStopButton);
            const int shown = RowCount();
            ASSERT_TRUE(StepUntil(WorkersEnded, 5000))
                << "a worker waiting for room outlived the stop";
            PumpFor(200);
            EXPECT_EQ(RowCount(), shown);
            EXPECT_EQ(Status(), "结束");
        } else {
            ASSERT_TRUE(StepUntil([] { return Status() == "扫描完成"; }, 60000));
            ASSERT_EQ(RowsWith(kDamaged), kDamagedFiles);
            for (int i = 0; i < RowCount(); i += 97) {
                ASSERT_EQ(resultList->GetItemText(i, 0), std::to_string(i));
            }
            ASSERT_TRUE(StepUntil(WorkersEnded));
        }
    }
}

TEST_F(ScanControlsTest, ExtensionFilterFollowsItsBoxAndHidesTheList) {
    TempDir dir;
    const std::string unlisted = dir / "report.dat";
    WriteFile(unlisted, DamagedPdf());
    SetDirectoryText(dir.path());

    Click(kFilterBox);
    EXPECT_FALSE(ControlShown("分组框2"));
    EXPECT_FALSE(IsWindowVisible(Control("编辑框_处理的")));
    Click(kScanBox);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    PumpOnce();
    EXPECT_EQ(RowsWith(kDamaged), 1) << "filter off: every extension is tested";

    Click(kFilterBox);
    EXPECT_TRUE(ControlShown("分组框2"));
    EXPECT_TRUE(IsWindowVisible(Control("编辑框_处理的")));
    Click(kScanBox);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    PumpOnce();
    EXPECT_EQ(Status(), "扫描完成");
    EXPECT_EQ(RowsWith(kDamaged), 0) << "filter on: .dat is not in the list";
}

TEST_F(ScanControlsTest, AFolderThatDoesNotExistEndsTheScanAtOnceSayingSo) {
    TempDir dir;
    SetDirectoryText(dir / "missing");
    Click(kScanBox);
    ASSERT_TRUE(StepUntil(WorkersEnded));
    PumpOnce();
    EXPECT_EQ(Status(), "目录不存在,未扫描");
    EXPECT_EQ(RowCount(), 0);
    PumpFor(100);
    EXPECT_EQ(SummaryBalloonWindow(), nullptr) << "no summary of a scan that did not walk";
    EXPECT_FALSE(Ticked(kScanBox));
    EXPECT_FALSE(Exists(dir / "missing"));
}

// Typing into the mask box drops its selection. Before, the worker then
// ended without a word and the window stayed "scanning" with nothing running.
TEST_F(ScanControlsTest, ATypedMaskCountsOnlyAsOneOfTheItems) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.pdf", DamagedPdf()));
    SetDirectoryText(dir.path());
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    ASSERT_TRUE(GetComboBoxInfo(Control("组合框1"), &box));
    struct Case {
        const char* typed;
        const char* status;
        int damaged;
    };
    for (const Case& c :
         {Case{"*.txt", "未选择文件类型,未扫描", 0}, Case{"*.PDF", "扫描完成", 1}}) {
        SCOPED_TRACE(c.typed);
        SendMessageA(box.hwndItem, EM_SETSEL, 0, -1);
        for (const char* p = c.typed; *p; ++p)
            SendMessageA(box.hwndItem, WM_CHAR, static_cast<unsigned char>(*p), 0);
        PumpOnce();
        ASSERT_EQ(TextOf("组合框1"), c.typed);
        Click(kScanBox);
        ASSERT_TRUE(StepUntil(WorkersEnded));
        PumpOnce();
        EXPECT_EQ(Status(), c.status);
        EXPECT_FALSE(Ticked(kScanBox)) << "the window must not stay scanning";
        EXPECT_EQ(RowsWith(kDamaged), c.damaged);
        PumpFor(100);
        // A summary shows only for a scan that walked.
        EXPECT_EQ(SummaryBalloonWindow() != nullptr, c.damaged > 0);
    }
    EXPECT_EQ(ReadFile(dir / "a.pdf"), DamagedPdf());
}

TEST_F(ScanControlsTest, TextReachingTheHiddenBoxBecomesOneRow) {
    HWND hidden = Control("编辑框A");
    SetWindowTextA(hidden, "病毒进程.exe");
    PumpOnce();
    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(resultList->GetItemText(0, 0), "0");
    EXPECT_EQ(Rows()[0], ListRow("结束进程", "病毒进程.exe"));
    EXPECT_EQ(TextOf("编辑框A"), "");

    SendMessageA(hidden, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(RowCount(), 1) << "an empty text adds nothing";
}

}  // namespace
}  // namespace fixer::test
