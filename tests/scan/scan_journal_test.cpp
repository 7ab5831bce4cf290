// The scan with a journal: undoing the journal of a scan gives the tree back,
// and a scan whose journal cannot be written changes nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/journal.h"
#include "scan/scan.h"
#include "scan/undo.h"
#include "tests/support/damaged_tree.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

std::vector<std::string> StatusesOf(const std::vector<Row>& rows) {
    std::vector<std::string> statuses;
    for (const Row& r : rows) statuses.push_back(r.first);
    return statuses;
}

TEST(ScanJournal, UndoGivesBackEveryByteNameAttributeAndTime) {
    for (bool repair : {true, false}) {
        SCOPED_TRACE(repair ? "repair on" : "report only");
        TempDir dir;
        std::string tree = dir / "tree";
        ASSERT_TRUE(MakeDir(tree));
        ASSERT_TRUE(LayOutDamagedTree(tree));
        std::vector<std::string> before = SnapshotTree(tree);

        RecordingHost host(tree);
        host.repair = repair;
        Journal journal(dir / "scan.journal");
        ScanGate gate;
        ScanMain(host, gate, &journal);
        journal.Close();
        std::vector<std::string> statuses = StatusesOf(host.Rows());
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kStatusNotJournaled), 0);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kStatusIniDeleted), 4);
        EXPECT_GE(std::count(statuses.begin(), statuses.end(), kStatusNameRepaired), 3);
        ASSERT_NE(SnapshotTree(tree), before);

        std::vector<UndoRow> rows;
        EXPECT_EQ(UndoJournal(dir / "scan.journal", [&](const UndoRow& r) { rows.push_back(r); }),
                  kUndoAllDone);
        for (const UndoRow& r : rows)
            EXPECT_TRUE(r.status == kUndoDone || r.status == kUndoNothing)
                << r.index << " " << EncodePath(r.path);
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
    Journal journal(dir / "missing\\scan.journal");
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

}  // namespace
}  // namespace fixer::test
