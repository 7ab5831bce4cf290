// The scan's changes on disk, each recorded in the journal before it is made.
#include "scan/files.h"
#include "scan/journal.h"
#include "scan/scan.h"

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

void Scan::RecordResetsAhead(const Text& path, const std::vector<Subfolder>& subfolders) {
    if (!journal_ || subfolders.empty() || Halted()) return;
    std::vector<std::pair<Text, DWORD>> entries;
    entries.reserve(subfolders.size());
    for (const Subfolder& sub : subfolders) entries.emplace_back(path + sub.name, sub.attributes);
    // A failure leaves the journal broken: each reset then gets its own
    // "not recorded" row when the walk comes to it, as without this.
    (void)journal_->AttributesAhead(entries, kAttrArchive);
}

Scan::DiskChange Scan::ResetAttributes(const Text& path) {
    if (journal_) {
        JournalEntry entry = journal_->Attributes(path, kAttrArchive);
        if (!Recorded(entry, path)) return DiskChange::kNotRecorded;
        // Already archive alone, or not there to reset.
        if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    }
    return SetFileAttributesOf(path, kAttrArchive) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::DeleteFileJournaled(const Text& path) {
    if (journal_) {
        JournalEntry entry = journal_->Delete(path);
        if (!Recorded(entry, path)) return DiskChange::kNotRecorded;
        if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    }
    return DeleteFileAt(path) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::WriteHead(const Text& path, const FileHandle& file, const Bytes& oldHead,
                                 const Bytes& newHead) {
    if (journal_ && !Recorded(journal_->Head(path, file, oldHead, newHead), path))
        return DiskChange::kNotRecorded;
    SeekToStart(file);
    return WriteBytes(file, newHead) && FlushFile(file) ? DiskChange::kMade : DiskChange::kNotMade;
}

Scan::DiskChange Scan::RenameJournaled(const Text& oldPath, const Text& newPath) {
    if (journal_) {
        JournalEntry entry = journal_->Rename(oldPath, newPath);
        if (!Recorded(entry, oldPath)) return DiskChange::kNotRecorded;
        // The old name is gone or the new one taken: the rename could only fail.
        if (entry == JournalEntry::kNoChange) return DiskChange::kNotMade;
    }
    return RenameFile(oldPath, newPath) ? DiskChange::kMade : DiskChange::kNotMade;
}

}  // namespace fixer
