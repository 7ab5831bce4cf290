// The scan's changes on disk, each recorded in the journal before it is made.
#include "scan/files.h"
#include "scan/journal.h"
#include "scan/scan.h"
#include "scan/text.h"

namespace fixer {

bool Scan::Recorded(JournalEntry entry, const Text& path) {
    if (entry != JournalEntry::kFailed) return true;
    // The walk resets a folder several times in a row, with and without its
    // trailing backslash; one row says it.
    Text key = path;
    if (!key.empty() && FindTextReverse(key, "\\", true) == TextLength(key)) key.pop_back();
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

Text WithoutSeparator(const Text& path) {
    Text key = path;
    if (!key.empty() && FindTextReverse(key, "\\", true) == TextLength(key)) key.pop_back();
    return key;
}

bool NeedsReset(DWORD old) {
    return old != INVALID_FILE_ATTRIBUTES && (old & kRestorableAttrs) != kAttrArchive;
}

}  // namespace

bool Scan::Checkpoint() {
    if (batch_.empty()) return gate_.Checkpoint();
    // What the walk did before a pause is on screen and on disk during it.
    return gate_.Checkpoint([this] { FlushBatch(); });
}

Scan::Held& Scan::HoldEntry(Held::Kind kind, const Text& path) {
    Held& held = batch_.emplace_back();
    held.kind = kind;
    held.path = path;
    return held;
}

void Scan::HoldFolderReset(const Text& folder, const Text& rowPath) {
    if (batch_.empty()) {
        batchSteps_ = 0;
        batchSince_ = GetTickCount();
    }
    HoldEntry(Held::Kind::kReset, folder).rowPath = rowPath;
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
    MakeBatch(journal_->Settle());
}

template <typename Record>
JournalEntry Scan::RecordWithBatch(Record record) {
    if (Halted()) FlushBatch();
    if (batch_.empty()) return record();
    StageBatch();
    JournalEntry entry = record();
    MakeBatch(journal_->Settle());
    return entry;
}

void Scan::StageBatch() {
    // Each entry is read just before its record is written, so the record
    // holds what the change will overwrite.
    for (Held& held : batch_) {
        if (held.kind == Held::Kind::kReset) {
            held.old = GetFileAttributesA(held.path.c_str());
            if (NeedsReset(held.old)) journal_->HoldAttributes(held.path, held.old, kAttrArchive);
        } else if (held.kind == Held::Kind::kRename) {
            held.staged = journal_->HoldRename(held.path, held.newPath);
        }
    }
}

void Scan::MakeBatch(JournalEntry recorded) {
    std::vector<Held> batch;
    batch.swap(batch_);
    batchResets_ = 0;
    for (const Held& held : batch) {
        if (Halted()) return;
        if (held.kind == Held::Kind::kRow) {
            Row(held.status, held.path);
            continue;
        }
        if (held.kind == Held::Kind::kRename) {
            DiskChange renamed = DiskChange::kNotMade;
            if (held.staged == JournalEntry::kRecorded) {
                if (Recorded(recorded, held.path))
                    renamed = RenameFile(held.path, held.newPath) ? DiskChange::kMade
                                                                  : DiskChange::kNotMade;
                else
                    renamed = DiskChange::kNotRecorded;
            } else if (!Recorded(held.staged, held.path)) {
                renamed = DiskChange::kNotRecorded;
            }
            RenameRow(renamed, held.path, held.newPath);
            continue;
        }
        if (NeedsReset(held.old)) {
            if (!Recorded(recorded, held.path)) {
                // The walk comes to this folder's own repair still believing
                // it reset: let that try again, and fail, without a row.
                if (WithoutSeparator(justReset_) == WithoutSeparator(held.path)) justReset_.clear();
                continue;
            }
            SetFileAttributesOf(held.path, kAttrArchive);
        }
        // A folder already archive alone, or gone, keeps its row, as when
        // the reset itself is refused.
        if (!held.rowPath.empty()) Row(kStatusFolderRepaired, held.rowPath);
    }
}

Scan::DiskChange Scan::ResetAttributes(const Text& path) {
    if (!journal_) return SetFileAttributesOf(path, kAttrArchive) ? DiskChange::kMade : DiskChange::kNotMade;
    // Read first: a reset that changes nothing needs no record, and lets the
    // batch wait for the next one that does.
    const DWORD old = GetFileAttributesA(path.c_str());
    if (!NeedsReset(old)) return DiskChange::kNotMade;
    JournalEntry entry =
        RecordWithBatch([&] { return journal_->Attributes(path, old, kAttrArchive); });
    if (!Recorded(entry, path)) return DiskChange::kNotRecorded;
    if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    return SetFileAttributesOf(path, kAttrArchive) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::DeleteFileJournaled(const Text& path) {
    if (journal_) {
        JournalEntry entry = RecordWithBatch([&] { return journal_->Delete(path); });
        if (!Recorded(entry, path)) return DiskChange::kNotRecorded;
        if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    }
    return DeleteFileAt(path) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::WriteHead(const Text& path, const FileHandle& file, const Bytes& oldHead,
                                 const Bytes& newHead) {
    if (journal_ &&
        !Recorded(RecordWithBatch([&] { return journal_->Head(path, file, oldHead, newHead); }),
                  path))
        return DiskChange::kNotRecorded;
    SeekToStart(file);
    return WriteBytes(file, newHead) && FlushFile(file) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::RenameJournaled(const Text& oldPath, const Text& newPath) {
    if (journal_) {
        JournalEntry entry =
            RecordWithBatch([&] { return journal_->Rename(oldPath, newPath); });
        if (!Recorded(entry, oldPath)) return DiskChange::kNotRecorded;
        // The old name is gone or the new one taken: the rename could only fail.
        if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    }
    return RenameFile(oldPath, newPath) ? DiskChange::kMade : DiskChange::kNotMade;
}

}  // namespace fixer
