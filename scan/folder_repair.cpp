// Undoes the recycle-bin disguise of a folder: its attributes and the
// desktop.ini that gives it the look.
#include "scan/files.h"
#include "scan/scan.h"

namespace fixer {

namespace {

bool HasOtherNames(const WText& path) {
    FileHandle h = OpenForQuery(path);
    BY_HANDLE_FILE_INFORMATION info{};
    return !h.IsNull() && GetFileInformationByHandle(h.Get(), &info) && info.nNumberOfLinks > 1;
}

}  // namespace

void Scan::RepairFolder(const WText& path, const FolderListing* listing) {
    iniDeleted_ = false;
    if (Halted()) return;
    WText ini = path + kDesktopIni;
    // The walk set this folder to archive alone a moment ago on its way in:
    // reading the word back and setting it once more would change nothing.
    const bool resetOnTheWayIn = !justReset_.empty() && path == justReset_;
    justReset_.clear();
    if (journal_) {
        // The reset waits in the batch, and its row goes out after it.
        if (resetOnTheWayIn && !batch_.empty() && batch_.back().kind == BatchEntry::Kind::kReset &&
            batch_.back().path + L"\\" == path) {
            batch_.back().rowPath = path;
        } else if (resetOnTheWayIn) {
            // A pause let the batch out in between: the reset was tried.
            Row(justResetMade_ ? kStatusFolderRepaired : kStatusFolderRepairFailed, path);
        } else {
            HoldFolderReset(path, path);
        }
    } else if (resetOnTheWayIn || GetFileAttributesOf(path) != kAttrArchive) {
        // A folder's word always holds the directory bit, so it never equals
        // the archive bit alone: every folder entered gets its row.
        bool made = resetOnTheWayIn ? justResetMade_ : ResetAttributes(path) == DiskChange::kMade;
        Row(made ? kStatusFolderRepaired : kStatusFolderRepairFailed, path);
    }
    if (Halted()) return;
    // Most folders have no settings file: one look for it costs far less than
    // the reset and the delete that would both fail, and the folder's own
    // listing, where it is in hand, costs no look at all.
    if (listing) {
        if (!listing->HoldsFile(kDesktopIni)) return;
    } else {
        int attrs = GetFileAttributesOf(ini);
        if (attrs == -1 || (attrs & kAttrDirectory)) return;
    }
    // A file of several names has one word under all of them: a reset
    // through this name would clear it under the others too, some perhaps
    // outside the tree, where no record of this scan puts it back.
    if (HasOtherNames(ini)) {
        Row(kStatusIniDeleteFailed, ini);
        return;
    }
    // Read-only, hidden and system would refuse the delete.
    if (ResetAttributes(ini) == DiskChange::kNotRecorded) return;
    DiskChange deleted = DeleteFileJournaled(ini);
    if (deleted == DiskChange::kMade) {
        // Gone, or as good as gone in a dry run: the listing's entry for it
        // is no file to test.
        iniDeleted_ = true;
        Row(kStatusIniDeleted, ini);
    } else if (deleted == DiskChange::kNotMade && GetFileAttributesOf(ini) != -1) {
        // Still there: a file gone meanwhile needs no row.
        Row(kStatusIniDeleteFailed, ini);
    }
}

}  // namespace fixer
