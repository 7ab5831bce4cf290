// fixer-cli.exe --journal and --undo, run as real processes: a scan and its
// undo give the tree back; a scan killed at any moment undoes to the tree it
// found; a journal that cannot be written stops every change.
#include "scan/undo.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "scan/journal.h"
#include "scan/scan_host.h"
#include "tests/support/damaged_tree.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

std::string CliPath() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1) + "fixer-cli.exe";
}

// One run of fixer-cli.exe, its standard output in a file (a pipe could
// hold a killed child's last words back).
class Cli {
  public:
    explicit Cli(const std::string& arguments) : out_(scratch_ / "out.txt") {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(out_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        std::string command = "\"" + CliPath() + "\" " + arguments;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &si, &pi_))
            ADD_FAILURE() << "cannot start " << command;
        CloseHandle(out);
    }
    ~Cli() {
        if (pi_.hProcess) {
            Kill();
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }

    DWORD Wait() {
        DWORD code = 0xFFFFFFFF;
        if (pi_.hProcess && WaitForSingleObject(pi_.hProcess, 120000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    void Kill() {
        TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 30000);
    }
    // Rows as index, status, path.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        std::string out = ReadFile(out_);
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = out.substr(start, end - start);
            std::vector<std::string> fields;
            std::size_t from = 0;
            for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos;
                 from = tab + 1)
                fields.push_back(line.substr(from, tab - from));
            fields.push_back(line.substr(from));
            rows.push_back(fields);
        }
        return rows;
    }
    std::string Output() const { return ReadFile(out_); }

  private:
    TempDir scratch_;
    std::string out_;
    PROCESS_INFORMATION pi_{};
};

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// Several copies of the tree with every mark, so a scan takes a while.
void LayOutTrees(const std::string& root, int copies) {
    ASSERT_TRUE(MakeDir(root));
    for (int i = 0; i < copies; ++i) {
        std::string copy = root + "\\copy" + std::to_string(i);
        ASSERT_TRUE(MakeDir(copy));
        ASSERT_TRUE(LayOutDamagedTree(copy));
    }
}

std::vector<std::string> Statuses(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> statuses;
    for (const auto& row : rows) statuses.push_back(row.size() == 3 ? row[1] : "(not a row)");
    return statuses;
}

TEST(CliUndo, ScanThenUndoGivesTheTreeBackAndASecondUndoChangesNothing) {
    TempDir dir;
    std::string tree = dir / "tree";
    LayOutTrees(tree, 1);
    std::vector<std::string> before = SnapshotTree(tree);
    std::string journal = dir / "\xC8\xD5\xD6\xBE 1.journal";  // 日志 1.journal

    Cli scan("--repair --journal " + Quote(journal) + " " + Quote(tree));
    EXPECT_EQ(scan.Wait(), 1u) << scan.Output();
    ASSERT_TRUE(Exists(journal));
    ASSERT_NE(SnapshotTree(tree), before);

    Cli undo("--undo " + Quote(journal));
    EXPECT_EQ(undo.Wait(), 0u) << undo.Output();
    auto rows = undo.Rows();
    ASSERT_FALSE(rows.empty());
    // Newest first, one row per record, by its line number: every line but
    // the version line and those that note a head's last-write time.
    std::vector<std::string> records;
    const std::string text = ReadFile(journal);
    for (std::size_t start = 0, end, line = 0;
         (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++line)
        if (line > 0 && text.compare(start, 10, "head-done\t") != 0)
            records.insert(records.begin(), std::to_string(line));
    ASSERT_EQ(rows.size(), records.size()) << undo.Output();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3u) << undo.Output();
        EXPECT_EQ(rows[i][0], records[i]);
        EXPECT_TRUE(rows[i][1] == kUndoDone || rows[i][1] == kUndoNothing) << rows[i][1];
        EXPECT_EQ(rows[i][2].rfind(tree, 0), 0u) << rows[i][2];
    }
    EXPECT_EQ(SnapshotTree(tree), before);

    Cli again("--undo " + Quote(journal));
    EXPECT_EQ(again.Wait(), 0u);
    EXPECT_EQ(Statuses(again.Rows()), std::vector<std::string>(rows.size(), kUndoNothing));
    EXPECT_EQ(SnapshotTree(tree), before);
}

TEST(CliUndo, AScanKilledAtAnyMomentUndoesToTheTreeItFound) {
    // How long a whole scan takes here, start-up included.
    DWORD full = 0;
    std::size_t fullRecords = 0;
    auto records = [](const std::string& journal) {
        std::string text = ReadFile(journal);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    {
        TempDir dir;
        LayOutTrees(dir / "tree", 4);
        DWORD start = GetTickCount();
        Cli scan("--repair --journal " + Quote(dir / "scan.journal") + " " + Quote(dir / "tree"));
        scan.Wait();
        full = GetTickCount() - start;
        fullRecords = records(dir / "scan.journal");
    }
    unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a whole scan " << full << " ms");
    std::mt19937 random(seed);
    std::string reached;
    for (int round = 0; round < 8; ++round) {
        DWORD delay = std::uniform_int_distribution<DWORD>(0, full)(random);
        SCOPED_TRACE(testing::Message() << "killed after " << delay << " ms");
        TempDir dir;
        std::string tree = dir / "tree";
        LayOutTrees(tree, 4);
        std::vector<std::string> before = SnapshotTree(tree);
        std::string journal = dir / "scan.journal";
        {
            Cli scan("--repair --journal " + Quote(journal) + " " + Quote(tree));
            Sleep(delay);
            scan.Kill();
        }
        if (!Exists(journal)) {
            EXPECT_EQ(SnapshotTree(tree), before);
            continue;
        }
        Cli undo("--undo " + Quote(journal));
        EXPECT_EQ(undo.Wait(), 0u) << undo.Output();
        EXPECT_EQ(SnapshotTree(tree), before);
        reached += " " + std::to_string(records(journal));
    }
    std::printf("journal lines of the killed scans:%s (a whole scan: %u)\n", reached.c_str(),
                static_cast<unsigned>(fullRecords));
}

// The kind of the journal's last whole record: "head-done", "rename", ...
std::string LastRecordKind(const std::string& journal) {
    const std::string text = ReadFile(journal);
    const std::size_t end = text.rfind("\r\n");
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind("\r\n", end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 2;
    return text.substr(from, text.find('\t', from) - from);
}

TEST(CliUndo, ARepairScanAfterAKillGivesEveryRepairedFileItsNameBack) {
    // Killed just after a head is written back, the sound file must not sit
    // under the damaged name: a second scan takes it for healthy and never
    // renames it, so no kill may leave that state.
    constexpr int kFiles = 150;
    auto spaced = [](int i) { return "f" + std::to_string(1000 + i) + " .pdf"; };
    auto mended = [](int i) { return "f" + std::to_string(1000 + i) + ".pdf"; };
    bool landed = false;
    for (int round = 0; round < 20 && !landed; ++round) {
        TempDir dir;
        const std::string tree = dir / "tree";
        ASSERT_TRUE(MakeDir(tree));
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(WriteFile(tree + "\\" + spaced(i), DamagedPdf(300 + i)));
        const std::string journal = dir / "scan.journal";
        {
            Cli scan("--repair --journal " + Quote(journal) + " " + Quote(tree));
            const DWORD start = GetTickCount();
            while (LastRecordKind(journal) != "head-done" && GetTickCount() - start < 60000)
                Sleep(0);
            scan.Kill();
        }
        // The kill came just after a head was written back.
        if (LastRecordKind(journal) != "head-done") continue;
        landed = true;
        Cli again("--repair --journal " + Quote(journal) + " " + Quote(tree));
        // Damage left behind by the kill is found again: 1.
        EXPECT_EQ(again.Wait(), 1u) << again.Output();
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(spaced(i));
            EXPECT_FALSE(Exists(tree + "\\" + spaced(i)));
            EXPECT_TRUE(ReadFile(tree + "\\" + mended(i)) == PdfContent(300 + i))
                << "the repaired file is not under its own name";
        }
    }
    ASSERT_TRUE(landed) << "no kill came just after a head was written back";
}

TEST(CliUndo, AJournalThatCannotBeWrittenStopsEveryChange) {
    TempDir dir;
    TempDir trees;
    std::string tree = trees / "tree";
    LayOutTrees(tree, 1);
    std::vector<std::string> before = SnapshotTree(tree);
    std::string journal = dir / "missing\\scan.journal";
    Cli scan("--repair --journal " + Quote(journal) + " " + Quote(tree));
    scan.Wait();
    EXPECT_EQ(SnapshotTree(tree), before);
    auto statuses = Statuses(scan.Rows());
    EXPECT_GT(std::count(statuses.begin(), statuses.end(), kStatusNotJournaled), 0)
        << scan.Output();
    for (const char* made : {kStatusIniDeleted, kStatusRepaired, kStatusNameRepaired})
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), made), 0) << made;
    EXPECT_FALSE(Exists(dir / "missing"));
}

// A file that is not a journal (a typo naming a document, a folder) stops the
// run before the walk: it would change nothing and still look like a scan.
TEST(CliUndo, AJournalFileThatIsNotAJournalStopsAtOnceWithTwo) {
    TempDir dir;
    std::string foreign = dir / "notes.txt";
    ASSERT_TRUE(WriteFile(foreign, "my own notes\r\n"));
    std::string tree = dir / "tree";
    LayOutTrees(tree, 1);
    std::vector<std::string> before = SnapshotTree(tree);
    for (const std::string& journal : {foreign, tree}) {
        SCOPED_TRACE(journal);
        Cli scan("--repair --journal " + Quote(journal) + " " + Quote(tree));
        EXPECT_EQ(scan.Wait(), 2u) << scan.Output();
        EXPECT_EQ(scan.Output().find('\t'), std::string::npos) << scan.Output();
        EXPECT_NE(scan.Output().find("not a journal"), std::string::npos) << scan.Output();
    }
    EXPECT_EQ(SnapshotTree(tree), before);
    EXPECT_EQ(ReadFile(foreign), "my own notes\r\n");
}

// The journal named on standard error at the end of a scan; empty for none.
std::string JournalNamedIn(const std::string& output) {
    const std::string mark = "--undo \"";
    const std::size_t at = output.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t from = at + mark.size();
    return output.substr(from, output.find('"', from) - from);
}

// Without --journal a scan still keeps one, where the window keeps its own,
// so no run is beyond undo; --no-journal opts out.
TEST(CliUndo, AScanKeepsAJournalInTheWindowsFolderUnlessToldNotTo) {
    TempDir dir;
    std::string tree = dir / "tree";
    LayOutTrees(tree, 1);
    std::vector<std::string> before = SnapshotTree(tree);

    Cli scan("--repair " + Quote(tree));
    EXPECT_EQ(scan.Wait(), 1u) << scan.Output();
    const std::string journal = JournalNamedIn(scan.Output());
    ASSERT_FALSE(journal.empty()) << scan.Output();
    const std::string folder =
        Narrow(DefaultJournalPath().substr(0, DefaultJournalPath().rfind(L'\\') + 1));
    EXPECT_EQ(journal.rfind(folder, 0), 0u) << journal;
    ASSERT_TRUE(Exists(journal));
    ASSERT_NE(SnapshotTree(tree), before);
    Cli undo("--undo " + Quote(journal));
    EXPECT_EQ(undo.Wait(), 0u) << undo.Output();
    EXPECT_EQ(SnapshotTree(tree), before);
    DeleteFileA(journal.c_str());

    Cli unjournaled("--repair --no-journal " + Quote(tree));
    EXPECT_EQ(unjournaled.Wait(), 1u) << unjournaled.Output();
    EXPECT_TRUE(JournalNamedIn(unjournaled.Output()).empty()) << unjournaled.Output();
    EXPECT_NE(SnapshotTree(tree), before);

    Cli both("--no-journal --journal " + Quote(dir / "j") + " " + Quote(tree));
    EXPECT_EQ(both.Wait(), 2u);
}

TEST(CliUndo, UndoOfAJournalThatCannotBeReadExitsWithTwo) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "notes.txt", "attr\tC:\\x\t0x2\t0x20\r\n"));
    for (const std::string& args :
         {"--undo " + Quote(dir / "missing.journal"), "--undo " + Quote(dir / "notes.txt"),
          "--undo " + Quote(dir / "notes.txt") + " " + Quote(dir.path()), std::string("--undo")}) {
        SCOPED_TRACE(args);
        Cli undo(args);
        EXPECT_EQ(undo.Wait(), 2u);
        EXPECT_TRUE(undo.Rows().empty() || undo.Output().find('\t') == std::string::npos)
            << undo.Output();
    }
}

// A dry run lists what the same scan would do and leaves the tree exactly as
// it was: no folder, no desktop.ini, no head, no name changed, no journal.
TEST(CliUndo, ADryRunListsTheRowsOfARepairAndChangesNothing) {
    TempDir dir;
    std::string tree = dir / "tree";
    LayOutTrees(tree, 1);
    // Changes the scan would find it cannot make: a name that an earlier
    // rename of the same scan takes, and a damaged file and a desktop.ini
    // that another program holds without letting them be moved or deleted.
    const std::string odd = tree + "\\odd";
    ASSERT_TRUE(MakeDir(odd));
    ASSERT_TRUE(WriteFile(odd + "\\c .pdf", DamagedPdf(300)));
    ASSERT_TRUE(WriteFile(odd + "\\c  .pdf", DamagedPdf(400)));
    ASSERT_TRUE(WriteFile(odd + "\\held .pdf", DamagedPdf(500)));
    ASSERT_TRUE(WriteFile(odd + "\\desktop.ini", "[.ShellClassInfo]\r\n"));
    // And changes the scan can make only after another: a damaged file that
    // takes the name of the desktop.ini deleted before it, a desktop.ini
    // that would read as damaged, were it not deleted first; and one that
    // cannot be made undoable, being larger than a record saves.
    const std::string inis = tree + "\\inis";
    for (const char* sub : {"", "\\a", "\\b", "\\c"}) ASSERT_TRUE(MakeDir(inis + sub));
    ASSERT_TRUE(WriteFile(inis + "\\a\\desktop.ini", "[.ShellClassInfo]\r\n"));
    ASSERT_TRUE(WriteFile(inis + "\\a\\desktop .ini", DamagedPdf(300)));
    ASSERT_TRUE(WriteFile(inis + "\\b\\desktop.ini", DamagedPdf(300)));
    ASSERT_TRUE(WriteFile(inis + "\\c\\desktop.ini", std::string(3 << 20, ';')));
    std::vector<HANDLE> held;
    for (const std::string& path : {odd + "\\held .pdf", odd + "\\desktop.ini"}) {
        held.push_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    struct Release {
        std::vector<HANDLE>& handles;
        ~Release() {
            for (HANDLE h : handles) CloseHandle(h);
        }
    } release{held};
    const std::vector<std::string> before = SnapshotTree(tree);
    auto rowsOf = [](const Cli& run) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : run.Rows())
            if (row.size() == 3) rows.push_back(row);
        return rows;
    };

    Cli dry("--repair --all-extensions --dry-run " + Quote(tree));
    EXPECT_EQ(dry.Wait(), 1u) << dry.Output();
    EXPECT_EQ(SnapshotTree(tree), before);
    EXPECT_TRUE(JournalNamedIn(dry.Output()).empty()) << dry.Output();
    EXPECT_NE(dry.Output().find("dry run"), std::string::npos) << dry.Output();

    // The same scan, keeping its journal.
    Cli real("--repair --all-extensions --journal " + Quote(dir / "scan.journal") + " " +
             Quote(tree));
    EXPECT_EQ(real.Wait(), 1u) << real.Output();
    EXPECT_NE(SnapshotTree(tree), before);
    const auto dryRows = rowsOf(dry);
    EXPECT_EQ(dryRows, rowsOf(real));
    for (const char* status :
         {"----------修复目录", "----------删除病毒文件", "修复", "----------修复文件名",
          "----------修复文件名失败", "----------删除病毒文件失败"}) {
        bool seen = false;
        for (const auto& row : dryRows) seen = seen || row[1] == status;
        EXPECT_TRUE(seen) << status;
    }
    bool renamedToIni = false;
    for (const auto& row : dryRows)
        renamedToIni =
            renamedToIni || (row[1] == "----------修复文件名" && row[2] == "desktop.ini");
    EXPECT_TRUE(renamedToIni);

    Cli refused("--dry-run --journal " + Quote(dir / "j") + " " + Quote(tree));
    EXPECT_EQ(refused.Wait(), 2u) << refused.Output();
}

}  // namespace
}  // namespace fixer::test
