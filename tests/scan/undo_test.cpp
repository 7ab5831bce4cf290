// Undo of a journal, on real trees: every kind of change is taken back to
// the byte, name, attribute and time; what the user changed since is left
// alone; a record whose change was never made undoes harmlessly.
#include "scan/undo.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scan/identity.h"
#include "scan/journal.h"
#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

const std::string kIni = "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n";
const std::string kDamagedName =
    "\xB1\xA8\xB8\xE6\x95\x5C .pdf";  // 报告 + a trail byte 0x5C, then a space
const std::string kRepairedName = "\xB1\xA8\xB8\xE6\x95\x5C.pdf";

// A disguised folder with its desktop.ini and a damaged, hidden file whose
// name got a trailing space; every entry has a time of its own.
void LayOutTree(const std::string& root) {
    std::string folder = root + "\\disguised";
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_TRUE(WriteFile(folder + "\\desktop.ini", kIni));
    ASSERT_TRUE(WriteFile(folder + "\\" + kDamagedName, Damage(PdfContent(300))));
    ASSERT_TRUE(SetTimes(folder + "\\desktop.ini", PastTime(1), PastTime(2)));
    ASSERT_TRUE(SetTimes(folder + "\\" + kDamagedName, PastTime(3), PastTime(4)));
    ASSERT_TRUE(SetFileAttributesA(
        (folder + "\\desktop.ini").c_str(),
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((folder + "\\" + kDamagedName).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetTimes(folder, PastTime(5), PastTime(6)));
    ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Makes the scan's changes to the tree in the scan's order, each recorded
// first. Stops after `budget` records; the last record allowed may be left
// without its change, as a scan killed between the two leaves it.
class ScanChanges {
  public:
    ScanChanges(Journal& journal, int budget = 1000, bool makeLast = true)
        : journal_(journal), budget_(budget), makeLast_(makeLast) {}

    void Run(const std::string& root) {
        std::string folder = root + "\\disguised";
        std::string ini = folder + "\\desktop.ini";
        std::string damaged = folder + "\\" + kDamagedName;
        Change([&] { return journal_.Attributes(W(folder), 32); },
               [&] { return SetFileAttributesA(folder.c_str(), 32) != 0; });
        Change([&] { return journal_.Attributes(W(ini), 32); },
               [&] { return SetFileAttributesA(ini.c_str(), 32) != 0; });
        Change([&] { return journal_.Delete(W(ini)); },
               [&] { return DeleteFileA(ini.c_str()) != 0; });
        HANDLE h = CreateFileA(damaged.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        Bytes written;
        {
            FileHandle file(h);
            Bytes head(100);
            DWORD got = 0;
            ASSERT_TRUE(::ReadFile(h, head.data(), 100, &got, nullptr) && got == 100);
            Bytes inverted = head;
            for (auto& b : inverted) b ^= 0xFF;
            written = inverted;
            Change([&] { return journal_.Head(W(damaged), file, head, inverted); },
                   [&] {
                       DWORD written = 0;
                       return SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
                              ::WriteFile(h, inverted.data(), 100, &written, nullptr) &&
                              written == 100;
                   });
        }
        std::string repaired = folder + "\\" + kRepairedName;
        Change([&] { return journal_.Attributes(W(damaged), 32); },
               [&] { return SetFileAttributesA(damaged.c_str(), 32) != 0; });
        FileHandle renaming;
        Change([&] { return journal_.Rename(W(damaged), W(repaired), written, renaming); },
               [&] { return RenameOpenFile(renaming, W(repaired)); });
    }

    int records = 0;

  private:
    void Change(const std::function<JournalEntry()>& record, const std::function<bool()>& make) {
        if (budget_ <= 0) return;
        JournalEntry entry = record();
        ASSERT_NE(entry, JournalEntry::kFailed);
        if (entry != JournalEntry::kRecorded) return;
        ++records;
        if (--budget_ == 0 && !makeLast_) return;
        ASSERT_TRUE(make());
    }

    Journal& journal_;
    int budget_;
    bool makeLast_;
};

struct Undone {
    int exitCode;
    std::vector<UndoRow> rows;
    std::vector<std::string> statuses() const {
        std::vector<std::string> s;
        for (const UndoRow& r : rows) s.push_back(r.status);
        return s;
    }
    const UndoRow* RowFor(const std::string& path) const {
        for (const UndoRow& r : rows)
            if (r.path == W(path)) return &r;
        return nullptr;
    }
};

Undone Undo(const std::string& journal) {
    Undone u;
    u.exitCode = UndoJournal(W(journal), [&](const UndoRow& row) { u.rows.push_back(row); });
    return u;
}

// A whole scan of the tree, as the window runs it, kept in that journal (an
// existing one is appended to).
void ScanWithJournal(const std::string& tree, const std::string& journalPath, bool repair) {
    RecordingHost host(tree);
    host.repair = repair;
    ScanGate gate;
    Journal journal(W(journalPath));
    ScanMain(host, gate, &journal);
    journal.Close();
}

TEST(Undo, TakesBackEveryKindOfChangeAndASecondUndoChangesNothing) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    LayOutTree(dir / "tree");
    std::vector<std::string> before = SnapshotTree(dir / "tree");
    Journal journal(W(dir / "scan.journal"));
    ScanChanges changes(journal);
    changes.Run(dir / "tree");
    journal.Close();
    ASSERT_EQ(changes.records, 6);
    ASSERT_NE(SnapshotTree(dir / "tree"), before);

    Undone first = Undo(dir / "scan.journal");
    EXPECT_EQ(first.exitCode, kUndoAllDone);
    EXPECT_EQ(first.statuses(), std::vector<std::string>(6, kUndoDone));
    // Newest first, numbered as in the journal; a rename names the old path.
    ASSERT_EQ(first.rows.size(), 6u);
    EXPECT_EQ(first.rows.front().index, 6);
    EXPECT_EQ(first.rows.front().path, W(dir / "tree\\disguised\\" + kDamagedName));
    EXPECT_EQ(first.rows.back().index, 1);
    EXPECT_EQ(SnapshotTree(dir / "tree"), before);

    Undone second = Undo(dir / "scan.journal");
    EXPECT_EQ(second.exitCode, kUndoAllDone);
    EXPECT_EQ(second.statuses(), std::vector<std::string>(6, kUndoNothing));
    EXPECT_EQ(SnapshotTree(dir / "tree"), before);
}

TEST(Undo, AScanStoppedAfterAnyRecordUndoesToTheTreeItFound) {
    for (int budget = 1; budget <= 6; ++budget) {
        for (bool madeLast : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << budget << " records, last change made: " << madeLast);
            TempDir dir;
            ASSERT_TRUE(MakeDir(dir / "tree"));
            LayOutTree(dir / "tree");
            std::vector<std::string> before = SnapshotTree(dir / "tree");
            Journal journal(W(dir / "scan.journal"));
            ScanChanges(journal, budget, madeLast).Run(dir / "tree");
            journal.Close();
            Undone undone = Undo(dir / "scan.journal");
            EXPECT_EQ(undone.exitCode, kUndoAllDone);
            ASSERT_EQ(undone.rows.size(), static_cast<std::size_t>(budget));
            EXPECT_EQ(undone.rows.front().status, madeLast ? kUndoDone : kUndoNothing);
            EXPECT_EQ(SnapshotTree(dir / "tree"), before);
        }
    }
}

TEST(Undo, LeavesWhatTheUserChangedSinceAndSaysSo) {
    const std::string repaired = kRepairedName;
    const std::string damaged = kDamagedName;
    using Action = std::function<void(const std::string& folder)>;
    using Witness = std::function<std::string(const std::string& folder)>;
    struct Case {
        const char* what;
        Action change;
        Witness witness;          // what the user made, which undo must keep
        std::string changedPath;  // relative to the folder
        const char* status;
    };
    Witness repairedBytes = [&](const std::string& f) { return ReadFile(f + "\\" + repaired); };
    const Case cases[] = {
        {"head written again",
         [&](const std::string& f) {
             ASSERT_TRUE(WriteFile(f + "\\" + repaired, "%PDF-1.7 " + PdfContent(291)));
         },
         repairedBytes, damaged, kUndoChangedSince},
        {"grown by a byte",
         [&](const std::string& f) {
             ASSERT_TRUE(WriteFile(f + "\\" + repaired, repairedBytes(f) + "!"));
         },
         repairedBytes, damaged, kUndoChangedSince},
        {"renamed again",
         [&](const std::string& f) {
             ASSERT_TRUE(MoveFileA((f + "\\" + repaired).c_str(), (f + "\\mine.pdf").c_str()));
         },
         [&](const std::string& f) { return ReadFile(f + "\\mine.pdf"); }, damaged, kUndoMissing},
        {"old name taken",
         [&](const std::string& f) {
             ASSERT_TRUE(WriteFile(f + "\\" + damaged, "a new file of mine"));
         },
         [&](const std::string& f) {
             return ReadFile(f + "\\" + damaged) + "|" + repairedBytes(f);
         },
         damaged, kUndoNameTaken},
        {"gone, and another file under the old name",
         [&](const std::string& f) {
             ASSERT_TRUE(DeleteFileA((f + "\\" + repaired).c_str()));
             ASSERT_TRUE(WriteFile(f + "\\" + damaged, "a new file of mine"));
         },
         [&](const std::string& f) { return ReadFile(f + "\\" + damaged); }, damaged, kUndoMissing},
        {"desktop.ini made anew",
         [&](const std::string& f) {
             ASSERT_TRUE(WriteFile(f + "\\desktop.ini", "[.ShellClassInfo]\r\n"));
         },
         [&](const std::string& f) { return ReadFile(f + "\\desktop.ini"); }, "desktop.ini",
         kUndoChangedSince},
        {"folder hidden again",
         [&](const std::string& f) {
             ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_HIDDEN));
         },
         [&](const std::string& f) { return std::to_string(GetFileAttributesA(f.c_str()) & 7); },
         "", kUndoChangedSince},
        {"folder deleted", [&](const std::string& f) { RemoveTree(f); },
         [&](const std::string& f) { return std::string(Exists(f) ? "there" : "gone"); },
         "desktop.ini", kUndoMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(MakeDir(dir / "tree"));
        LayOutTree(dir / "tree");
        Journal journal(W(dir / "scan.journal"));
        ScanChanges(journal).Run(dir / "tree");
        journal.Close();
        std::string folder = dir / "tree\\disguised";
        c.change(folder);
        std::string made = c.witness(folder);
        ASSERT_FALSE(made.empty());

        Undone undone = Undo(dir / "scan.journal");
        EXPECT_EQ(undone.exitCode, kUndoIncomplete);
        // The first row about that path is that of its newest record.
        const UndoRow* row =
            undone.RowFor(c.changedPath.empty() ? folder : folder + "\\" + c.changedPath);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->status, c.status);
        EXPECT_EQ(c.witness(folder), made);
        // The file's older records (its head, its attributes) stay undone
        // for the same reason as its rename.
        if (c.changedPath == damaged) {
            for (const UndoRow& r : undone.rows)
                if (r.path == W(folder + "\\" + damaged)) {
                    EXPECT_EQ(r.status, c.status) << r.index;
                }
        }
    }
}

// Put aside before it goes, so that the new entry cannot reuse its identity.
void ReplaceFolder(const std::string& folder) {
    ASSERT_TRUE(MoveFileA(folder.c_str(), (folder + "-old").c_str()));
    ASSERT_TRUE(MakeDir(folder));
    RemoveTree(folder + "-old");
}

TEST(Undo, ObjectsMadeAnewUnderTheOldNamesAreLeftAlone) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    LayOutTree(dir / "tree");
    const std::string repairedHead = dir / "tree\\g.pdf";
    ASSERT_TRUE(WriteFile(repairedHead, Damage(PdfContent(500))));
    const std::string restored = dir / "tree\\h.pdf", movedAside = dir / "tree\\h-mine.pdf";
    ASSERT_TRUE(WriteFile(restored, Damage(PdfContent(600))));
    ScanWithJournal(dir / "tree", dir / "scan.journal", true);
    const std::string folder = dir / "tree\\disguised";
    ASSERT_FALSE(Exists(folder + "\\desktop.ini"));
    // The user deletes the folder and makes one of that name, and replaces
    // the repaired file by a copy of it.
    ReplaceFolder(folder);
    ASSERT_TRUE(MoveFileA(repairedHead.c_str(), (repairedHead + ".old").c_str()));
    ASSERT_TRUE(WriteFile(repairedHead, PdfContent(500)));
    ASSERT_TRUE(DeleteFileA((repairedHead + ".old").c_str()));
    // And moves another repaired file aside, putting the damaged one back
    // from a copy: the file the scan changed is not there to be undone.
    ASSERT_TRUE(MoveFileA(restored.c_str(), movedAside.c_str()));
    ASSERT_TRUE(WriteFile(restored, Damage(PdfContent(600))));

    Undone undone = Undo(dir / "scan.journal");
    EXPECT_EQ(undone.exitCode, kUndoIncomplete);
    EXPECT_EQ(ReadFile(restored), Damage(PdfContent(600)));
    EXPECT_EQ(ReadFile(movedAside), PdfContent(600));
    for (const std::string& path : {folder, folder + "\\desktop.ini", repairedHead, restored}) {
        const UndoRow* row = undone.RowFor(path);
        ASSERT_NE(row, nullptr) << path;
        EXPECT_EQ(row->status, kUndoMissing) << path;
    }
    // Not hidden again, given no desktop.ini, and the copy keeps its head.
    EXPECT_EQ(GetFileAttributesA(folder.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
    EXPECT_FALSE(Exists(folder + "\\desktop.ini"));
    EXPECT_EQ(ReadFile(repairedHead), PdfContent(500));
}

// A desktop.ini that is one file under two names (a hard link) has one
// attribute word: clearing its hidden and system bits through the name in
// the tree would clear them under the other name too, whether that name is
// in the tree or outside it. After the scan and its undo every name holds
// its bytes and its word.
TEST(Undo, ADesktopIniOfTwoNamesKeepsItsWordUnderBoth) {
    for (const char* otherName : {"tree\\b\\desktop.ini", "elsewhere.ini"}) {
        TempDir dir;
        const std::string first = dir / "tree\\a\\desktop.ini", other = dir / otherName;
        ASSERT_TRUE(MakeDir(dir / "tree"));
        ASSERT_TRUE(MakeDir(dir / "tree\\a"));
        ASSERT_TRUE(MakeDir(dir / "tree\\b"));
        ASSERT_TRUE(WriteFile(first, kIni));
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), first.c_str(), nullptr));
        const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        ASSERT_TRUE(SetFileAttributesA(first.c_str(), hidden));
        ScanWithJournal(dir / "tree", dir / "scan.journal", false);
        if (Exists(other)) {
            EXPECT_EQ(GetFileAttributesA(other.c_str()) & 7u, hidden) << other << " after the scan";
        }

        Undone undone = Undo(dir / "scan.journal");
        EXPECT_EQ(undone.exitCode, kUndoAllDone) << otherName;
        for (const std::string& ini : {first, other}) {
            EXPECT_EQ(ReadFile(ini), kIni) << ini;
            EXPECT_EQ(GetFileAttributesA(ini.c_str()) & 7u, hidden) << ini;
        }
    }
}

TEST(Undo, AJournalThatCannotBeReadUndoesNothing) {
    TempDir dir;
    std::string first = std::string(kJournalFirstLine) + "\r\n";
    std::string hidden = dir / "hidden.txt";
    ASSERT_TRUE(WriteFile(hidden, "x"));
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    // A record that, undone, would hide the file.
    std::string record = "attr\t" + EncodePath(ToUtf8(W(hidden))) + "\t0x22\t0x20\t-\r\n";
    ASSERT_TRUE(
        WriteFile(dir / "foreign.journal", "attr\t" + EncodePath(hidden) + "\t0x22\t0x20\r\n"));
    ASSERT_TRUE(WriteFile(dir / "open.journal", first + record));
    HANDLE writer = CreateFileA((dir / "open.journal").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    for (const char* name : {"missing.journal", "foreign.journal", "open.journal"}) {
        SCOPED_TRACE(name);
        Undone undone = Undo(dir / name);
        EXPECT_EQ(undone.exitCode, kUndoUnreadable);
        EXPECT_TRUE(undone.rows.empty());
    }
    CloseHandle(writer);
    EXPECT_EQ(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // A scan killed before its journal's first line was whole had changed
    // nothing: there is nothing to undo.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, first.size() - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(WriteFile(dir / "begun.journal", first.substr(0, cut)));
        Undone undone = Undo(dir / "begun.journal");
        EXPECT_EQ(undone.exitCode, kUndoAllDone);
        EXPECT_TRUE(undone.rows.empty());
    }

    // A damaged line is reported and the rest still undone; a last line
    // without its end was cut short before its change and is passed over.
    ASSERT_TRUE(WriteFile(dir / "damaged.journal",
                          first + record + "attr\tC:\\x\t0x1\t-\r\n" + "attr\tC:\\y\t0x"));
    Undone undone = Undo(dir / "damaged.journal");
    EXPECT_EQ(undone.exitCode, kUndoIncomplete);
    ASSERT_EQ(undone.rows.size(), 2u);
    EXPECT_EQ(undone.rows[0].status, kUndoBadRecord);
    EXPECT_EQ(undone.rows[0].index, 2);
    EXPECT_EQ(undone.rows[1].status, kUndoDone);
    EXPECT_NE(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The snapshot line of one entry of a tree, by its name.
std::string EntryOf(const std::vector<std::string>& snapshot, const std::string& name) {
    for (const std::string& line : snapshot)
        if (line.rfind(name + "|", 0) == 0) return line;
    return "";
}

FILETIME CreatedOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftCreationTime;
}

TEST(Undo, AHeadIsPutBackOnlyWhileItsFileHasTheLastWriteTimeTheScanLeft) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    // One the scan also renames, so its head is undone after the rename back.
    const std::string kept = tree + "\\kept .pdf";
    const std::string saved = tree + "\\saved.pdf";
    // And one renamed too that the user saves again: it keeps its new name.
    const std::string edited = tree + "\\edited .pdf";
    for (const std::string& path : {kept, saved, edited}) {
        ASSERT_TRUE(WriteFile(path, Damage(PdfContent(300))));
        ASSERT_TRUE(SetTimes(path, PastTime(3), PastTime(4)));
    }
    const std::vector<std::string> before = SnapshotTree(tree);
    const std::string journalPath = dir / "scan.journal";
    ScanWithJournal(tree, journalPath, true);
    ASSERT_EQ(ReadFile(tree + "\\kept.pdf"), PdfContent(300));
    const std::string repaired = ReadFile(saved);
    ASSERT_EQ(repaired, PdfContent(300));
    // The user saves the file again as it is: the same size and head, a new
    // last-write time (set, as two saves in one clock tick would share one).
    for (const std::string& path : {saved, tree + "\\edited.pdf"}) {
        ASSERT_TRUE(WriteFile(path, repaired));
        ASSERT_TRUE(SetTimes(path, PastTime(3), PastTime(9)));
    }
    const std::vector<std::string> savedAgain = SnapshotTree(tree);

    Undone undone = Undo(journalPath);
    EXPECT_EQ(undone.exitCode, kUndoIncomplete);
    const UndoRow* row = undone.RowFor(saved);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kUndoChangedSince);
    EXPECT_EQ(EntryOf(SnapshotTree(tree), "saved.pdf"), EntryOf(savedAgain, "saved.pdf"));
    row = undone.RowFor(edited);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kUndoChangedSince) << "its rename, the newest record of it";
    EXPECT_EQ(EntryOf(SnapshotTree(tree), "edited.pdf"), EntryOf(savedAgain, "edited.pdf"));
    // The untouched one is back to the byte, name, attribute and time: its
    // rename and its head undone, and no row for a line that notes a time.
    int keptRows = 0;
    for (const UndoRow& r : undone.rows) {
        if (r.path != W(kept) && r.path != W(tree + "\\kept.pdf")) continue;
        ++keptRows;
        EXPECT_EQ(r.status, kUndoDone) << r.index;
    }
    EXPECT_EQ(keptRows, 2);
    // And the folder's word, the other head, and the edited one's rename and
    // head (gone from its old name).
    EXPECT_EQ(undone.rows.size(), 6u);
    EXPECT_EQ(EntryOf(SnapshotTree(tree), "kept .pdf"), EntryOf(before, "kept .pdf"));
    if (IsWine()) {
        std::printf("creation time not compared: Wine reports the change time as creation time\n");
    } else {
        const FILETIME created = CreatedOf(kept), was = PastTime(3);
        EXPECT_EQ(CompareFileTime(&created, &was), 0);
    }

    // A journal without those lines (of a scan killed after a head, or
    // written before they were kept) undoes on identity, size and head alone.
    std::string content = ReadFile(journalPath), old;
    for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        if (content.compare(start, 10, "head-done\t") != 0)
            old += content.substr(start, end + 2 - start);
    ASSERT_LT(old.size(), content.size()) << "the scan noted no last-write time";
    ASSERT_TRUE(WriteFile(dir / "old.journal", old));
    undone = Undo(dir / "old.journal");
    EXPECT_EQ(undone.exitCode, kUndoAllDone);
    row = undone.RowFor(saved);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kUndoDone);
    EXPECT_EQ(SnapshotTree(tree), before);
}

// A scan that only reports renames the damaged files; a later one with
// repair, kept in the same journal, writes their heads back under the new
// names. Undone, each file goes back under its damaged name, where a second
// undo finds it as before the scans, not gone.
TEST(Undo, AJournalOfTwoScansOfTheSameFilesUndoesTwiceAsOneScanDoes) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    const std::string pdf = tree + "\\a .pdf", jpg = tree + "\\b .jpg";
    const std::string jpeg = FileContent(SampleTypes()[7].head, 300);
    ASSERT_TRUE(WriteFile(pdf, Damage(PdfContent(300))));
    ASSERT_TRUE(WriteFile(jpg, Damage(jpeg)));
    ASSERT_TRUE(SetTimes(pdf, PastTime(3), PastTime(4)));
    ASSERT_TRUE(SetTimes(jpg, PastTime(5), PastTime(6)));
    // So that the report-only scan resets its word, recorded before the rename.
    ASSERT_TRUE(SetFileAttributesA(jpg.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const std::vector<std::string> before = SnapshotTree(tree);
    const std::string journalPath = dir / "scan.journal";
    ScanWithJournal(tree, journalPath, false);
    ScanWithJournal(tree, journalPath, true);
    ASSERT_EQ(ReadFile(tree + "\\a.pdf"), PdfContent(300));
    ASSERT_EQ(ReadFile(tree + "\\b.jpg"), jpeg);

    Undone first = Undo(journalPath);
    EXPECT_EQ(first.exitCode, kUndoAllDone);
    EXPECT_EQ(SnapshotTree(tree), before);
    Undone second = Undo(journalPath);
    EXPECT_EQ(second.exitCode, kUndoAllDone);
    ASSERT_FALSE(second.rows.empty());
    EXPECT_EQ(second.statuses(), std::vector<std::string>(first.rows.size(), kUndoNothing));
    EXPECT_EQ(SnapshotTree(tree), before);

    // Under the damaged name now, one file saved whole by the user, the
    // other deleted and made anew: both are theirs and left as they are.
    ASSERT_TRUE(WriteFile(pdf, PdfContent(300)));
    ASSERT_TRUE(MoveFileA(jpg.c_str(), (jpg + ".old").c_str()));
    ASSERT_TRUE(WriteFile(jpg, jpeg));
    ASSERT_TRUE(DeleteFileA((jpg + ".old").c_str()));
    const std::vector<std::string> theirs = SnapshotTree(tree);
    Undone third = Undo(journalPath);
    EXPECT_EQ(third.exitCode, kUndoIncomplete);
    const UndoRow* row = third.RowFor(tree + "\\a.pdf");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kUndoChangedSince);
    row = third.RowFor(tree + "\\b.jpg");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kUndoMissing);
    EXPECT_EQ(SnapshotTree(tree), theirs);
}

// A folder holding one damaged "a .pdf", with a journal's path beside it.
struct OneDamagedFile {
    TempDir dir;
    const std::string tree = dir / "tree";
    const std::string pdf = tree + "\\a .pdf";
    const std::string journalPath = dir / "scan.journal";
    bool LaidOut() const { return MakeDir(tree) && WriteFile(pdf, Damage(PdfContent(300))); }
};

// The same two scans, the second started from the folder typed in other
// letters ("d:\" for "D:\"): the file system takes it for the same folder,
// and so must undo.
TEST(Undo, TwoScansOfOneFolderTypedInOtherLettersUndoTwice) {
    const OneDamagedFile one;
    ASSERT_TRUE(one.LaidOut());
    const std::string &tree = one.tree, &pdf = one.pdf, &journalPath = one.journalPath;
    ScanWithJournal(tree, journalPath, false);
    ScanWithJournal(ToLowerText(tree), journalPath, true);
    ASSERT_EQ(ReadFile(tree + "\\a.pdf"), PdfContent(300));

    ASSERT_EQ(Undo(journalPath).exitCode, kUndoAllDone);
    ASSERT_EQ(ReadFile(pdf), Damage(PdfContent(300)));
    Undone second = Undo(journalPath);
    EXPECT_EQ(second.exitCode, kUndoAllDone);
    EXPECT_EQ(second.statuses(), std::vector<std::string>(second.rows.size(), kUndoNothing));
    EXPECT_TRUE(ReadFile(pdf) == Damage(PdfContent(300)));
}

// On FAT a file renamed to a longer name can take another identity, and
// undo renames back to the longer, damaged name: a second undo must still
// know the files the first put back. No volume here is FAT, so the new
// identity is made by putting a copy in the file's place, which on any
// other volume is another file, one the undo must leave alone.
TEST(Undo, OnFatASecondUndoKnowsTheFilesTheFirstRenamedBack) {
    for (bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repaired" : "reported");
        const OneDamagedFile one;
        ASSERT_TRUE(one.LaidOut());
        const std::string &tree = one.tree, &pdf = one.pdf, &journalPath = one.journalPath;
        const std::string copy = one.dir / "copy.pdf";
        ScanWithJournal(tree, journalPath, repair);
        ASSERT_EQ(Undo(journalPath).exitCode, kUndoAllDone);
        ASSERT_TRUE(CopyFileA(pdf.c_str(), copy.c_str(), TRUE));
        ASSERT_TRUE(DeleteFileA(pdf.c_str()));
        ASSERT_TRUE(MoveFileA(copy.c_str(), pdf.c_str()));
        const std::vector<std::string> before = SnapshotTree(tree);

        Undone other = Undo(journalPath);
        EXPECT_EQ(other.exitCode, kUndoIncomplete);
        ASSERT_NE(other.RowFor(pdf), nullptr);
        EXPECT_EQ(other.RowFor(pdf)->status, kUndoMissing);

        TakeVolumesForFatForTests(true);
        Undone fat = Undo(journalPath);
        TakeVolumesForFatForTests(false);
        EXPECT_EQ(fat.exitCode, kUndoAllDone);
        EXPECT_EQ(fat.statuses(), std::vector<std::string>(fat.rows.size(), kUndoNothing));
        EXPECT_EQ(SnapshotTree(tree), before);
    }
}

// A file open in a viewer that lets others only read cannot be written, but
// once undone it needs nothing written: a second undo says so.
TEST(Undo, AFileOpenForReadingElsewhereNeedsNoSecondUndo) {
    const OneDamagedFile one;
    ASSERT_TRUE(one.LaidOut());
    const std::string &tree = one.tree, &pdf = one.pdf, &journalPath = one.journalPath;
    ScanWithJournal(tree, journalPath, true);
    ASSERT_EQ(Undo(journalPath).exitCode, kUndoAllDone);
    ASSERT_EQ(ReadFile(pdf), Damage(PdfContent(300)));

    HANDLE viewer =
        CreateFileA(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    Undone again = Undo(journalPath);
    CloseHandle(viewer);
    EXPECT_EQ(again.exitCode, kUndoAllDone);
    EXPECT_EQ(again.statuses(), std::vector<std::string>(again.rows.size(), kUndoNothing));
    EXPECT_EQ(ReadFile(pdf), Damage(PdfContent(300)));
}

TEST(Undo, AFileThatCouldNotTakeItsHeadBackKeepsItsRepairedName) {
    // Journals of older builds note no head-done line after a head.
    for (bool headDone : {true, false}) {
        SCOPED_TRACE(headDone ? "with head-done" : "without head-done");
        TempDir dir;
        const std::string tree = dir / "tree";
        ASSERT_TRUE(MakeDir(tree));
        const std::string damaged = tree + "\\a .pdf", repaired = tree + "\\a.pdf";
        ASSERT_TRUE(WriteFile(damaged, Damage(PdfContent(300))));
        const std::string journalPath = dir / "scan.journal";
        ScanWithJournal(tree, journalPath, true);
        ASSERT_EQ(ReadFile(repaired), PdfContent(300));
        if (!headDone) {
            std::string kept, journal = ReadFile(journalPath);
            for (std::size_t start = 0, end; (end = journal.find('\n', start)) != std::string::npos;
                 start = end + 1)
                if (journal.compare(start, 10, "head-done\t") != 0)
                    kept += journal.substr(start, end + 1 - start);
            ASSERT_NE(kept, journal);
            ASSERT_TRUE(WriteFile(journalPath, kept));
        }

        // A viewer that lets others read it and move it, but not write it.
        HANDLE viewer =
            CreateFileA(repaired.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
        Undone held = Undo(journalPath);
        CloseHandle(viewer);
        EXPECT_EQ(held.exitCode, kUndoIncomplete);
        EXPECT_EQ(ReadFile(repaired), PdfContent(300));
        EXPECT_FALSE(Exists(damaged));
        // Neither its head nor its name was put back: the one without the
        // other would leave a sound file under the damaged name.
        for (const UndoRow& r : held.rows)
            if (r.path == W(damaged) || r.path == W(repaired)) {
                EXPECT_EQ(r.status, kUndoFailed) << r.index;
            }

        Undone later = Undo(journalPath);
        EXPECT_EQ(later.exitCode, kUndoAllDone);
        EXPECT_EQ(ReadFile(damaged), Damage(PdfContent(300)));
        EXPECT_FALSE(Exists(repaired));
    }
}

// The same journal as a build of the first version wrote it: no identity on
// attr, head and delete, no head-done. Names here are ASCII, so the paths
// read the same in the code page.
std::string AsFirstVersion(const std::string& journal) {
    std::string out = std::string(kJournalFirstLineV1) + "\r\n";
    std::size_t start = journal.find("\r\n") + 2;
    for (std::size_t end; (end = journal.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        std::vector<std::string> f;
        const std::string line = journal.substr(start, end - start);
        for (std::size_t at = 0, tab;; at = tab + 1) {
            tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos) break;
        }
        if (f[0] == "head-done") continue;
        if (f[0] == "attr") f.erase(f.begin() + 4);
        if (f[0] == "head") f.erase(f.begin() + 6);
        if (f[0] == "delete") f.erase(f.begin() + 9);
        for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "\t" : "") + f[i];
        out += "\r\n";
    }
    return out;
}

// A file of the user's under the damaged name keeps the repaired one from
// going back; the older records of the repaired file (its word, its head)
// are not the user's file's either, though a journal of the first version
// names no identity on them.
TEST(Undo, AFirstVersionJournalLeavesTheFileThatTookTheOldName) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_TRUE(MakeDir(tree));
    const std::string damaged = tree + "\\a .pdf", repaired = tree + "\\a.pdf";
    ASSERT_TRUE(WriteFile(damaged, Damage(PdfContent(300))));
    ASSERT_TRUE(SetFileAttributesA(damaged.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ScanWithJournal(tree, dir / "scan.journal", true);
    ASSERT_EQ(ReadFile(repaired), PdfContent(300));
    ASSERT_TRUE(WriteFile(dir / "v1.journal", AsFirstVersion(ReadFile(dir / "scan.journal"))));
    // The user's copy of the repaired file, under the name it once had.
    ASSERT_TRUE(CopyFileA(repaired.c_str(), damaged.c_str(), TRUE));
    ASSERT_EQ(GetFileAttributesA(damaged.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    Undone undone = Undo(dir / "v1.journal");
    EXPECT_EQ(undone.exitCode, kUndoIncomplete);
    EXPECT_TRUE(ReadFile(damaged) == PdfContent(300)) << "the user's copy got the damaged head";
    EXPECT_EQ(GetFileAttributesA(damaged.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "the user's copy was hidden";
    EXPECT_EQ(ReadFile(repaired), PdfContent(300));
    int rows = 0;
    for (const UndoRow& r : undone.rows)
        if (r.path == W(damaged) || r.path == W(repaired)) {
            ++rows;
            EXPECT_EQ(r.status, kUndoNameTaken) << r.index;
        }
    EXPECT_EQ(rows, 3) << "its rename, word and head";
}

// The bytes this process has to itself, now.
std::size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PagefileUsage
               : 0;
}

// A line of nothing but field separators is no record, however long: it
// must not be split into millions of fields first (16 MiB of them took half
// a gigabyte, and a 32-bit program runs out of room at twice that).
TEST(Undo, AJournalLineOfSeparatorsAloneTakesLittleMoreThanItsOwnSize) {
    TempDir dir;
    const std::size_t tabs = 16 << 20;
    const std::string journalPath = dir / "tabs.journal";
    ASSERT_TRUE(WriteFile(
        journalPath, std::string(kJournalFirstLine) + "\r\n" + std::string(tabs, '\t') + "\r\n"));
    const std::size_t before = PrivateBytes();
    // Watched from beside, as the undo gives no row while it splits.
    std::atomic<bool> undone{false};
    std::atomic<std::size_t> most{before};
    std::thread watch([&] {
        while (!undone.load()) {
            most.store(std::max(most.load(), PrivateBytes()));
            Sleep(1);
        }
    });
    std::vector<UndoRow> rows;
    const int result =
        UndoJournal(W(journalPath), [&](const UndoRow& row) { rows.push_back(row); });
    undone.store(true);
    watch.join();
    EXPECT_EQ(result, kUndoIncomplete);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, kUndoBadRecord);
    // The journal, its line and a copy of it; no list of fields.
    EXPECT_LT(most.load() - before, 4 * tabs + (32u << 20));
}

TEST(Undo, AJournalOfLineEndsAloneTakesLittleMoreThanItsOwnSize) {
    TempDir dir;
    const std::size_t lines = 8 << 20;
    const std::string journalPath = dir / "blank.journal";
    ASSERT_TRUE(
        WriteFile(journalPath, std::string(kJournalFirstLine) + "\r\n" + std::string(lines, '\n')));
    const std::size_t before = PrivateBytes();
    std::size_t most = before, rows = 0;
    int result = UndoJournal(W(journalPath), [&](const UndoRow& row) {
        if (rows++ % 65536 == 0) most = std::max(most, PrivateBytes());
        EXPECT_EQ(row.status, kUndoBadRecord);
    });
    EXPECT_EQ(result, kUndoIncomplete);
    EXPECT_EQ(rows, lines);
    // The journal read whole, and little beside it for each line.
    EXPECT_LT(most - before, lines + (32u << 20));
}

}  // namespace
}  // namespace fixer::test
