// Gives a damaged file back the name it had before the trailing space.
#include "scan/files.h"
#include "scan/paths.h"
#include "scan/scan.h"

namespace fixer {

bool NameWantsRepair(const WText& path) {
    WText stem = PathStem(path);
    return !stem.empty() && stem.back() == L' ';
}

WText RepairedFilePath(const WText& path) {
    WText repaired = PathDirectory(path) + TrimTrailingSpaces(PathStem(path));
    // A leaf without a dot keeps having none.
    if (PathLeaf(path).find(L'.') != WText::npos) repaired += L"." + PathExtension(path);
    return repaired;
}

void Scan::RepairFileName(const WText& path, const Bytes& head) {
    // No stop check here: this finishes the file in hand. Its head is already
    // written back, and a sound head under the damaged name would stay so for
    // good, since no later scan takes the file for damaged again.
    if (!NameWantsRepair(path)) return;
    const WText newPath = RepairedFilePath(path);
    if (ResetAttributes(path) == DiskChange::kNotRecorded) return;
    // Behind held folder resets the rename waits its turn too, and its record
    // goes out with theirs. Only a file whose head was not written back ever
    // finds the batch holding something: a head written has let it out.
    if (journal_ && !batch_.empty()) {
        BatchEntry& held = HoldEntry(BatchEntry::Kind::kRename, path);
        held.newPath = newPath;
        held.head = head;
        return;
    }
    RenameRow(RenameJournaled(path, newPath, head), path, newPath);
}

Scan::DiskChange Scan::MendName(const WText& path, const WText& newPath, const Bytes& head) {
    // The attributes go first, as for any renamed file; what waits behind
    // held folder resets goes out with the records, so nothing waits.
    const DiskChange reset = ResetAttributes(path);
    if (reset == DiskChange::kNotRecorded) return reset;
    return RenameJournaled(path, newPath, head);
}

void Scan::RenameRow(DiskChange renamed, const WText& oldPath, const WText& newPath) {
    if (renamed == DiskChange::kNotRecorded) return;
    if (renamed == DiskChange::kMade) {
        renamedTo_.insert(newPath);
        Row(kStatusNameRepaired, PathLeaf(newPath));
    } else {
        Row(kStatusNameRepairFailed, oldPath);
    }
}

}  // namespace fixer
