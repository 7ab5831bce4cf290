// The scan job: a depth-first walk of the tree below the start directory that
// repairs folders, tests files of 10 to 5481600 bytes for an inverted head,
// restores them when asked to, and gives damaged files their names back.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/scan_host.h"
#include "scan/text.h"

namespace fixer {

inline constexpr std::int64_t kMinFileSize = 10;
inline constexpr std::int64_t kMaxFileSize = 5481600;
inline constexpr int kHeadSize = 100;
// Extensions never tested, as one text searched for the file's extension.
inline constexpr const char* kSkippedExtensions = ".exe.dll.sys.com.scr.ocx";

// True when the head is of none of the known formats (plain text is one).
bool IsUnrecognisedHeader(const Bytes& head);
// Printable ASCII or UTF-8 text (TAB, CR and LF allowed) all through; a
// character cut off by the end of the head still counts.
bool IsPlainText(const Bytes& head);
// Chinese text all through, in GBK or in Big5.
bool IsChineseText(const Bytes& head);
// The head with every byte inverted (b XOR 0xFF).
Bytes InvertBytes(const Bytes& head);
// Damaged: the head is of no known format while its inverse is, and the
// head does not read as Chinese text (unless its inverse is plain text).
bool IsDamagedHeader(const Bytes& head);

// One scan over one tree. Holds the host, the gate and what the walk has
// seen; the operations keep the names the rest of the program uses for them.
class Scan {
public:
    Scan(ScanHost& host, ScanGate& gate) : host_(host), gate_(gate) {}

    // With a journal, every change on disk is recorded there before it is
    // made, and a change that cannot be recorded is not made. Not owned.
    void SetJournal(Journal* journal) { journal_ = journal; }

    // The whole job: status, mask and directory, the walk, completion.
    void ScanMain();
    void ScanDirectory(const Text& path, const Text& mask);
    // directory ends with a backslash; size is what the listing reported.
    void ConsiderFile(const Text& directory, const Text& name, std::int64_t size);
    void RepairFolder(const Text& path);
    void CheckAndRepairFile(const Text& path);
    void RepairFileName(const Text& path);

private:
    // A folder told apart from every other: volume serial and file index.
    using FolderId = std::pair<std::uint32_t, std::uint64_t>;
    // A folder on the way from the start directory down to the one in hand;
    // its identity is read only once a link makes it matter.
    struct OnPath {
        Text path;
        bool looked = false;
        bool known = false;
        FolderId id{};
    };
    // A subfolder met in a listing, walked once the files are done.
    struct Subfolder {
        Text name;
        bool link = false;
        DWORD attributes = 0;  // as the listing gave them
    };

    // throughLink: the listing showed the folder as a reparse point.
    void WalkDirectory(const Text& given, const Text& mask, bool throughLink);
    // Sets a subfolder to archive alone before the walk enters it.
    void ResetOnTheWayIn(const Text& folder);
    // One listing of path + "*.*" for both the files and the subfolders;
    // false when the scan was stopped meanwhile.
    bool ListOnce(const Text& path, std::vector<Subfolder>& subfolders);
    // For a folder reached through a link: false when it leads back to a
    // folder on the current path or to one already walked through a link, so
    // that a loop is never followed and a link target is walked once.
    bool FirstVisit(const Text& path);
    // After a stop nothing more is written: no row, no status, no change on
    // disk. Every write of the walk goes through these two.
    bool Halted() const { return gate_.Stopped(); }
    void Status(const Text& text);
    void Row(const char* status, const Text& path);

    // Every change on disk goes through these (scan/scan_journal.cpp): each
    // is recorded first when there is a journal; one that could not be
    // recorded is not made and gets a kStatusNotJournaled row.
    enum class DiskChange { kMade, kNotMade, kNotRecorded };
    DiskChange ResetAttributes(const Text& path);  // to archive alone
    DiskChange DeleteFileJournaled(const Text& path);
    // Writes newHead over oldHead at the start of the open file, flushed.
    DiskChange WriteHead(const Text& path, const FileHandle& file, const Bytes& oldHead,
                         const Bytes& newHead);
    DiskChange RenameJournaled(const Text& oldPath, const Text& newPath);
    bool Recorded(JournalEntry entry, const Text& path);

    // With a journal, the folder resets of the walk are not made one by one,
    // each after a flush of its own record: they wait in a batch, with every
    // row and every rename (of a file whose head was not written) that follows
    // them, and their records go out together in one write and flush of the
    // journal, most often along with the record of the next other change (a
    // deleted desktop.ini, a head written). Rows leave in the order the walk
    // made them, each after the change it reports. A stop drops the batch:
    // nothing in it is recorded, made or shown.
    struct Held {
        enum class Kind { kReset, kRow, kRename } kind = Kind::kReset;
        Text path;                     // reset: the folder; rename: the old path
        const char* status = nullptr;  // row only
        Text rowPath;                  // reset: the path its row shows, if any
        Text newPath;                  // rename only
        DWORD old = 0;                 // reset: its word just before
        JournalEntry staged = JournalEntry::kNoChange;  // rename: its record
    };
    // Checkpoint of the gate that lets a batch out before it waits.
    bool Checkpoint();
    // Appends an entry to the batch.
    Held& HoldEntry(Held::Kind kind, const Text& path);
    void HoldFolderReset(const Text& folder, const Text& rowPath);
    // Lets the batch out once it is large or old: a step of the walk.
    void StepBatch();
    void FlushBatch();
    // Around the journal call for any other change: the held records go out
    // with its record, and their changes are made before it.
    template <typename Record>
    JournalEntry RecordWithBatch(Record record);
    void StageBatch();
    void MakeBatch(JournalEntry held);
    // The row of a rename tried: made, refused, or not made for want of a
    // record (that row is added already).
    void RenameRow(DiskChange renamed, const Text& oldPath, const Text& newPath);
    std::vector<Held> batch_;
    int batchResets_ = 0;
    int batchSteps_ = 0;
    DWORD batchSince_ = 0;
    // The folder the walk has just set to archive alone on its way in, as
    // the walk will name it; empty when there is none.
    Text justReset_;

    ScanHost& host_;
    ScanGate& gate_;
    std::vector<OnPath> path_;
    std::set<FolderId> linkTargets_;
    // Paths this scan gave to damaged files; the listing in progress may
    // still yield them, and such a file was dealt with already.
    std::set<std::string> renamedTo_;
    Journal* journal_ = nullptr;
    Text lastNotRecorded_;
};

// Runs one whole scan on the calling thread, recording its changes in the
// journal when one is given.
void ScanMain(ScanHost& host, ScanGate& gate, Journal* journal = nullptr);

}  // namespace fixer
