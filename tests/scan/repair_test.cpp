// Folder repair and file-name repair, on real folders and files.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "scan/journal.h"
#include "scan/scan.h"
#include "scan/undo.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

// A dry run over the tree, which must leave it as it was, then the same scan
// keeping the journal named: the rows of each, the dry run's first.
std::pair<std::vector<Row>, std::vector<Row>> ForetellThenScan(
    const std::string& tree, const std::string& journalPath,
    const std::function<void(RecordingHost&)>& configure) {
    const std::vector<std::string> before = SnapshotTree(tree);
    RecordingHost foretold(tree);
    configure(foretold);
    ScanGate dryGate;
    ScanMain(foretold, dryGate, nullptr, ScanMode::kDryRun);
    EXPECT_EQ(SnapshotTree(tree), before) << "the dry run changed the tree";
    RecordingHost host(tree);
    configure(host);
    Journal journal(W(journalPath));
    ScanGate gate;
    ScanMain(host, gate, &journal);
    journal.Close();
    return {foretold.Rows(), host.Rows()};
}

constexpr DWORD kHiddenSystemReadOnly =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

std::vector<Row> ScanTree(RecordingHost& host) {
    ScanGate gate;
    ScanMain(host, gate);
    return host.Rows();
}

TEST(FolderRepair, EveryFolderIsResetAndLosesItsDesktopIni) {
    TempDir dir;
    std::string plain = dir / "plain";
    std::string disguised = dir / "disguised";
    ASSERT_TRUE(MakeDir(plain));
    ASSERT_TRUE(MakeDir(disguised));
    std::string ini = disguised + "\\desktop.ini";
    ASSERT_TRUE(WriteFile(
        ini, "[.ShellClassInfo]\r\nIconResource=C:\\x.dll,0\r\nLocalizedResourceName=Bin\r\n"));
    ASSERT_TRUE(SetFileAttributesA(ini.c_str(), kHiddenSystemReadOnly));
    ASSERT_TRUE(
        SetFileAttributesA(disguised.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    // Report-only: the folders are repaired all the same.
    RecordingHost host(dir.path());
    std::vector<Row> rows = ScanTree(host);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(host.PathsWith(kStatusIniDeleted), (std::vector<std::string>{ini}));
    for (const std::string& folder : {dir.path(), plain, disguised}) {
        SCOPED_TRACE(folder);
        auto paths = host.PathsWith(kStatusFolderRepaired);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), folder + "\\"), 1);
        EXPECT_EQ(
            GetFileAttributesA(folder.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
    }
    EXPECT_FALSE(Exists(ini));
    // The settings file's row follows its folder's.
    auto at = std::find(rows.begin(), rows.end(), Row(kStatusIniDeleted, ini));
    ASSERT_NE(at, rows.begin());
    EXPECT_EQ(*(at - 1), Row(kStatusFolderRepaired, disguised + "\\"));
}

// A dry run counts the desktop.ini it would delete as gone. A walk by any
// mask but *.* lists the folder's files only after the folder's repair, when
// the scan has deleted the file: the dry run must not test it either.
TEST(FolderRepair, ADryRunByMaskForetellsNoRowForTheDesktopIniItWouldDelete) {
    for (const char* mask : {"*", "*.ini"}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const std::string tree = dir / "tree";
        ASSERT_TRUE(MakeDir(tree));
        ASSERT_TRUE(WriteFile(tree + "\\desktop.ini", DamagedPdf()));
        ASSERT_TRUE(WriteFile(tree + "\\notes .ini", DamagedPdf()));

        const auto [foretold, scanned] =
            ForetellThenScan(tree, dir / "scan.journal", [&](RecordingHost& host) {
                host.mask = mask;
                host.filterOn = false;
            });
        EXPECT_FALSE(Exists(tree + "\\desktop.ini"));
        EXPECT_EQ(foretold, scanned);
    }
}

TEST(FolderRepair, ADesktopIniHeldWithoutDeleteSharingStays) {
    TempDir dir;
    std::string ini = dir / "desktop.ini";
    ASSERT_TRUE(WriteFile(ini, "[.ShellClassInfo]\r\n"));
    HANDLE h = CreateFileA(ini.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    RecordingHost host(dir.path());
    // The failure has its row: nothing claims the file went.
    EXPECT_EQ(ScanTree(host), (std::vector<Row>{{kStatusFolderRepaired, dir.path() + "\\"},
                                                {kStatusIniDeleteFailed, ini}}));
    CloseHandle(h);
    EXPECT_TRUE(Exists(ini));
}

// The settings file is found by the folder's listing where that is held
// whole, and looked up by name where the listing is too long to be held.
struct IniCase {
    const char* leaf;
    bool folder;  // a folder of that name: no settings file
    int fillers;  // other entries, enough to make the listing too long
};

TEST(FolderRepair, TheSettingsFileIsFoundWhateverTheListingHolds) {
    const IniCase cases[] = {
        {"desktop.ini", false, 0},
        {"DESKTOP.INI", false, 0},
        {"desktop.ini", false, 3000},
        {"desktop.ini", true, 0},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + (c.folder ? " folder" : "") + " among " +
                     std::to_string(c.fillers));
        TempDir dir;
        const std::string target = dir / c.leaf;
        for (int i = 0; i < c.fillers; ++i)
            ASSERT_TRUE(WriteFile(dir / ("filler-" + std::to_string(10000 + i) + ".txt"), "x"));
        if (c.folder) {
            ASSERT_TRUE(MakeDir(target));
        } else {
            // Long enough to be tested, were it listed after its delete.
            ASSERT_TRUE(WriteFile(target, "[.ShellClassInfo]\r\nIconResource=C:\\x.dll,0\r\n"));
            ASSERT_TRUE(SetFileAttributesA(target.c_str(), kHiddenSystemReadOnly));
        }
        RecordingHost host(dir.path());
        host.filterOn = true;
        host.extensions = ".ini";
        std::vector<Row> expected{{kStatusFolderRepaired, dir.path() + "\\"}};
        if (c.folder)
            expected.push_back({kStatusFolderRepaired, target + "\\"});
        else
            expected.push_back({kStatusIniDeleted, dir / "desktop.ini"});
        EXPECT_EQ(ScanTree(host), expected);
        EXPECT_EQ(Exists(target), c.folder);
    }
}

struct NameCase {
    const char* leaf;
    const char* repairedLeaf;  // null: the name stays
};

TEST(NameRepair, TrailingSpacesLeaveTheBaseName) {
    const NameCase cases[] = {
        {"report  .pdf", "report.pdf"},
        {"   .pdf", ".pdf"},
        {"x\xA1\xA1.pdf", nullptr},         // an ideographic space alone does not count
        {"x\xA1\xA1 .pdf", "x.pdf"},        // but goes with a space after it
        {"a .b.pdf", nullptr},              // only the part before the last dot
        {"\x81\x5C .pdf", "\x81\x5C.pdf"},  // a name ending in a trail byte 0x5C
        {"\x81\x5C.pdf", nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.leaf);
        TempDir dir;
        std::string path = dir / c.leaf;
        std::string original = PdfContent();
        ASSERT_TRUE(WriteFile(path, Damage(original)));
        RecordingHost host(dir.path());
        host.repair = true;
        ScanTree(host);
        EXPECT_EQ(host.PathsWith(kStatusRepaired), (std::vector<std::string>{path}));
        if (c.repairedLeaf) {
            EXPECT_EQ(host.PathsWith(kStatusNameRepaired),
                      (std::vector<std::string>{c.repairedLeaf}));
            EXPECT_FALSE(Exists(path));
            EXPECT_EQ(ReadFile(dir / c.repairedLeaf), original);
        } else {
            EXPECT_TRUE(host.PathsWith(kStatusNameRepaired).empty());
            EXPECT_EQ(ReadFile(path), original);
        }
    }
}

TEST(NameRepair, ANameTakenAlreadyIsReportedWithTheFileThatKeptItsName) {
    TempDir dir;
    std::string damaged = dir / "letter .doc";
    std::string other = dir / "letter.doc";
    ASSERT_TRUE(WriteFile(damaged, Damage(FileContent(SampleTypes()[1].head))));
    ASSERT_TRUE(WriteFile(other, "someone else's letter"));
    ASSERT_TRUE(SetFileAttributesA(damaged.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    RecordingHost host(dir.path());
    ScanTree(host);
    EXPECT_EQ(host.PathsWith(kStatusDamaged), (std::vector<std::string>{damaged}));
    EXPECT_EQ(host.PathsWith(kStatusNameRepairFailed), (std::vector<std::string>{damaged}));
    EXPECT_TRUE(host.PathsWith(kStatusNameRepaired).empty());
    EXPECT_EQ(ReadFile(other), "someone else's letter");
    EXPECT_EQ(GetFileAttributesA(damaged.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
}

TEST(NameRepair, HealthyFilesKeepTheirSpaces) {
    TempDir dir;
    std::string path = dir / "notes .pdf";
    ASSERT_TRUE(WriteFile(path, PdfContent()));
    RecordingHost host(dir.path());
    host.repair = true;
    EXPECT_EQ(ScanTree(host).size(), 1u);  // the folder's row
    EXPECT_TRUE(Exists(path));
}

TEST(NameRepair, AFileRenamedInThisScanIsNotTestedAgain) {
    // The listing in progress may yield the new name too; in a report-only
    // scan the file is still damaged and would be reported twice.
    TempDir dir;
    std::string path = dir / "plan .pdf";
    ASSERT_TRUE(WriteFile(path, DamagedPdf()));
    RecordingHost host(dir.path());
    ScanGate gate;
    Scan scan(host, gate);
    scan.CheckAndRepairFile(W(path));
    scan.ConsiderFile(W(dir.path() + "\\"), L"plan.pdf", 400);
    EXPECT_EQ(host.Rows(),
              (std::vector<Row>{{kStatusDamaged, path}, {kStatusNameRepaired, "plan.pdf"}}));
}

// One damaged file under several names (hard links): its head is written
// back once, through the first name the walk meets, after which the others
// read as sound; each name with the trailing space is mended all the same,
// as the dry run foretells, and undo gives every name and byte back.
TEST(NameRepair, EveryNameOfAHardLinkedDamagedFileIsMended) {
    struct Case {
        const char* what;
        std::vector<const char*> names;  // the first is the file, the rest its links
        std::vector<const char*> mended;
    };
    const Case cases[] = {
        {"two spaced names", {"report .pdf", "copy .pdf"}, {"report.pdf", "copy.pdf"}},
        {"a sound name in another folder",
         {"a\\doc1.doc", "b\\doc1 .doc"},
         {"a\\doc1.doc", "b\\doc1.doc"}},
    };
    // Report-only, the renames of both names wait in one batch together.
    for (bool repair : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (repair ? ", repair on" : ", report only"));
            TempDir dir;
            const std::string tree = dir / "tree";
            ASSERT_TRUE(MakeDir(tree));
            ASSERT_TRUE(MakeDir(tree + "\\a"));
            ASSERT_TRUE(MakeDir(tree + "\\b"));
            const std::string original = FileContent(SampleTypes()[1].head);
            ASSERT_TRUE(WriteFile(tree + "\\" + c.names[0], Damage(original)));
            for (size_t i = 1; i < c.names.size(); ++i)
                ASSERT_TRUE(CreateHardLinkA((tree + "\\" + c.names[i]).c_str(),
                                            (tree + "\\" + c.names[0]).c_str(), nullptr));
            const std::vector<std::string> before = SnapshotTree(tree);

            const auto [foretold, scanned] = ForetellThenScan(
                tree, dir / "scan.journal", [&](RecordingHost& host) { host.repair = repair; });
            EXPECT_EQ(scanned, foretold);
            for (const char* name : c.mended)
                EXPECT_EQ(ReadFile(tree + "\\" + name), repair ? original : Damage(original))
                    << name;
            for (const char* name : c.names) {
                if (std::string(name).find(' ') != std::string::npos) {
                    EXPECT_FALSE(Exists(tree + "\\" + name)) << name;
                }
            }

            EXPECT_EQ(UndoJournal(W(dir / "scan.journal"), [](const UndoRow&) {}), kUndoAllDone);
            EXPECT_EQ(SnapshotTree(tree), before);
        }
    }
}

// A stop that comes while the spaced name of a hard-linked file waits its
// turn: the head that name reads was written back already, so no later scan
// takes the file for damaged and gives the name back. The stop must not
// leave a sound file under the damaged name.
TEST(NameRepair, AStopNeverLeavesAHardLinkedFileSoundUnderItsSpacedName) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(MakeDir(tree + "\\a"));
    ASSERT_TRUE(MakeDir(tree + "\\b"));
    const std::string original = FileContent(SampleTypes()[1].head);
    const std::string first = tree + "\\a\\doc1.doc", spaced = tree + "\\b\\doc1 .doc";
    ASSERT_TRUE(WriteFile(first, Damage(original)));
    ASSERT_TRUE(CreateHardLinkA(spaced.c_str(), first.c_str(), nullptr));

    RecordingHost host(tree);
    host.repair = true;
    ScanGate gate;
    host.onStatus = [&](const std::string& text) {
        if (text == spaced) gate.Stop();
    };
    Journal journal(W(dir / "scan.journal"));
    ScanMain(host, gate, &journal);
    journal.Close();

    ASSERT_EQ(ReadFile(first), original);
    EXPECT_FALSE(Exists(spaced)) << "sound head left under the spaced name; rows: "
                                 << testing::PrintToString(host.Rows());
    EXPECT_TRUE(ReadFile(tree + "\\b\\doc1.doc") == original);
}

}  // namespace
}  // namespace fixer::test
