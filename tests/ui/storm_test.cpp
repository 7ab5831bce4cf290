// The scan controls under abuse: hundreds of random clicks on scan, pause and
// stop over a scan that repairs a tree of a few thousand files, and the
// window closed in the middle of a scan. Nothing may hang, no two workers may
// walk at once, a stopped or halted scan shows nothing more, and every file
// ends either untouched or fully repaired.
#include <windows.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"
#include "tests/ui/scan_window.h"
#include "win/top_windows.h"
#include "win/window_util.h"

namespace fixer::test {
namespace {

struct TreeFile {
    std::string path;
    std::string original;  // the healthy content
    bool damaged;
};

// folders x files PDFs of a few sizes, every fifth one damaged.
std::vector<TreeFile> MakeTree(const TempDir& dir, int folders, int files) {
    std::vector<TreeFile> made;
    for (int f = 0; f < folders; ++f) {
        std::string folder = dir / ("folder" + std::to_string(f));
        MakeDir(folder);
        for (int i = 0; i < files; ++i) {
            TreeFile file;
            file.path = folder + "\\doc" + std::to_string(i) + ".pdf";
            file.original = PdfContent(200 + static_cast<size_t>((f * files + i) % 7) * 100);
            file.damaged = i % 5 == 0;
            WriteFile(file.path, file.damaged ? Damage(file.original) : file.original);
            made.push_back(file);
        }
    }
    return made;
}

// Each file is exactly as it was or exactly repaired: never a head half
// written, never a healthy file touched. Returns how many were repaired.
int ExpectWholeFiles(const std::vector<TreeFile>& files) {
    int repaired = 0;
    for (const TreeFile& file : files) {
        const std::string now = ReadFile(file.path);
        if (!file.damaged) {
            EXPECT_EQ(now, file.original) << file.path;
        } else if (now == file.original) {
            ++repaired;
        } else {
            EXPECT_EQ(now, Damage(file.original)) << file.path;
        }
    }
    return repaired;
}

// A damaged file whose name ends in a space: a repair gives back its head and
// then its name.
struct SpacedFile {
    std::string damagedName, repairedName, original;
};

std::vector<SpacedFile> MakeSpacedTree(const TempDir& dir) {
    std::vector<SpacedFile> made;
    for (int f = 0; f < 40; ++f) {
        const std::string folder = dir / ("folder" + std::to_string(f));
        MakeDir(folder);
        for (int i = 0; i < 50; ++i) {
            const std::string stem = folder + "\\doc" + std::to_string(i);
            SpacedFile file{stem + " .pdf", stem + ".pdf", PdfContent(300)};
            WriteFile(file.damagedName, Damage(file.original));
            made.push_back(file);
        }
    }
    return made;
}

// Each file untouched under its damaged name, or repaired under its new one:
// never given back its head but not its name. Returns how many were repaired.
int ExpectWholeSpacedFiles(const std::vector<SpacedFile>& files) {
    int repaired = 0;
    for (const SpacedFile& file : files) {
        if (GetFileAttributesA(file.damagedName.c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(ReadFile(file.damagedName), Damage(file.original)) << file.damagedName;
        } else {
            EXPECT_EQ(ReadFile(file.repairedName), file.original) << file.repairedName;
            ++repaired;
        }
    }
    return repaired;
}

class StormTest : public MainWindowTest {
  protected:
    // A repairing scan of the tree, some files into it.
    static bool RepairUnderWay(const TempDir& dir) {
        SetDirectoryText(dir.path());
        Click(kRepairBox);
        Click(kScanBox);
        return StepUntil([] { return RowsWith("修复") >= 20; });
    }

    // Windows may end the process the moment WM_ENDSESSION returns: by then no
    // worker may run and every file must be whole. Should the process live on,
    // the window shows the scan ended, as "结束" leaves it.
    static void ExpectSessionEndSettled(const TempDir& dir, const std::vector<SpacedFile>& files) {
        EXPECT_FALSE(ScanWorkerRunning());
        const std::vector<std::string> settled = SnapshotTree(dir.path());
        const int repaired = ExpectWholeSpacedFiles(files);
        EXPECT_GE(repaired, 20);
        EXPECT_LT(repaired, static_cast<int>(files.size())) << "the scan was not stopped";
        EXPECT_EQ(Status(), "结束");
        EXPECT_FALSE(IsTicked(Control(kScanBox)));
        Sleep(300);
        EXPECT_EQ(SnapshotTree(dir.path()), settled);
    }
};

TEST_F(StormTest, RandomClicksOnScanPauseAndStop) {
    TempDir dir;
    const std::vector<TreeFile> files = MakeTree(dir, 40, 60);
    SetDirectoryText(dir.path());
    Click(kRepairBox);
    ASSERT_TRUE(Ticked(kRepairBox));

    std::mt19937 random(20240611u);
    // After a stop, or a pause that halts, nothing may change until the next
    // click that lets a scan go on.
    bool frozen = false;
    int frozenRows = 0;
    std::string frozenStatus;
    for (int click = 0; click < 400; ++click) {
        if (frozen) {
            ASSERT_EQ(RowCount(), frozenRows)
                << "a row after " << frozenStatus << ", click " << click;
            ASSERT_EQ(Status(), frozenStatus) << "click " << click;
        }
        const unsigned pick = random() % 10;
        if (pick < 4) {
            Click(kScanBox);
            frozen = false;
        } else if (pick < 7) {
            Click(kPauseBox);
            frozen = Ticked(kPauseBox);
            frozenStatus = "暂停";
        } else {
            Click(kStopButton);
            frozen = true;
            frozenStatus = "结束";
            ASSERT_FALSE(Ticked(kScanBox));
            ASSERT_FALSE(Ticked(kPauseBox));
        }
        frozenRows = RowCount();
        PumpFor(random() % 25);
    }

    Click(kStopButton);
    ASSERT_TRUE(StepUntil(WorkersEnded, 60000)) << "a worker did not end after the stop";
    PumpFor(200);
    EXPECT_EQ(Status(), "结束");
    EXPECT_LE(PeakConcurrentScans(), 1) << "two workers walked at the same time";
    ExpectWholeFiles(files);

    // One scan left alone repairs whatever the storm left damaged.
    if (Ticked(kPauseBox)) Click(kPauseBox);
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return Status() == "扫描完成"; }, 300000));
    ASSERT_TRUE(StepUntil(WorkersEnded, 10000));
    EXPECT_EQ(ExpectWholeFiles(files), 40 * 60 / 5);
    EXPECT_EQ(PeakConcurrentScans(), 1);
}

TEST_F(StormTest, ClosingTheWindowDuringAScanEndsCleanly) {
    TempDir dir;
    // Large enough that no scan gets through it before the close acts.
    const std::vector<TreeFile> files = MakeTree(dir, 40, 250);
    SetDirectoryText(dir.path());
    Click(kRepairBox);
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return RowsWith("修复") >= 20; }));
    ASSERT_TRUE(ScanWorkerRunning());

    // The program's own way out: the window closes, the loop ends, then the
    // shutdown stops and joins the worker before the globals go.
    PostMessageA(MainWindowHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(MainWindowHandle(), nullptr);
    const DWORD start = GetTickCount();
    ShutdownApplication();
    EXPECT_LT(GetTickCount() - start, 30000u);

    const int repaired = ExpectWholeFiles(files);
    EXPECT_GE(repaired, 20);
    // The worker never runs further ahead of the window than its queue holds.
    EXPECT_LT(repaired, 40 * 250 / 5) << "the scan was not stopped";
    // Nothing is left running that could still change the tree.
    const std::vector<std::string> before = SnapshotTree(dir.path());
    Sleep(300);
    EXPECT_EQ(SnapshotTree(dir.path()), before);
}

TEST_F(StormTest, TheSessionEndingDuringAScanLeavesNoFileRepairedUnderItsDamagedName) {
    TempDir dir;
    const std::vector<SpacedFile> files = MakeSpacedTree(dir);
    ASSERT_TRUE(RepairUnderWay(dir));
    ASSERT_TRUE(ScanWorkerRunning());

    HWND window = MainWindowHandle();
    EXPECT_TRUE(SendMessageA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    SendMessageA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    ExpectSessionEndSettled(dir, files);
}

TEST_F(StormTest, TheSessionEndingWhileAStopWaitsForItsWorkerFreesNothingUnderIt) {
    TempDir dir;
    const std::vector<SpacedFile> files = MakeSpacedTree(dir);
    ASSERT_TRUE(RepairUnderWay(dir));

    // Sent from another thread, the message waits for this one to answer,
    // which a click on "结束" does while it waits for its worker.
    HWND window = MainWindowHandle();
    std::thread session([window] { SendMessageA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); });
    Sleep(300);
    Click(kStopButton);
    session.join();
    ExpectSessionEndSettled(dir, files);
}

TEST_F(StormTest, ClosingTheWindowStopsItsScanWhileAnotherWindowStaysOpen) {
    TempDir dir;
    // Large enough that no scan gets through it before the close acts.
    const std::vector<TreeFile> files = MakeTree(dir, 40, 250);
    // Another top-level window of the program keeps the process running.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(other);
    RegisterTopWindow(other);
    SetDirectoryText(dir.path());
    Click(kRepairBox);
    Click(kScanBox);
    ASSERT_TRUE(StepUntil([] { return RowsWith("修复") >= 20; }));

    DestroyWindow(MainWindowHandle());
    EXPECT_TRUE(StepUntil([] { return !ScanWorkerRunning(); })) << "the scan outlived its window";
    EXPECT_LT(ExpectWholeFiles(files), 40 * 250 / 5) << "the scan was not stopped";
    const std::vector<std::string> before = SnapshotTree(dir.path());
    Sleep(300);
    EXPECT_EQ(SnapshotTree(dir.path()), before);

    UnregisterTopWindow(other);
    DestroyWindow(other);
}

}  // namespace
}  // namespace fixer::test
