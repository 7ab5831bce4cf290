// The journal's records and file: what survives a line, when a file is
// created, and what happens when it cannot be written.
#include "scan/journal.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scan/paths.h"
#include "scan/summary.h"
#include "scan/undo.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

// Names a walk can meet: GBK, a character whose GBK trail byte is 0x5C,
// names beyond GBK (emoji, Hangul, CJK Extension B, a combining mark, a
// best-fit letter), trailing spaces and dots, an ideographic space, tab, CR,
// LF and '%', surrogates without partners, in the form the walk acts on.
const std::vector<WText> kAwkwardPaths = {
    L"\\\\?\\C:\\\u62A5\u544A .pdf",
    L"\\\\?\\C:\\\u8AA0\\\u8AA0.txt",
    L"\\\\?\\C:\\a  \\b \u3000 .doc",
    L"\\\\?\\C:\\tab\there\\cr\rlf\n.txt",
    L"\\\\?\\C:\\100%\\%41%25.txt",
    L"\\\\?\\UNC\\server\\share\\x",
    L"\\\\?\\C:\\\U0001F600\\\uD55C\uAD6D \U00020000e\u0301\u00C0 .pdf",
    L"\\\\?\\C:\\dots.\\end. ",
    // Surrogates without their partners: a trail, then a lead, then one at the end.
    L"\\\\?\\C:\\lone\xDC00\xD800 \\end\xDBFF",
};

// The exact form a record keeps of a path laid out in the code page.
WText Exact(const std::string& path) {
    return LongAbsolutePath(W(path));
}

// The name a scan renames to that path: blanks before its extension.
WText Spaced(const WText& path) {
    const std::size_t leaf = path.rfind(L'\\') + 1;
    std::size_t dot = path.rfind(L'.');
    if (dot == WText::npos || dot < leaf) dot = path.size();
    return path.substr(0, dot) + L" \u3000" + path.substr(dot);
}

// A record of each kind, as a scan writes them, over the awkward paths.
std::vector<JournalRecord> SampleRecords() {
    std::vector<JournalRecord> records;
    for (std::size_t i = 0; i < kAwkwardPaths.size(); ++i) {
        JournalRecord r;
        r.kind = static_cast<JournalRecord::Kind>(i % 5);
        r.path = kAwkwardPaths[i];
        if (r.kind == JournalRecord::Kind::kDelete)
            r.path = kAwkwardPaths[i].substr(0, kAwkwardPaths[i].rfind(L'\\') + 1) + L"Desktop.INI";
        if (r.kind == JournalRecord::Kind::kRename) {
            r.path = Spaced(kAwkwardPaths[i]);
            r.newPath = kAwkwardPaths[i];
        }
        r.oldAttrs = 0x2017;
        r.newAttrs = 0x20;
        r.size = 5481600;
        r.times = FileTimes{PastTime(1), PastTime(2), PastTime(3), true};
        r.dirTimes = i % 2 ? FileTimes{PastTime(4), PastTime(5), PastTime(6), true} : FileTimes{};
        r.id = FileId{0xDEADBEEF, 0x1234567890ull, true};
        r.oldBytes = {0x00, 0x0A, 0x0D, 0x09, 0x25, 0xFF};
        r.newBytes = {0xFF, 0xF5, 0xF2, 0xF6, 0xDA, 0x00};
        r.leftWritten = PastTime(7);
        records.push_back(r);
    }
    return records;
}

void ExpectSame(const JournalRecord& a, const JournalRecord& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.path, b.path);
    // A head-done keeps no identity: its head record has it.
    if (a.kind != JournalRecord::Kind::kHeadDone) {
        EXPECT_TRUE(a.id == b.id);
    }
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    auto sameTimes = [&](const FileTimes& x, const FileTimes& y) {
        return x.known == y.known && (!x.known || (ticks(x.created) == ticks(y.created) &&
                                                   ticks(x.accessed) == ticks(y.accessed) &&
                                                   ticks(x.written) == ticks(y.written)));
    };
    switch (a.kind) {
        case JournalRecord::Kind::kAttributes:
            EXPECT_EQ(a.oldAttrs, b.oldAttrs);
            EXPECT_EQ(a.newAttrs, b.newAttrs);
            break;
        case JournalRecord::Kind::kDelete:
            EXPECT_EQ(a.oldAttrs, b.oldAttrs);
            EXPECT_EQ(a.oldBytes, b.oldBytes);
            EXPECT_TRUE(sameTimes(a.times, b.times));
            EXPECT_TRUE(sameTimes(a.dirTimes, b.dirTimes));
            break;
        case JournalRecord::Kind::kHead:
            EXPECT_EQ(a.size, b.size);
            EXPECT_EQ(a.oldBytes, b.oldBytes);
            EXPECT_EQ(a.newBytes, b.newBytes);
            EXPECT_TRUE(sameTimes(a.times, b.times));
            break;
        case JournalRecord::Kind::kRename:
            EXPECT_EQ(a.newPath, b.newPath);
            EXPECT_TRUE(sameTimes(a.dirTimes, b.dirTimes));
            break;
        case JournalRecord::Kind::kHeadDone:
            EXPECT_EQ(ticks(a.leftWritten), ticks(b.leftWritten));
            break;
    }
}

TEST(JournalFormat, EveryRecordSurvivesItsLineWhateverThePathHolds) {
    for (const JournalRecord& record : SampleRecords()) {
        SCOPED_TRACE(Narrow(record.path));
        Text line = FormatRecord(record);
        // One printable line: fields split by TAB and nothing else below 0x21.
        for (unsigned char c : line) EXPECT_TRUE(c == '\t' || (c > 0x20 && c < 0x7F)) << int(c);
        JournalRecord back;
        ASSERT_TRUE(ParseRecord(line, back)) << line;
        ExpectSame(record, back);
    }
}

// A record the scan writes is one its undo reads, whatever times the file
// system shows: NTFS keeps them up to the year 30828, and a share from
// another system may show one before 1601, which no date names.
TEST(JournalFormat, TimesOfAnyYearSurviveTheirLine) {
    auto at = [](std::uint64_t ticks) {
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr std::uint64_t kYear10000 = 2650467744000000000ull;
    const std::uint64_t kept[] = {
        1,                       // 1601-01-01T00:00:00.0000001Z
        kYear10000 - 1,          // the last tick of 9999
        kYear10000,              // 10000-01-01T00:00:00.0000000Z
        8961858798480000000ull,  // in the year 30000
        0x7FFFFFFFFFFFFFFFull,   // the last a date names, in 30828
    };
    for (std::uint64_t t : kept) {
        SCOPED_TRACE(t);
        JournalRecord r = SampleRecords()[2];
        ASSERT_EQ(r.kind, JournalRecord::Kind::kHead);
        r.times = FileTimes{at(t), PastTime(2), at(t), true};
        JournalRecord back;
        ASSERT_TRUE(ParseRecord(FormatRecord(r), back)) << FormatRecord(r);
        EXPECT_EQ(ticks(back.times.written), t);
        EXPECT_EQ(ticks(back.times.created), t);

        JournalRecord done;
        done.kind = JournalRecord::Kind::kHeadDone;
        done.path = r.path;
        done.leftWritten = at(t);
        ASSERT_TRUE(ParseRecord(FormatRecord(done), back)) << FormatRecord(done);
        EXPECT_EQ(ticks(back.leftWritten), t);
    }
    // A time no date names: the record is still read, with that time as 0,
    // which SetFileTime leaves as it is, and the others as they were.
    for (JournalRecord r : SampleRecords()) {
        if (r.kind != JournalRecord::Kind::kDelete) continue;
        r.times = FileTimes{PastTime(1), at(0xFFFFFFFFFFFFFFFFull - 5), PastTime(3), true};
        JournalRecord back;
        const Text line = FormatRecord(r);
        ASSERT_TRUE(ParseRecord(line, back)) << line;
        EXPECT_TRUE(back.times.known);
        EXPECT_EQ(ticks(back.times.created), ticks(PastTime(1)));
        EXPECT_EQ(ticks(back.times.accessed), 0u);
        EXPECT_EQ(ticks(back.times.written), ticks(PastTime(3)));
    }
    // One form per time: no year of five digits below 10000.
    JournalRecord r;
    EXPECT_FALSE(ParseRecord("head-done\tC:\\x.pdf\t09999-02-03T04:05:06.0000000Z", r));
    EXPECT_TRUE(ParseRecord("head-done\tC:\\x.pdf\t19999-02-03T04:05:06.0000000Z", r));
}

TEST(JournalFormat, ADamagedLineIsNeverTakenForARecord) {
    Text head = FormatRecord(SampleRecords()[2]);
    ASSERT_EQ(head.rfind("head\t", 0), 0u);
    const std::vector<std::string> lines = {
        "",
        "attr",
        "attr\tC:\\x\t0x10\t0x20",          // a field missing
        "attr\tC:\\x\t0x10\t0x20\t-\t0x0",  // one too many
        "attr\tC:\\x\t0x10\t0xzz\t-",       // not hex
        "attr\tC:\\x\t16\t32\t-",           // words without their 0x
        "attr\tC:\\x\t0x10\t0x20\t12",      // an identity without its volume
        "attr\tC:\\a b\t0x10\t0x20\t-",     // a raw space in a path
        "attr\tC:\\%G1\t0x10\t0x20\t-",     // a broken escape
        "attr\tC:\\%4\t0x10\t0x20\t-",      // an escape cut short
        "attr\tC:\\%00\t0x10\t0x20\t-",     // a zero byte in a path
        "attr\tC:\\%C3\t0x10\t0x20\t-",     // not UTF-8
        "attr\t\t0x10\t0x20\t-",            // no path
        // Relative paths would act on whatever the current folder holds.
        "attr\tx\t0x10\t0x20\t-",
        "attr\tC:x\t0x10\t0x20\t-",
        "attr\t\\x\t0x10\t0x20\t-",
        "frob\tC:\\x\t0x10\t0x20\t-",     // no such record
        head.substr(0, head.size() - 1),  // odd hex
        head.substr(0, head.size() - 2),  // new head shorter than the old
        "rename\tC:\\a\tC:\\b\t12:34\t2001-13-01T00:00:00.0000000Z\t-\t-",  // half-known times
        "head-done\tC:\\x.pdf",                                             // no time
        "head-done\tC:\\x.pdf\t-",                                          // an unknown one
        "head-done\tC:\\x.pdf\t2001-02-03T04:05:06.0000000Z\t-",            // a field too many
        // More than a scan ever saves of a desktop.ini.
        "delete\tC:\\d\\desktop.ini\t0x6\t-\t-\t-\t-\t-\t-\t-\t" +
            std::string(2 * kMaxSavedFileSize + 2, 'a'),
    };
    // Well-formed, but no scan's: undo would make, overwrite or move any
    // file (a delete record is only ever of a desktop.ini, a head written
    // back the inverse of the one read, a rename one that drops blanks in
    // the file's own folder).
    std::vector<std::string> notAScans;
    for (JournalRecord r : SampleRecords()) {
        switch (r.kind) {
            case JournalRecord::Kind::kDelete:
                r.path = L"\\\\?\\C:\\Users\\u\\Start Menu\\Programs\\Startup\\run.bat";
                break;
            case JournalRecord::Kind::kHead:
                r.newBytes[0] ^= 0x10;
                break;
            case JournalRecord::Kind::kRename:
                r.newPath = L"\\\\?\\C:\\elsewhere\\" + PathLeaf(r.newPath);  // another folder
                notAScans.push_back(FormatRecord(r));
                r.newPath = PathDirectory(r.path) + PathLeaf(r.path).substr(1);  // a letter dropped
                notAScans.push_back(FormatRecord(r));
                r.newPath = r.path + L".exe";  // a name made longer
                break;
            default:
                continue;
        }
        notAScans.push_back(FormatRecord(r));
    }
    std::vector<std::string> all = lines;
    all.insert(all.end(), notAScans.begin(), notAScans.end());
    for (const std::string& line : all) {
        JournalRecord r;
        EXPECT_FALSE(ParseRecord(line, r)) << EncodePath(line.substr(0, 80));
    }
    // The largest a scan saves is still read.
    JournalRecord r;
    EXPECT_TRUE(ParseRecord("delete\tC:\\d\\desktop.ini\t0x6\t-\t-\t-\t-\t-\t-\t-\t" +
                                std::string(2 * kMaxSavedFileSize, 'a'),
                            r));
}

TEST(JournalFormat, FirstVersionRecordsStillReadWithTheirCodePagePaths) {
    JournalRecord r;
    ASSERT_TRUE(ParseRecord("attr\tC:\\%B1%A8%B8%E6%20.pdf\t0x6\t0x20", r, 1));
    EXPECT_EQ(r.path, L"\\\\?\\C:\\\u62A5\u544A .pdf");
    EXPECT_FALSE(r.id.known);
    ASSERT_TRUE(ParseRecord("head\tC:\\x.pdf\t200\t-\t-\t-\t00\tff", r, 1));
    EXPECT_EQ(r.size, 200);
    // A first-version journal kept the walk's paths as given, relative too:
    // those are not acted on.
    EXPECT_FALSE(ParseRecord("attr\t.\\x\t0x6\t0x20", r, 1));
    // Nor is a line of one version read as the other.
    EXPECT_FALSE(ParseRecord("attr\tC:\\x\t0x6\t0x20", r, 2));
    // The first version had no head-done: such a line is no record of it.
    EXPECT_TRUE(ParseRecord("head-done\tC:\\x.pdf\t2001-02-03T04:05:06.0000000Z", r, 2));
    EXPECT_FALSE(ParseRecord("head-done\tC:\\x.pdf\t2001-02-03T04:05:06.0000000Z", r, 1));
}

std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(content.substr(start, end - start));
    if (start != content.size()) lines.push_back("(unterminated) " + content.substr(start));
    return lines;
}

TEST(Journal, NoFileUntilAChangeIsRecorded) {
    TempDir dir;
    std::string plain = dir / "plain.txt";
    ASSERT_TRUE(WriteFile(plain, "x"));
    std::string taken = dir / "taken.txt";
    ASSERT_TRUE(WriteFile(taken, "y"));
    std::string path = dir / "scan.journal";
    Journal journal(W(path));

    // Changes that would change nothing, or could only fail.
    EXPECT_EQ(journal.Attributes(W(plain), 32), JournalEntry::kNoChange);
    EXPECT_EQ(journal.Attributes(W(dir / "missing"), 32), JournalEntry::kNoChange);
    EXPECT_EQ(journal.Delete(W(dir / "desktop.ini")), JournalEntry::kNoChange);
    FileHandle held;
    EXPECT_EQ(journal.Rename(W(dir / "missing .txt"), W(dir / "missing.txt"), Bytes(), held),
              JournalEntry::kNoChange);
    EXPECT_EQ(journal.Rename(W(plain), W(taken), Bytes{'x'}, held), JournalEntry::kNoChange);
    EXPECT_FALSE(journal.Written());
    EXPECT_FALSE(Exists(path));

    ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(journal.Attributes(W(plain), 32), JournalEntry::kRecorded);
    EXPECT_TRUE(journal.Written());
    std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kJournalFirstLine);
    EXPECT_EQ(lines[1].rfind("attr\t", 0), 0u) << lines[1];
}

TEST(Journal, AFolderResetRecordedOnceIsNotRecordedAgain) {
    TempDir dir;
    std::string folder = dir / "disguised";
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    Journal journal(W(dir / "scan.journal"));
    // The walk resets a folder from its parent's listing, on entering it and
    // in the folder repair.
    for (int i = 0; i < 3; ++i) {
        JournalEntry entry = journal.Attributes(W(folder), 32);
        EXPECT_EQ(entry, i == 0 ? JournalEntry::kRecorded : JournalEntry::kNoChange) << i;
        if (entry == JournalEntry::kRecorded) {
            ASSERT_TRUE(SetFileAttributesA(folder.c_str(), 32));
        }
    }
    // Hidden again by someone else: a real change, recorded again.
    ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(journal.Attributes(W(folder), 32), JournalEntry::kRecorded);
    EXPECT_EQ(Lines(ReadFile(dir / "scan.journal")).size(), 3u);
}

// Held records go out ahead of the next record, in the same write, or alone
// when settled; one whose change was never made is left alone by undo.
TEST(Journal, HeldResetsGoOutWithTheNextRecordAndUndoOnlyWhereMade) {
    TempDir dir;
    const std::string made = dir / "made", never = dir / "never", later = dir / "later",
                      file = dir / "file.txt", spaced = dir / "spaced .txt",
                      unspaced = dir / "spaced.txt";
    for (const std::string* folder : {&made, &never, &later}) ASSERT_TRUE(MakeDir(*folder));
    ASSERT_TRUE(WriteFile(file, "x"));
    ASSERT_TRUE(WriteFile(spaced, "y"));
    const DWORD disguise = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const std::string* entry : {&made, &never, &later, &file})
        ASSERT_TRUE(SetFileAttributesA(entry->c_str(), disguise));
    const std::string path = dir / "scan.journal";
    auto word = [](const std::string& p) { return GetFileAttributesA(p.c_str()); };
    {
        Journal journal(W(path));
        journal.HoldAttributes(W(made), word(made), 32, IdOfPath(W(made)));
        journal.HoldAttributes(W(never), word(never), 32, IdOfPath(W(never)));
        EXPECT_FALSE(Exists(path));
        ASSERT_EQ(journal.Attributes(W(file), 32), JournalEntry::kRecorded);
        std::vector<std::string> lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), 4u);
        JournalRecord r;
        ASSERT_TRUE(ParseRecord(lines[1], r));
        EXPECT_EQ(r.path, Exact(made));
        ASSERT_TRUE(ParseRecord(lines[3], r));
        EXPECT_EQ(r.path, Exact(file));
        EXPECT_EQ(journal.WriteHeldRecords(), JournalEntry::kRecorded);
        EXPECT_EQ(journal.WriteHeldRecords(), JournalEntry::kNoChange);
        ASSERT_TRUE(SetFileAttributesA(made.c_str(), 32));
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), 32));
        // `never`: the scan stopped before its turn.

        journal.HoldAttributes(W(later), word(later), 32, IdOfPath(W(later)));
        FileHandle renaming, refused;
        // A rename that could only fail is not held.
        EXPECT_EQ(journal.HoldRename(W(spaced), W(file), Bytes{'y'}, refused),
                  JournalEntry::kNoChange);
        EXPECT_EQ(journal.HoldRename(W(spaced), W(unspaced), Bytes{'y'}, renaming),
                  JournalEntry::kRecorded);
        EXPECT_EQ(Lines(ReadFile(path)).size(), 4u);
        EXPECT_EQ(journal.WriteHeldRecords(), JournalEntry::kRecorded);
        EXPECT_EQ(Lines(ReadFile(path)).size(), 6u);
        ASSERT_TRUE(SetFileAttributesA(later.c_str(), 32));
        ASSERT_TRUE(RenameOpenFile(renaming, W(unspaced)));
    }
    std::vector<std::string> statuses;
    EXPECT_EQ(UndoJournal(W(path), [&](const UndoRow& row) { statuses.push_back(row.status); }),
              kUndoAllDone);
    EXPECT_EQ(statuses,
              (std::vector<std::string>{kUndoDone, kUndoDone, kUndoDone, kUndoNothing, kUndoDone}));
    EXPECT_TRUE(Exists(spaced));
    // Read-only, hidden and system: the system may set archive on its own.
    for (const std::string* entry : {&made, &never, &later, &file})
        EXPECT_EQ(word(*entry) & 7, disguise) << *entry;

    // Held lines that cannot be written are reported so, and nothing after.
    Journal broken(W(dir / "missing\\scan.journal"));
    broken.HoldAttributes(W(made), word(made), 32, IdOfPath(W(made)));
    EXPECT_EQ(broken.WriteHeldRecords(), JournalEntry::kFailed);
    EXPECT_EQ(broken.Attributes(W(file), 32), JournalEntry::kFailed);
}

TEST(Journal, ADesktopIniIsRecordedWhole) {
    TempDir dir;
    std::string ini = dir / "desktop.ini";
    std::string bytes =
        "[.ShellClassInfo]\r\nIconResource=C:\\Windows\\x.dll,0\r\n\xC3\xFB\xB3\xC6\x00\xFF";
    ASSERT_TRUE(WriteFile(ini, bytes));
    ASSERT_TRUE(SetTimes(ini, PastTime(1), PastTime(2)));
    ASSERT_TRUE(SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    Journal journal(W(dir / "scan.journal"));
    ASSERT_EQ(journal.Delete(W(ini)), JournalEntry::kRecorded);

    std::vector<std::string> lines = Lines(ReadFile(dir / "scan.journal"));
    ASSERT_EQ(lines.size(), 2u);
    JournalRecord r;
    ASSERT_TRUE(ParseRecord(lines[1], r));
    EXPECT_EQ(r.kind, JournalRecord::Kind::kDelete);
    EXPECT_EQ(r.path, Exact(ini));
    EXPECT_EQ(std::string(r.oldBytes.begin(), r.oldBytes.end()), bytes);
    EXPECT_EQ(r.oldAttrs & 7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(r.times.known);
    FILETIME written = PastTime(2);
    EXPECT_EQ(CompareFileTime(&r.times.written, &written), 0);
    EXPECT_TRUE(r.dirTimes.known);

    // A file held open for writing by someone else cannot be saved, so the
    // scan must leave it.
    HANDLE h = CreateFileA(ini.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(journal.Delete(W(ini)), JournalEntry::kUnreadable);
    CloseHandle(h);
}

// The last-write time noted after a head is written is that of the file
// the head went to, once, and only while that very file has the name.
TEST(Journal, AHeadDoneNotesOnlyTheFileItsHeadWasWrittenTo) {
    TempDir dir;
    const std::string path = dir / "a.pdf";
    Journal journal(W(dir / "scan.journal"));
    auto recordHead = [&] {
        ASSERT_TRUE(WriteFile(path, std::string(200, 'x')));
        FileHandle file = OpenFileForUpdate(W(path));
        ASSERT_FALSE(file.IsNull());
        ASSERT_EQ(journal.Head(W(path), file, Bytes(100, 'x'), Bytes(100, 0x87)),
                  JournalEntry::kRecorded);
    };
    auto lineCount = [&] { return Lines(ReadFile(dir / "scan.journal")).size(); };

    recordHead();
    ASSERT_TRUE(WriteFile(dir / "b.pdf", "b"));
    EXPECT_EQ(journal.HeadDone(W(dir / "b.pdf")), JournalEntry::kNoChange);
    // Replaced under its name between the write and the note: put aside
    // first, so the new file cannot reuse its identity.
    ASSERT_TRUE(MoveFileA(path.c_str(), (path + ".old").c_str()));
    ASSERT_TRUE(WriteFile(path, "a new file"));
    EXPECT_EQ(journal.HeadDone(W(path)), JournalEntry::kNoChange);
    EXPECT_EQ(lineCount(), 2u);

    recordHead();
    ASSERT_TRUE(SetTimes(path, PastTime(1), PastTime(2)));
    EXPECT_EQ(journal.HeadDone(W(path)), JournalEntry::kRecorded);
    EXPECT_EQ(journal.HeadDone(W(path)), JournalEntry::kNoChange);
    std::vector<std::string> lines = Lines(ReadFile(dir / "scan.journal"));
    ASSERT_EQ(lines.size(), 4u);
    JournalRecord r;
    ASSERT_TRUE(ParseRecord(lines[3], r));
    EXPECT_EQ(r.kind, JournalRecord::Kind::kHeadDone);
    EXPECT_EQ(r.path, Exact(path));
    const FILETIME written = PastTime(2);
    EXPECT_EQ(CompareFileTime(&r.leftWritten, &written), 0);
}

TEST(Journal, ARecordThatCannotBeWrittenRefusesThisChangeAndEveryLaterOne) {
    TempDir dir;
    std::string hidden = dir / "hidden.txt";
    ASSERT_TRUE(WriteFile(hidden, "x"));
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::string readOnly = dir / "read-only.journal";
    ASSERT_TRUE(WriteFile(readOnly, std::string(kJournalFirstLine) + "\r\n"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string foreign = dir / "notes.txt";
    ASSERT_TRUE(WriteFile(foreign, "my own notes\r\n"));
    ASSERT_TRUE(MakeDir(dir / "a folder"));

    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a path in a missing folder", dir / "missing\\scan.journal"},
        {"a folder", dir / "a folder"},
        {"a read-only journal", readOnly},
        {"a file that is not a journal", foreign},
        {"no path at all", ""},
    };
    // Unix permissions do not hold back root, whom Wine runs as here.
    HANDLE probe =
        CreateFileA(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool readOnlyHolds = probe == INVALID_HANDLE_VALUE;
    if (!readOnlyHolds) CloseHandle(probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == readOnly && !readOnlyHolds) {
            std::printf("skipped: a read-only file stays writable for this user\n");
            continue;
        }
        std::string before = ReadFile(c.path);
        Journal journal(W(c.path));
        EXPECT_EQ(journal.Attributes(W(hidden), 32), JournalEntry::kFailed);
        EXPECT_EQ(journal.Attributes(W(hidden), 32), JournalEntry::kFailed);
        EXPECT_FALSE(journal.Written());
        EXPECT_EQ(ReadFile(c.path), before);
    }
    EXPECT_FALSE(Exists(dir / "missing"));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Journal, AppendsToAnEarlierJournalAfterDroppingALineCutShort) {
    // The crash cut a short record, or a desktop.ini's record far longer than
    // one block of what is read back to find the last whole line.
    const std::string cuts[] = {"attr\tC:\\y\t0x1",
                                "delete\tC:\\x\t" + std::string(300 * 1024, 'a')};
    for (const std::string& cut : cuts) {
        SCOPED_TRACE(cut.size());
        TempDir dir;
        std::string path = dir / "scan.journal";
        std::string hidden = dir / "hidden.txt";
        ASSERT_TRUE(WriteFile(hidden, "x"));
        ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
        // A journal of the first version: its records stay as they are, and a
        // version line goes before the new ones.
        std::string earlier = std::string(kJournalFirstLineV1) + "\r\nattr\tC:\\x\t0x12\t0x20\r\n";
        ASSERT_TRUE(WriteFile(path, earlier + cut));

        Journal journal(W(path));
        ASSERT_EQ(journal.Attributes(W(hidden), 32), JournalEntry::kRecorded);
        ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL));
        ASSERT_EQ(journal.Attributes(W(hidden), FILE_ATTRIBUTE_HIDDEN), JournalEntry::kRecorded);
        std::vector<std::string> lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], "attr\tC:\\x\t0x12\t0x20");
        EXPECT_EQ(lines[2], kJournalFirstLine);
        JournalRecord r;
        ASSERT_TRUE(ParseRecord(lines[3], r)) << lines[3];
        EXPECT_EQ(r.path, Exact(hidden));
        EXPECT_TRUE(ParseRecord(lines[4], r)) << lines[4];
        journal.Close();
        // Undo reads each record by its own version.
        std::vector<int> indexes;
        UndoJournal(W(path), [&](const UndoRow& row) {
            indexes.push_back(row.index);
            EXPECT_NE(row.status, kUndoBadRecord) << row.index;
        });
        EXPECT_EQ(indexes, (std::vector<int>{4, 3, 1}));
    }
}

// A scan killed while its first line was being written changed nothing, and
// undo takes the file for a journal with nothing to undo: the next scan
// named to it goes on in it rather than refusing it as no journal.
TEST(Journal, AFirstLineCutShortIsWrittenWholeByTheNextScan) {
    const std::string first = std::string(kJournalFirstLine) + "\r\n";
    for (std::size_t cut : {std::size_t{1}, std::size_t{11}, first.size() - 1}) {
        SCOPED_TRACE(cut);
        TempDir dir;
        const std::string path = dir / "scan.journal", hidden = dir / "hidden.txt";
        ASSERT_TRUE(WriteFile(hidden, "x"));
        ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(WriteFile(path, first.substr(0, cut)));
        ASSERT_EQ(UndoJournal(W(path), [](const UndoRow&) {}), kUndoAllDone);

        EXPECT_NE(JournalFileKindOf(W(path)), JournalFileKind::kOther);
        Journal journal(W(path));
        EXPECT_EQ(journal.Attributes(W(hidden), 32), JournalEntry::kRecorded);
        journal.Close();
        const std::vector<std::string> lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], kJournalFirstLine);
    }
}

TEST(Journal, NoRecordTakesAJournalPastWhatUndoReads) {
    TempDir dir;
    std::string hidden[2] = {dir / "hidden1.txt", dir / "hidden2.txt"};
    for (const std::string& h : hidden) {
        ASSERT_TRUE(WriteFile(h, "x"));
        ASSERT_TRUE(SetFileAttributesA(h.c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    const std::string first = std::string(kJournalFirstLine) + "\r\n";
    std::int64_t recordBytes = 0;
    {
        std::string scratch = dir / "scratch.journal";
        Journal journal(W(scratch));
        ASSERT_EQ(journal.Attributes(W(hidden[0]), 32), JournalEntry::kRecorded);
        journal.Close();
        recordBytes = static_cast<std::int64_t>(ReadFile(scratch).size() - first.size());
    }
    // An earlier scan's journal, grown to where one more record fits and a
    // second does not. The filler line is no record: undo says so and goes on.
    std::string path = dir / "scan.journal";
    std::string content = first;
    content.append(static_cast<std::size_t>(kMaxJournalBytes - recordBytes - recordBytes / 2 -
                                            static_cast<std::int64_t>(first.size()) - 2),
                   'x');
    content += "\r\n";
    ASSERT_TRUE(WriteFile(path, content));
    content.clear();
    content.shrink_to_fit();

    const DWORD before = GetFileAttributesA(hidden[0].c_str());
    Journal journal(W(path));
    EXPECT_EQ(journal.Attributes(W(hidden[0]), 32), JournalEntry::kRecorded);
    ASSERT_TRUE(SetFileAttributesA(hidden[0].c_str(), FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(journal.Attributes(W(hidden[1]), 32), JournalEntry::kFailed);
    journal.Close();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    const std::int64_t size =
        (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    EXPECT_LE(size, kMaxJournalBytes);
    EXPECT_GT(size, kMaxJournalBytes - recordBytes);

    std::vector<std::pair<int, std::string>> rows;
    const int result = UndoJournal(W(path), [&](const UndoRow& row) {
        rows.push_back({row.index, row.status});
    });
    EXPECT_EQ(result, kUndoIncomplete);
    EXPECT_EQ(rows,
              (std::vector<std::pair<int, std::string>>{{2, kUndoDone}, {1, kUndoBadRecord}}));
    EXPECT_EQ(GetFileAttributesA(hidden[0].c_str()), before);
}

TEST(Journal, DefaultPathSortsByTimeUnderLocalAppData) {
    Text path = Narrow(DefaultJournalPath());
    ASSERT_FALSE(path.empty());
    Text suffix = "\\Corvane\\Fixer\\journals\\scan-";
    std::size_t at = path.rfind(suffix);
    ASSERT_NE(at, Text::npos) << path;
    EXPECT_TRUE(Exists(path.substr(0, at + suffix.size() - 6)));  // the folders are made
    Text leaf = path.substr(at + suffix.size() - 5);
    // scan-YYYYMMDD-HHMMSS-mmm.journal
    ASSERT_EQ(leaf.size(), 32u) << leaf;
    EXPECT_EQ(leaf.substr(24), ".journal");
    EXPECT_FALSE(Exists(path));  // made by the first record only
    Sleep(20);
    EXPECT_LT(path, Narrow(DefaultJournalPath()));
}

}  // namespace
}  // namespace fixer::test
