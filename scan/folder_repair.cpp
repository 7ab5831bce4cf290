// Undoes the recycle-bin disguise of a folder: its attributes and the
// desktop.ini that gives it the look.
#include "scan/files.h"
#include "scan/scan.h"

namespace fixer {

void Scan::RepairFolder(const Text& path) {
    if (Halted()) return;
    Text ini = path + "desktop.ini";
    // The walk set this folder to archive alone a moment ago on its way in:
    // reading the word back and setting it once more would change nothing.
    const bool resetOnTheWayIn = !justReset_.empty() && path == justReset_;
    justReset_.clear();
    if (journal_) {
        // The reset waits in the batch, and its row goes out after it.
        if (resetOnTheWayIn && !batch_.empty() && batch_.back().kind == Held::Kind::kReset &&
            batch_.back().path + "\\" == path) {
            batch_.back().rowPath = path;
        } else if (resetOnTheWayIn) {
            // A pause let the batch out in between: the reset is made.
            Row(kStatusFolderRepaired, path);
        } else {
            HoldFolderReset(path, path);
        }
    } else if (resetOnTheWayIn || GetFileAttributesOf(path) != kAttrArchive) {
        // A folder's word always holds the directory bit, so it never equals
        // the archive bit alone: every folder entered gets its row.
        if (!resetOnTheWayIn) ResetAttributes(path);
        Row(kStatusFolderRepaired, path);
    }
    if (Halted()) return;
    // Most folders have no settings file: one look for it costs far less than
    // the reset and the delete that would both fail.
    if (GetFileAttributesOf(ini) == -1) return;
    // Read-only, hidden and system would refuse the delete.
    if (ResetAttributes(ini) == DiskChange::kNotRecorded) return;
    if (DeleteFileJournaled(ini) == DiskChange::kMade) Row(kStatusIniDeleted, ini);
}

}  // namespace fixer
