// The scan with a journal: undoing the journal of a scan gives the tree back,
// and a scan whose journal cannot be written changes nothing.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "scan/journal.h"
#include "scan/scan.h"
#include "scan/undo.h"
#include "tests/support/damaged_tree.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

std::vector<std::string> StatusesOf(const std::vector<Row>& rows) {
    std::vector<std::string> statuses;
    for (const Row& r : rows) statuses.push_back(r.first);
    return statuses;
}

// Rows with the start folder cut off their paths, to compare two trees.
std::vector<Row> Relative(std::vector<Row> rows, const std::string& root) {
    for (Row& r : rows)
        if (r.second.compare(0, root.size(), root) == 0) r.second.erase(0, root.size());
    return rows;
}

// A snapshot without the times of last writing, which a scan run a moment
// later sets to another moment.
std::vector<std::string> WithoutTimes(std::vector<std::string> snapshot) {
    for (std::string& line : snapshot) {
        std::size_t at = line.find("|written=");
        if (at != std::string::npos) line.erase(at, line.find('|', at + 1) - at);
    }
    return snapshot;
}

bool IsHidden(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

// A chain of hidden folders r\a\b\c\d, each with one damaged file, and
// with renames one more whose name has a trailing space; false when hidden
// attributes do not stick here.
bool LayChain(const std::string& r, std::vector<std::string>& folders, bool renames = false) {
    std::string folder = r;
    for (const char* name : {"a", "b", "c", "d"}) {
        folder += std::string("\\") + name;
        if (!MakeDir(folder) || !WriteFile(folder + "\\f.pdf", DamagedPdf())) return false;
        if (renames && !WriteFile(folder + "\\g .pdf", DamagedPdf())) return false;
        SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
        folders.push_back(folder);
    }
    return std::all_of(folders.begin(), folders.end(), IsHidden);
}

TEST(ScanJournal, UndoGivesBackEveryByteNameAttributeAndTime) {
    // The start folder plainly, and in the device form (\\.\C:\...), whose
    // records must name it so that the undo can read them.
    for (const auto& [repair, form] :
         {std::pair{true, ""}, std::pair{false, ""}, std::pair{true, "\\\\.\\"}}) {
        SCOPED_TRACE(std::string(repair ? "repair on " : "report only ") + form);
        TempDir dir;
        std::string tree = dir / "tree";
        ASSERT_TRUE(MakeDir(tree));
        ASSERT_TRUE(LayOutDamagedTree(tree));
        std::vector<std::string> before = SnapshotTree(tree);

        RecordingHost host(form + tree);
        host.repair = repair;
        Journal journal(W(dir / "scan.journal"));
        ScanGate gate;
        ScanMain(host, gate, &journal);
        journal.Close();
        std::vector<std::string> statuses = StatusesOf(host.Rows());
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kStatusNotJournaled), 0);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kStatusIniDeleted), 4);
        EXPECT_GE(std::count(statuses.begin(), statuses.end(), kStatusNameRepaired), 3);
        ASSERT_NE(SnapshotTree(tree), before);

        std::vector<UndoRow> rows;
        EXPECT_EQ(
            UndoJournal(W(dir / "scan.journal"), [&](const UndoRow& r) { rows.push_back(r); }),
            kUndoAllDone);
        for (const UndoRow& r : rows)
            EXPECT_TRUE(r.status == kUndoDone || r.status == kUndoNothing)
                << r.index << " " << Narrow(r.path);
        EXPECT_EQ(SnapshotTree(tree), before);
    }
}

TEST(ScanJournal, AJournalThatCannotBeWrittenStopsEveryChange) {
    TempDir dir;
    std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(LayOutDamagedTree(tree));
    std::vector<std::string> before = SnapshotTree(tree);

    RecordingHost host(tree);
    host.repair = true;
    Journal journal(W(dir / "missing\\scan.journal"));
    ScanGate gate;
    ScanMain(host, gate, &journal);

    EXPECT_EQ(SnapshotTree(tree), before);
    EXPECT_FALSE(Exists(dir / "missing"));
    std::vector<std::string> statuses = StatusesOf(host.Rows());
    for (const char* made :
         {kStatusIniDeleted, kStatusRepaired, kStatusNameRepaired, kStatusFolderRepaired})
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), made), 0) << made;
    // Each change not made says so, once, with its path: the folders, the
    // root's desktop.ini, and the damaged files.
    std::vector<std::string> refused = host.PathsWith(kStatusNotJournaled);
    std::vector<std::string> unique = refused;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    for (const std::string& path :
         {tree + "\\", tree + "\\desktop.ini", tree + "\\\xBB\xD8\xCA\xD5\xD5\xBE",
          tree + "\\\xBB\xD8\xCA\xD5\xD5\xBE\\\xB1\xA8\xB8\xE6 .pdf"})
        EXPECT_NE(std::find(refused.begin(), refused.end(), path), refused.end())
            << EncodePath(path);
}

// Two damaged files in one folder that mend to the same name: only one gets
// it, and the journal records only the rename made. A record of the other
// would have undo turn on whatever the user does with the file meanwhile.
TEST(ScanJournal, TwoFilesMendingToOneNameRecordOnlyTheRenameMade) {
    // Reporting only: the renames wait behind the folder's reset, and are
    // recorded together.
    TempDir dir;
    std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(WriteFile(tree + "\\a  .pdf", DamagedPdf(300)));
    ASSERT_TRUE(WriteFile(tree + "\\a .pdf", DamagedPdf(500)));

    RecordingHost host(tree);
    Journal journal(W(dir / "scan.journal"));
    ScanGate gate;
    ScanMain(host, gate, &journal);
    journal.Close();
    EXPECT_EQ(host.PathsWith(kStatusNameRepaired).size(), 1u);
    EXPECT_EQ(host.PathsWith(kStatusNameRepairFailed).size(), 1u);
    // The user sets the file that kept its damaged name aside.
    const std::string kept = Exists(tree + "\\a .pdf") ? "a .pdf" : "a  .pdf";
    ASSERT_TRUE(MoveFileA((tree + "\\" + kept).c_str(), (tree + "\\b.pdf").c_str()));

    std::vector<UndoRow> rows;
    EXPECT_EQ(UndoJournal(W(dir / "scan.journal"), [&](const UndoRow& r) { rows.push_back(r); }),
              kUndoAllDone);
    for (const UndoRow& r : rows) EXPECT_NE(std::string(r.status), kUndoMissing) << Narrow(r.path);
    EXPECT_TRUE(Exists(tree + "\\b.pdf"));
    EXPECT_FALSE(Exists(tree + "\\a.pdf"));
}

// An entry another program holds cannot be saved whole for its record: that
// change fails as a change, with its own row, and the journal goes on.
TEST(ScanJournal, AnEntryHeldElsewhereFailsAsAChangeNotAsTheJournal) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    const std::string ini = tree + "\\desktop.ini";
    ASSERT_TRUE(WriteFile(ini, "[.ShellClassInfo]\r\n"));
    ASSERT_TRUE(WriteFile(tree + "\\c.pdf", DamagedPdf()));
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE iniHolder =
        CreateFileA(ini.c_str(), GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(iniHolder, INVALID_HANDLE_VALUE);

    RecordingHost host(tree);
    host.repair = true;
    Journal journal(W(dir / "scan.journal"));
    ScanGate gate;
    ScanMain(host, gate, &journal);
    CloseHandle(iniHolder);

    EXPECT_EQ(host.Rows(), (std::vector<Row>{{kStatusFolderRepaired, tree + "\\"},
                                             {kStatusIniDeleteFailed, ini},
                                             {kStatusRepaired, tree + "\\c.pdf"}}));
    EXPECT_TRUE(Exists(ini));
    EXPECT_EQ(ReadFile(tree + "\\c.pdf"), PdfContent());
}

// Resets wait in a batch for the journal, yet the rows, their order and what
// the scan leaves on disk are those of a scan without one.
TEST(ScanJournal, RowsAndTreeAreThoseOfAScanWithoutAJournal) {
    for (bool repair : {true, false}) {
        SCOPED_TRACE(repair ? "repair on" : "report only");
        TempDir dir;
        const std::string plain = dir / "plain", journaled = dir / "journaled";
        for (const std::string* tree : {&plain, &journaled}) {
            ASSERT_TRUE(MakeDir(*tree));
            ASSERT_TRUE(LayOutDamagedTree(*tree));
        }
        RecordingHost plainHost(plain), journaledHost(journaled);
        plainHost.repair = journaledHost.repair = repair;
        ScanGate plainGate, journaledGate;
        ScanMain(plainHost, plainGate);
        Journal journal(W(dir / "scan.journal"));
        ScanMain(journaledHost, journaledGate, &journal);
        ASSERT_GT(journaledHost.Rows().size(), 10u);
        EXPECT_EQ(Relative(journaledHost.Rows(), journaled), Relative(plainHost.Rows(), plain));
        EXPECT_EQ(WithoutTimes(SnapshotTree(journaled)), WithoutTimes(SnapshotTree(plain)));
        EXPECT_EQ(journaledHost.Statuses().back(), kStatusScanDone);
    }
}

// While the scan is paused, every row of the walk so far is shown and every
// change it reports is made.
TEST(ScanJournal, APauseShowsAndMakesWhatTheWalkDidBeforeIt) {
    TempDir dir;
    const std::string r = dir / "tree";
    ASSERT_TRUE(MakeDir(r));
    std::vector<std::string> folders;
    const bool hidden = LayChain(r, folders);
    RecordingHost host(r);
    ScanGate gate;
    host.onStatus = [&](const std::string& text) {
        if (text == folders[2] + "\\f.pdf") gate.Pause();
    };
    Journal journal(W(dir / "scan.journal"));
    std::thread worker([&] { ScanMain(host, gate, &journal); });
    ULONGLONG deadline = GetTickCount64() + 10000;
    while (!gate.Paused() && GetTickCount64() < deadline) Sleep(10);
    Sleep(300);
    std::vector<Row> rows = host.Rows();
    gate.Resume();
    worker.join();

    std::vector<Row> expected{{kStatusFolderRepaired, r + "\\"}};
    for (int i = 0; i < 3; ++i) {
        expected.push_back({kStatusFolderRepaired, folders[i] + "\\"});
        expected.push_back({kStatusDamaged, folders[i] + "\\f.pdf"});
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(host.Rows().size(), expected.size() + 2);
    if (!hidden) GTEST_SKIP() << "hidden attributes do not stick on this file system";
    // (After the scan: every folder reset; what was seen while paused is above.)
    for (const std::string& folder : folders) EXPECT_FALSE(IsHidden(folder)) << folder;
}

// A stop drops the batch: no folder is reset without its row, no row is shown
// without its change, and the journal holds only changes made.
TEST(ScanJournal, AStopLeavesNoChangeWithoutItsRowAndNoRecordWithoutItsChange) {
    TempDir dir;
    const std::string r = dir / "tree";
    ASSERT_TRUE(MakeDir(r));
    std::vector<std::string> folders;
    if (!LayChain(r, folders, true))
        GTEST_SKIP() << "hidden attributes do not stick on this file system";
    // Its deletion lets out what the walk held until then.
    ASSERT_TRUE(WriteFile(folders[1] + "\\desktop.ini", "[.ShellClassInfo]\r\n"));
    RecordingHost host(r);
    ScanGate gate;
    host.onStatus = [&](const std::string& text) {
        if (text == folders[2] + "\\f.pdf" || text == folders[2] + "\\g .pdf") gate.Stop();
    };
    Journal journal(W(dir / "scan.journal"));
    ScanMain(host, gate, &journal);
    journal.Close();
    std::vector<std::string> shown = host.PathsWith(kStatusFolderRepaired);
    for (const std::string& folder : folders) {
        const bool rowShown = std::find(shown.begin(), shown.end(), folder + "\\") != shown.end();
        EXPECT_EQ(rowShown, !IsHidden(folder)) << folder;
        const bool renamed = Exists(folder + "\\g.pdf");
        EXPECT_NE(renamed, Exists(folder + "\\g .pdf")) << folder;
        std::vector<Row> rows = host.Rows();
        const bool renameShown =
            std::find(rows.begin(), rows.end(), Row{kStatusNameRepaired, "g.pdf"}) != rows.end();
        EXPECT_EQ(renamed, renameShown && rowShown) << folder;
    }
    EXPECT_FALSE(IsHidden(folders[1]));
    EXPECT_TRUE(Exists(folders[0] + "\\g.pdf"));
    EXPECT_TRUE(IsHidden(folders[2]));
    ASSERT_TRUE(Exists(dir / "scan.journal"));
    EXPECT_EQ(UndoJournal(W(dir / "scan.journal"),
                          [&](const UndoRow& row) {
                              // Wine keeps no archive bit on a folder: the
                              // start folder's reset changed nothing there.
                              if (IsWine() && row.path == W(r + "\\")) return;
                              EXPECT_EQ(row.status, std::string(kUndoDone)) << Narrow(row.path);
                          }),
              kUndoAllDone);
}

// Rows keep coming from a folder of many files, where nothing else is changed.
TEST(ScanJournal, AFolderOfManyFilesShowsItsRowBeforeItsListingEnds) {
    TempDir dir;
    const std::string r = dir / "tree";
    ASSERT_TRUE(MakeDir(r));
    const int files = 1200;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(WriteFile(r + "\\" + std::to_string(i) + ".txt", "x"));
    RecordingHost host(r);
    int statusesBeforeRow = -1;
    host.onRow = [&](const std::string& status, const std::string&) {
        if (status == kStatusFolderRepaired && statusesBeforeRow < 0)
            statusesBeforeRow = static_cast<int>(host.Statuses().size());
    };
    ScanGate gate;
    Journal journal(W(dir / "scan.journal"));
    ScanMain(host, gate, &journal);
    EXPECT_GT(statusesBeforeRow, 0);
    EXPECT_LT(statusesBeforeRow, files / 2);
}

// A 32-bit program on 64-bit Windows is shown SysWOW64 where it names
// System32. The scan and its undo act on the folder the rows name, the real
// one, as Explorer shows it to the user.
// A link's word is the link's own, and the scan resets the link, as it does
// without a journal: the folder it leads to, which may lie outside the tree,
// keeps its word, and the undo gives the link its word back.
TEST(ScanJournal, AHiddenLinkIsResetItselfAndTheFolderItLeadsToIsLeftAlone) {
    TempDir dir;
    const std::string tree = dir / "tree", outside = dir / "outside", link = tree + "\\j";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(MakeDir(outside));
    if (!MakeFolderLink(link, outside)) GTEST_SKIP() << "no folder links can be made here";
    struct Unlink {
        std::string path;
        ~Unlink() { RemoveDirectoryA(path.c_str()); }
    } unlink{link};
    ASSERT_TRUE(SetFileAttributesA(outside.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const DWORD linkWas = GetFileAttributesA(link.c_str());
    ASSERT_TRUE(linkWas & FILE_ATTRIBUTE_REPARSE_POINT) << "the link's own word is not read here";
    ASSERT_EQ(linkWas & 7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    RecordingHost host(tree);
    Journal journal(W(dir / "scan.journal"));
    ScanGate gate;
    ScanMain(host, gate, &journal);
    journal.Close();
    EXPECT_EQ(host.PathsWith(kStatusFolderRepaired),
              (std::vector<std::string>{tree + "\\", link + "\\"}));
    EXPECT_EQ(GetFileAttributesA(link.c_str()) & 7, 0u);
    EXPECT_EQ(GetFileAttributesA(outside.c_str()) & 7, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    std::vector<UndoRow> rows;
    EXPECT_EQ(UndoJournal(W(dir / "scan.journal"), [&](const UndoRow& r) { rows.push_back(r); }),
              kUndoAllDone);
    for (const UndoRow& r : rows)
        EXPECT_TRUE(r.status == kUndoDone || r.status == kUndoNothing)
            << r.index << " " << r.status << " " << Narrow(r.path);
    EXPECT_EQ(GetFileAttributesA(link.c_str()), linkWas);
    EXPECT_EQ(GetFileAttributesA(outside.c_str()) & 7, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ScanJournal, UnderWow64TheSystem32NamedIsTheOneChangedAndUndone) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        GTEST_SKIP() << "only a 32-bit process on 64-bit Windows has System32 redirected";
    char windows[MAX_PATH];
    ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string leaf = "\\fixer-test-" + std::to_string(GetCurrentProcessId());
    // "Sysnative" is the real System32 as a redirected program names it.
    const std::string real = std::string(windows) + "\\Sysnative" + leaf;
    const std::string named = std::string(windows) + "\\System32" + leaf;
    if (!MakeDir(real)) GTEST_SKIP() << "System32 cannot be written here";
    struct Removal {
        std::string path;
        ~Removal() { RemoveTree(path); }
    } removal{real};
    ASSERT_FALSE(Exists(named)) << "the test's folder is seen under System32 already";
    ASSERT_TRUE(WriteFile(real + "\\a .pdf", DamagedPdf()));

    TempDir dir;
    RecordingHost host(named);
    host.repair = true;
    Journal journal(W(dir / "scan.journal"));
    ScanGate gate;
    ScanMain(host, gate, &journal);
    journal.Close();
    EXPECT_EQ(host.PathsWith(kStatusRepaired), std::vector<std::string>{named + "\\a .pdf"});
    EXPECT_EQ(host.PathsWith(kStatusNameRepaired), std::vector<std::string>{"a.pdf"});
    EXPECT_EQ(ReadFile(real + "\\a.pdf"), PdfContent());

    EXPECT_EQ(UndoJournal(W(dir / "scan.journal"), [](const UndoRow&) {}), kUndoAllDone);
    EXPECT_EQ(ReadFile(real + "\\a .pdf"), DamagedPdf());
    EXPECT_FALSE(Exists(real + "\\a.pdf"));
}

}  // namespace
}  // namespace fixer::test
