// The scan job: a depth-first walk of the tree below the start directory that
// repairs folders, tests files of 100 to 5481600 bytes for an inverted head,
// restores them when asked to, and gives damaged files their names back. The
// walk acts on the exact UTF-16 names the listings give, in the \\?\ form;
// rows and the status line show them as the start directory was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scan/files.h"
#include "scan/identity.h"
#include "scan/journal.h"
#include "scan/scan_host.h"
#include "scan/text.h"

namespace fixer {

inline constexpr std::int64_t kMinFileSize = 10;
inline constexpr std::int64_t kMaxFileSize = 5481600;
inline constexpr int kHeadSize = 100;
inline constexpr wchar_t kDesktopIni[] = L"desktop.ini";
// How much of a folder's listing is read before its repair: enough for the
// folders of nearly every disk to be held whole.
inline constexpr std::size_t kListingAhead = 256 * 1024;
// Extensions never tested, as one text searched for the file's extension.
inline constexpr const char* kSkippedExtensions = ".exe.dll.sys.com.scr.ocx";

// The extension of a file as the user's list and the skip list spell it,
// lowercased; one the code page cannot hold is found in neither.
Text ExtensionOf(const WText& path);
// Substring tests, as each list is one text: an empty extension is found in
// any text, so a file without one is never tested.
bool IsSkippedExtension(const Text& extension);
bool InExtensionList(const Text& extension, const Text& list);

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
// Whether the name repair changes the file's name: its stem (the leaf
// before the last dot) ends in a space.
bool NameWantsRepair(const WText& path);
// The path the name repair gives the file: its stem without the spaces at
// its end.
WText RepairedFilePath(const WText& path);

// Held for the whole of a scan, so that two scans never change the same files
// at once: one per logon session, whichever program runs the scan.
inline constexpr wchar_t kScanMutexName[] = L"Local\\CorvaneFixerScan";

// How a scan ended.
enum class ScanOutcome {
    kDone,      // walked to the end (or wound down after scanRunning was cleared)
    kStopped,   // stopped: nothing more was written after the stop
    kNoFolder,  // the start directory does not exist or is no folder: no rows
    kNoMask,    // no file type was chosen: nothing walked, no rows
    kBusy,      // another scan was running: this one did not start
};

// Whether a scan changes the disk, or only says what it would change.
enum class ScanMode {
    kRepair,  // folders, desktop.ini files, heads and names as the options say
    kDryRun,  // every test and every row, but nothing changed on disk
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::kDone;
    // A damaged file was found, whether or not it could be changed or recorded.
    bool damageFound = false;
};

// One scan over one tree. Holds the host, the gate and what the walk has
// seen; the operations keep the names the rest of the program uses for them.
class Scan {
  public:
    Scan(ScanHost& host, ScanGate& gate) : host_(host), gate_(gate) {}

    // With a journal, every change on disk is recorded there before it is
    // made, and a change that cannot be recorded is not made. Not owned.
    void SetJournal(Journal* journal) { journal_ = journal; }
    // A dry run keeps no journal: it has nothing to record.
    void SetMode(ScanMode mode) { dryRun_ = mode == ScanMode::kDryRun; }

    // The whole job: status, mask and directory, the walk, completion.
    ScanOutcome ScanMain();
    bool DamageFound() const { return damageFound_; }
    // given: the start directory as the user gave it.
    void ScanDirectory(const WText& given, const Text& mask);
    // directory ends with a backslash; size is what the listing reported.
    void ConsiderFile(const WText& directory, const WText& name, std::int64_t size);
    // listing: the folder's whole listing, read and not yet walked, which
    // tells whether there is a desktop.ini to delete; without it the repair
    // looks for one by name.
    void RepairFolder(const WText& path, const FolderListing* listing = nullptr);
    // listedSize: the size the folder's listing gave, -1 where none did.
    void CheckAndRepairFile(const WText& path, std::int64_t listedSize = -1);
    void RepairFileName(const WText& path, const Bytes& head);
    // Whether the open file is one whose head this scan wrote back (or in a
    // dry run would have) under another of its names.
    bool HeadWrittenUnderAnotherName(const FileHandle& file) const;
    // Notes the open file as one whose head this scan wrote back (or would
    // have), where it has more names than this one.
    void NoteHeadWritten(const FileHandle& file);

  private:
    // A subfolder met in a listing, walked once the files are done.
    struct Subfolder {
        WText name;
        bool link = false;
        DWORD attributes = 0;  // as the listing gave them
    };

    // A folder the walk has entered and not yet left, with the subfolders
    // that wait their turn. The walk keeps its place in a list of these and
    // in one path that each level extends, not on the stack: a tree as deep
    // as a path can reach neither runs out of stack nor holds a path per level.
    struct Level {
        std::size_t length = 0;  // of walkPath_ up to and with this folder's backslash
        bool looked = false;     // its identity was read, once a link made it matter
        FileId id{};
        std::vector<Subfolder> subfolders;  // "*.*": from the folder's one listing
        std::size_t next = 0;
        std::unique_ptr<FileFinder> finder;  // other masks: the search for subfolders
        WText found;                         // its entry in hand; empty at the end
        bool started = false;
    };

    // Depth-first from start, as the walk names it.
    void WalkTree(const WText& start, const Text& mask);
    // Enters the folder walkPath_ names (without a trailing backslash except
    // at the start): its repair, its files, and a level for its subfolders
    // unless there is nothing more to walk there. throughLink: the listing
    // showed the folder as a reparse point; listing: the folder opened on the
    // way in, or null.
    void EnterFolder(const Text& mask, bool throughLink, FolderListing* listing);
    // The level's next subfolder to enter; false when there is none left.
    bool NextSubfolder(Level& level, WText& name, bool& link);
    // Sets a subfolder to archive alone before the walk enters it, through
    // the listing it opens for the walk (by name for a link).
    void ResetOnTheWayIn(const WText& folder, bool link, FolderListing& listing);
    // The one listing of a folder, for both the files and the subfolders;
    // false when the scan was stopped meanwhile.
    bool ListOnce(const WText& path, FolderListing& listing, std::vector<Subfolder>& subfolders);
    // A listing that could not be started, or broke off, for a reason other
    // than an empty folder or its end, gets a row: one for the folder.
    void ListingFailed(const WText& path, DWORD error);
    // For a folder reached through a link: false when it leads back to a
    // folder on the current path or to one already walked through a link, so
    // that a loop is never followed and a link target is walked once.
    bool FirstVisit(const WText& path);
    // After a stop nothing more is written: no row, no status, no change on
    // disk. Every write of the walk goes through these two.
    bool Halted() const { return gate_.Stopped(); }
    void Status(const WText& path);
    void FileStatus(const WText& directory, const WText& name);
    void Row(const char* status, const WText& path);
    // What rows and the status line show of a path the walk acts on.
    WText Shown(const WText& path) const;

    // Every change on disk goes through these (scan/scan_journal.cpp): each
    // is recorded first when there is a journal; one that could not be
    // recorded is not made and gets a kStatusNotJournaled row.
    enum class DiskChange { kMade, kNotMade, kNotRecorded };
    DiskChange ResetAttributes(const WText& path);  // to archive alone
    // The word and identity of an entry, through a handle that then sets the
    // word on that very entry; without one (gone, or not to be opened so),
    // the word alone, and the handle is null.
    static void ReadWord(const WText& path, FileHandle& handle, DWORD& old, FileId& id);
    // The same through a folder the walk holds open for its word.
    static void ReadWord(const FileHandle& folder, DWORD& old, FileId& id);
    DiskChange DeleteFileJournaled(const WText& path);
    // Writes newHead over oldHead at the start of the open file, flushed,
    // once the head read again just before is still oldHead.
    DiskChange WriteHead(const WText& path, const FileHandle& file, const Bytes& oldHead,
                         const Bytes& newHead);
    // After a head written by WriteHead, once its file is closed: the journal
    // notes the last-write time the write left.
    void HeadWritten(const WText& path);
    // head: what the file's head must be for it to be renamed, the one the
    // scan judged or wrote.
    DiskChange RenameJournaled(const WText& oldPath, const WText& newPath, const Bytes& head);
    // The attribute reset and rename of a damaged file, made at once.
    DiskChange MendName(const WText& path, const WText& newPath, const Bytes& head);
    // True when the change was recorded (or needs no record); otherwise the
    // change's "not recorded, not made" row is added here.
    bool RecordedOrReported(JournalEntry entry, const WText& path);

    // With a journal, the folder resets of the walk are not made one by one,
    // each after a flush of its own record: they wait in a batch, with every
    // row and every rename (of a file whose head was not written) that follows
    // them, and their records go out together in one write and flush of the
    // journal, most often along with the record of the next other change (a
    // deleted desktop.ini, a head written). Rows leave in the order the walk
    // made them, each after the change it reports. A stop drops the batch:
    // nothing in it is recorded, made or shown.
    struct BatchEntry {
        enum class Kind { kReset, kRow, kRename } kind = Kind::kReset;
        WText path;                                     // reset: the folder; rename: the old path
        const char* status = nullptr;                   // row only
        WText rowPath;                                  // reset: the path its row shows, if any
        WText newPath;                                  // rename only
        DWORD old = 0;                                  // reset: its word just before
        FileId id;                                      // reset: the folder's identity
        FileHandle handle;                              // reset: the folder, open for its word;
                                                        // rename: the file, held from its record
        Bytes head;                                     // rename: the head the file must have
        std::shared_ptr<FileHandle> word;               // reset: the same, opened by the walk
        JournalEntry staged = JournalEntry::kNoChange;  // rename: its record
        bool alone = false;  // rename: recorded and made on its own, once those before let go
    };
    // Checkpoint of the gate that lets a batch out before it waits.
    bool Checkpoint();
    // Appends an entry to the batch.
    BatchEntry& HoldEntry(BatchEntry::Kind kind, const WText& path);
    // folder: the folder open for its word, or null to go by name.
    void HoldFolderReset(const WText& folder, const WText& rowPath,
                         std::shared_ptr<FileHandle> word = nullptr);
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
    void RenameRow(DiskChange renamed, const WText& oldPath, const WText& newPath);
    std::vector<BatchEntry> batch_;
    int batchResets_ = 0;
    int batchSteps_ = 0;
    DWORD batchSince_ = 0;
    // The folder the walk has just set to archive alone on its way in, as
    // the walk will name it; empty when there is none.
    WText justReset_;
    // The folder whose listing last got its row: a folder searched twice
    // (files, then subfolders) is said to have failed once.
    WText listingFailedAt_;
    // Whether that reset was made (or needed none); a refused one gets its row.
    bool justResetMade_ = true;
    // The folder repair in hand deleted the folder's desktop.ini.
    bool iniDeleted_ = false;

    ScanHost& host_;
    ScanGate& gate_;
    std::vector<Level> levels_;
    WText walkPath_;
    std::set<FileId> linkTargets_;
    // Paths this scan gave to damaged files; the listing in progress may
    // still yield them, and such a file was dealt with already. Exact: in a
    // folder that tells case apart, another file may differ only in case.
    std::set<WText> renamedTo_;
    // The names a dry run has counted as given, and the files it has counted
    // as deleted, as the file system would tell them for the next rename.
    std::set<WText, FileNameLess> dryRunNames_;
    std::set<WText, FileNameLess> dryRunGone_;
    // Files of more than one name (hard links) whose head this scan wrote
    // back, or in a dry run would have: under another of their names the
    // head reads as sound, yet the name still wants its repair.
    std::set<FileId> linkedHeads_;
    Journal* journal_ = nullptr;
    bool dryRun_ = false;
    WText lastNotRecorded_;
    // The start directory as given (ending in a backslash) and in the form
    // the walk acts on: rows show the one in place of the other.
    WText shownRoot_;
    WText longRoot_;
    bool damageFound_ = false;
};

// Runs one whole scan on the calling thread, recording its changes in the
// journal when one is given.
ScanResult ScanMain(ScanHost& host, ScanGate& gate, Journal* journal = nullptr,
                    ScanMode mode = ScanMode::kRepair);

}  // namespace fixer
