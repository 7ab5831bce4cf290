// The scan's changes on disk, each recorded in the journal before it is made.
#include <set>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/text.h"

namespace fixer {

bool Scan::RecordedOrReported(JournalEntry entry, const WText& path) {
    if (entry != JournalEntry::kFailed) return true;
    // The walk resets a folder several times in a row, with and without its
    // trailing backslash; one row says it.
    WText key = WithoutSeparator(path);
    if (key != lastNotRecorded_) Row(kStatusNotJournaled, path);
    lastNotRecorded_ = key;
    return false;
}

namespace {

// A batch goes out after this many folder resets, rows or steps of the walk,
// or once it is this old, so rows keep coming where nothing else is changed.
constexpr int kBatchResets = 64;
constexpr std::size_t kBatchEntries = 256;
constexpr int kBatchSteps = 512;
constexpr DWORD kBatchMilliseconds = 200;

bool NeedsReset(DWORD old) {
    return old != INVALID_FILE_ATTRIBUTES && (old & kRestorableAttrs) != kAttrArchive;
}

}  // namespace

bool Scan::Checkpoint() {
    if (batch_.empty()) return gate_.Checkpoint();
    // What the walk did before a pause is on screen and on disk during it.
    return gate_.Checkpoint([this] { FlushBatch(); });
}

Scan::BatchEntry& Scan::HoldEntry(BatchEntry::Kind kind, const WText& path) {
    BatchEntry& held = batch_.emplace_back();
    held.kind = kind;
    held.path = path;
    return held;
}

void Scan::HoldFolderReset(const WText& folder, const WText& rowPath,
                           std::shared_ptr<FileHandle> word) {
    if (batch_.empty()) {
        batchSteps_ = 0;
        batchSince_ = GetTickCount();
    }
    BatchEntry& held = HoldEntry(BatchEntry::Kind::kReset, folder);
    held.rowPath = rowPath;
    held.word = std::move(word);
    ++batchResets_;
}

void Scan::StepBatch() {
    if (batch_.empty()) return;
    if (batchResets_ >= kBatchResets || batch_.size() >= kBatchEntries ||
        ++batchSteps_ >= kBatchSteps || GetTickCount() - batchSince_ >= kBatchMilliseconds)
        FlushBatch();
}

void Scan::FlushBatch() {
    if (batch_.empty()) return;
    // After a stop nothing more is recorded either.
    if (Halted()) {
        batch_.clear();
        batchResets_ = 0;
        return;
    }
    StageBatch();
    MakeBatch(journal_->WriteHeldRecords());
}

template <typename Record>
JournalEntry Scan::RecordWithBatch(Record record) {
    if (Halted()) FlushBatch();
    if (batch_.empty()) return record();
    StageBatch();
    JournalEntry entry = record();
    MakeBatch(journal_->WriteHeldRecords());
    return entry;
}

void Scan::StageBatch() {
    // Each entry is read just before its record is written, so the record
    // holds what the change will overwrite.
    bool renameHeld = false;
    // New names taken by the renames recorded here: none is made yet, so the
    // record would not see them taken.
    std::set<WText, FileNameLess> newNames;
    for (BatchEntry& held : batch_) {
        if (held.kind == BatchEntry::Kind::kReset) {
            if (held.word)
                ReadWord(*held.word, held.old, held.id);
            else
                ReadWord(held.path, held.handle, held.old, held.id);
            if (NeedsReset(held.old))
                journal_->HoldAttributes(held.path, held.old, kAttrArchive, held.id);
        } else if (held.kind == BatchEntry::Kind::kRename) {
            // A name an earlier rename here is to take: this one could only
            // fail, and is tried on its own once that one is made, so that
            // no record is left of a rename never made.
            if (newNames.count(held.newPath) != 0) {
                held.alone = true;
                continue;
            }
            held.staged = journal_->HoldRename(held.path, held.newPath, held.head, held.handle);
            if (held.staged == JournalEntry::kRecorded) newNames.insert(held.newPath);
            // Another name of a file an earlier rename here holds (a hard
            // link) cannot be had until that rename lets go: it is recorded
            // and made on its own then.
            held.alone = held.staged == JournalEntry::kUnreadable && renameHeld;
            renameHeld = renameHeld || held.staged == JournalEntry::kRecorded;
        }
    }
}

void Scan::MakeBatch(JournalEntry recorded) {
    std::vector<BatchEntry> batch;
    batch.swap(batch_);
    batchResets_ = 0;
    for (BatchEntry& held : batch) {
        if (Halted()) return;
        if (held.kind == BatchEntry::Kind::kRow) {
            Row(held.status, held.path);
            continue;
        }
        if (held.kind == BatchEntry::Kind::kRename) {
            DiskChange renamed = DiskChange::kNotMade;
            if (held.alone) {
                renamed = RenameJournaled(held.path, held.newPath, held.head);
            } else if (held.staged == JournalEntry::kRecorded) {
                if (RecordedOrReported(recorded, held.path))
                    renamed = RenameOpenFile(held.handle, held.newPath) ? DiskChange::kMade
                                                                        : DiskChange::kNotMade;
                else
                    renamed = DiskChange::kNotRecorded;
                held.handle.Close();
            } else if (!RecordedOrReported(held.staged, held.path)) {
                renamed = DiskChange::kNotRecorded;
            }
            RenameRow(renamed, held.path, held.newPath);
            continue;
        }
        // A folder gone meanwhile was not reset either.
        bool made = held.old != INVALID_FILE_ATTRIBUTES;
        if (NeedsReset(held.old)) {
            if (!RecordedOrReported(recorded, held.path)) {
                // The walk comes to this folder's own repair still believing
                // it reset: let that try again, and fail, without a row.
                if (WithoutSeparator(justReset_) == WithoutSeparator(held.path)) justReset_.clear();
                continue;
            }
            if (held.word)
                made = SetFileAttributesOf(*held.word, kAttrArchive);
            else if (!held.handle.IsNull())
                made = SetFileAttributesOf(held.handle, kAttrArchive);
            else
                made = SetFileAttributesOf(held.path, kAttrArchive);
        }
        if (WithoutSeparator(justReset_) == WithoutSeparator(held.path)) justResetMade_ = made;
        // A folder already archive alone, or gone, keeps its row; one whose
        // reset was refused says so.
        if (!held.rowPath.empty())
            Row(made ? kStatusFolderRepaired : kStatusFolderRepairFailed, held.rowPath);
    }
}

// A dry run answers each change as the same scan, keeping its journal, would
// find it could be made, and makes none: what can be opened for the change
// (another program may hold it) could be changed, a file to be deleted must
// also be one its record can save, and a name could be given when nothing
// has it yet, on disk or from this dry run.
static bool Exists(const WText& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
// A link itself, as the change would act on it, not its target.
static bool CouldOpen(const WText& path, DWORD access) {
    return !FileHandle(CreateFileW(path.c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr))
                .IsNull();
}
static bool SavableForUndo(const WText& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return !OpenToSave(path, info).IsNull();
}

Scan::DiskChange Scan::ResetAttributes(const WText& path) {
    if (dryRun_)
        return CouldOpen(path, FILE_WRITE_ATTRIBUTES) ? DiskChange::kMade : DiskChange::kNotMade;
    if (!journal_) {
        // A word that is archive alone already would be set to what it is: a
        // read costs a third of a set, and a damaged file's word is most
        // often just that.
        const DWORD old = GetFileAttributesW(path.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && !NeedsReset(old)) return DiskChange::kMade;
        return SetFileAttributesOf(path, kAttrArchive) ? DiskChange::kMade : DiskChange::kNotMade;
    }
    // Read first: a reset that changes nothing needs no record, and lets the
    // batch wait for the next one that does.
    FileHandle handle;
    DWORD old = INVALID_FILE_ATTRIBUTES;
    FileId id;
    ReadWord(path, handle, old, id);
    if (!NeedsReset(old)) return DiskChange::kNotMade;
    JournalEntry entry =
        RecordWithBatch([&] { return journal_->Attributes(path, old, kAttrArchive, id); });
    if (!RecordedOrReported(entry, path)) return DiskChange::kNotRecorded;
    if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    const bool set = handle.IsNull() ? SetFileAttributesOf(path, kAttrArchive)
                                     : SetFileAttributesOf(handle, kAttrArchive);
    return set ? DiskChange::kMade : DiskChange::kNotMade;
}

void Scan::ReadWord(const WText& path, FileHandle& handle, DWORD& old, FileId& id) {
    handle.Close();
    id = FileId{};
    old = GetFileAttributesW(path.c_str());
    // Undo needs the very entry only where it would make one read-only,
    // hidden or system again; any other word it puts back harms no entry
    // made anew under the name. Most folders hold none of those bits, and
    // their reset then costs a read and a set by path instead of an open,
    // a query of identity, a set and a close.
    if (old == INVALID_FILE_ATTRIBUTES || (old & 7) == 0) return;
    // The word, the identity and the reset go through one handle.
    handle = OpenForAttributes(path);
    if (!handle.IsNull() && WordAndIdOf(handle.Get(), old, id)) return;
    handle.Close();
    id = FileId{};
    old = GetFileAttributesW(path.c_str());
}

void Scan::ReadWord(const FileHandle& folder, DWORD& old, FileId& id) {
    id = FileId{};
    old = AttributesOf(folder);
    // As above: the identity only where undo would hide or protect again.
    if (old != INVALID_FILE_ATTRIBUTES && (old & 7) != 0) (void)WordAndIdOf(folder.Get(), old, id);
}

Scan::DiskChange Scan::DeleteFileJournaled(const WText& path) {
    if (dryRun_) {
        if (!CouldOpen(path, DELETE) || !SavableForUndo(path)) return DiskChange::kNotMade;
        dryRunGone_.insert(path);
        return DiskChange::kMade;
    }
    if (journal_) {
        JournalEntry entry = RecordWithBatch([&] { return journal_->Delete(path); });
        if (!RecordedOrReported(entry, path)) return DiskChange::kNotRecorded;
        if (entry == JournalEntry::kNoChange || entry == JournalEntry::kUnreadable)
            return DiskChange::kNotMade;
    }
    return DeleteFileAt(path) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::WriteHead(const WText& path, const FileHandle& file, const Bytes& oldHead,
                                 const Bytes& newHead) {
    // Read again just before the record and the write: what is written over
    // must be what was judged.
    SeekToStart(file);
    if (ReadBytes(file, BytesLength(oldHead)) != oldHead) return DiskChange::kNotMade;
    if (dryRun_) return DiskChange::kMade;
    if (journal_ &&
        !RecordedOrReported(
            RecordWithBatch([&] { return journal_->Head(path, file, oldHead, newHead); }), path))
        return DiskChange::kNotRecorded;
    SeekToStart(file);
    return WriteBytes(file, newHead) && FlushFile(file) ? DiskChange::kMade : DiskChange::kNotMade;
}

void Scan::HeadWritten(const WText& path) {
    // Nothing is written after a stop; the head then undoes on what its
    // record alone says, as one of a scan killed at this point.
    if (journal_ && !dryRun_ && !Halted()) (void)journal_->HeadDone(path);
}

Scan::DiskChange Scan::RenameJournaled(const WText& oldPath, const WText& newPath,
                                       const Bytes& head) {
    if (dryRun_) {
        const bool taken = (Exists(newPath) && dryRunGone_.count(newPath) == 0) ||
                           dryRunNames_.count(newPath) != 0;
        // The scan's own test: the file to be renamed, holding the head.
        if (taken || ReadBytes(OpenToRename(oldPath), kHeadSize) != head)
            return DiskChange::kNotMade;
        dryRunNames_.insert(newPath);
        return DiskChange::kMade;
    }
    if (journal_) {
        FileHandle file;
        JournalEntry entry =
            RecordWithBatch([&] { return journal_->Rename(oldPath, newPath, head, file); });
        if (!RecordedOrReported(entry, oldPath)) return DiskChange::kNotRecorded;
        // The old name is gone, no longer the file judged, or the new one
        // taken: no rename. Held by another program, it is not renamed under
        // its hands.
        if (entry == JournalEntry::kNoChange || entry == JournalEntry::kUnreadable)
            return DiskChange::kNotMade;
        return RenameOpenFile(file, newPath) ? DiskChange::kMade : DiskChange::kNotMade;
    }
    return RenameFile(oldPath, newPath) ? DiskChange::kMade : DiskChange::kNotMade;
}

}  // namespace fixer
