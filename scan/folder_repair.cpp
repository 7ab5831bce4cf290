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
    // A folder's word always holds the directory bit, so it never equals the
    // archive bit alone: every folder entered gets its row.
    if (resetOnTheWayIn || (GetFileAttributesOf(path) != kAttrArchive &&
                            ResetAttributes(path) != DiskChange::kNotRecorded)) {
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
