// Gives a damaged file back the name it had before the trailing space.
#include "scan/files.h"
#include "scan/paths.h"
#include "scan/scan.h"

namespace fixer {

void Scan::RepairFileName(const Text& path) {
    // No stop check here: this finishes the file in hand. Its head is already
    // written back, and a sound head under the damaged name would stay so for
    // good, since no later scan takes the file for damaged again.
    Text stem = PathStem(path);
    if (TextRight(stem, 1) != " ") return;
    Text leaf = PathLeaf(path);
    Text newPath = PathDirectory(path) + TrimTrailingSpaces(stem);
    // A leaf without a dot keeps having none.
    if (FindTextReverse(leaf, ".", true) != -1) newPath += "." + PathExtension(path);
    if (ResetAttributes(path) == DiskChange::kNotRecorded) return;
    DiskChange renamed = RenameJournaled(path, newPath);
    if (renamed == DiskChange::kNotRecorded) return;
    if (renamed == DiskChange::kMade) {
        renamedTo_.insert(newPath);
        Row(kStatusNameRepaired, PathLeaf(newPath));
    } else {
        Row(kStatusNameRepairFailed, path);
    }
}

}  // namespace fixer
