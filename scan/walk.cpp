// The scan job and the depth-first walk.
#include <windows.h>

#include "scan/files.h"
#include "scan/scan.h"

namespace fixer {

namespace {

// The path ends in a separator only when its last character is one: the
// trail byte 0x5C of a two-byte character at the end of a folder name is part
// of that name, and the folder still needs its separator.
bool EndsWithSeparator(const Text& path) {
    return !path.empty() && FindTextReverse(path, "\\", true) == TextLength(path);
}

// The folder a path leads to, links followed. False when it cannot be read.
bool IdentityOf(const Text& path, std::pair<std::uint32_t, std::uint64_t>& id) {
    // Read attributes only, shared every way, so no other program is ever
    // kept from the folder; the handle follows links to the folder itself.
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Some network file systems give every folder the index 0: such a folder
    // cannot be told from another.
    if (!known || index == 0) return false;
    id = {info.dwVolumeSerialNumber, index};
    return true;
}

}  // namespace

void Scan::Status(const Text& text) {
    if (!Halted()) host_.SetStatus(text);
}

void Scan::Row(const char* status, const Text& path) {
    if (Halted()) return;
    // Behind held folder resets a row waits its turn.
    if (!batch_.empty()) {
        Held& held = HoldEntry(Held::Kind::kRow, path);
        held.status = status;
        return;
    }
    host_.AddResultRow(status, path);
}

void Scan::ScanMain() {
    Status(kStatusScanning);
    if (Halted()) return;
    Text mask = host_.SelectedMask();
    if (mask.empty()) return;
    Text directory = host_.DirectoryText();
    ScanDirectory(directory, mask);
    if (journal_) FlushBatch();
    if (Halted()) return;
    host_.SetStatus(kStatusScanDone);
    host_.ScanFinished();
}

void Scan::ScanDirectory(const Text& given, const Text& mask) {
    // The start directory is walked as it is, link or not.
    WalkDirectory(given, mask, false);
}

void Scan::WalkDirectory(const Text& given, const Text& mask, bool throughLink) {
    if (!Checkpoint()) return;
    Status(given);
    Text path = given;
    if (!EndsWithSeparator(path)) path += "\\";
    // A tree can loop only through a link, and a link target is walked once.
    if (throughLink && !FirstVisit(path)) return;
    if (Halted()) return;
    path_.push_back({path});
    struct Leave {
        std::vector<OnPath>& path;
        ~Leave() { path.pop_back(); }
    } leave{path_};
    // The folder repair resets the folder's attributes first thing, unless
    // the walk has just done so on its way in.
    RepairFolder(path);

    if (mask == "*.*") {
        std::vector<Subfolder> subfolders;
        if (!ListOnce(path, subfolders)) return;
        // Reset even after scanRunning was cleared: the walk winds down by
        // giving every folder it lists its attributes back without entering it.
        for (const Subfolder& sub : subfolders) {
            if (Halted()) return;
            StepBatch();
            ResetOnTheWayIn(path + sub.name);
            WalkDirectory(path + sub.name, mask, sub.link);
        }
    } else {
        FileFinder finder;
        Text name = finder.FindFirst(path + mask, FindFilter::Files());
        while (!name.empty() && Checkpoint()) {
            StepBatch();
            ConsiderFile(path, name, finder.LastSize());
            Status(path + name);
            name = finder.FindNext(FindFilter::Files());
        }
        if (Halted()) return;
        name = finder.FindFirst(path + "*.*", FindFilter::Mask(kAttrDirectory));
        while (!name.empty()) {
            if (Halted()) return;
            if (TextLeft(name, 1) != ".") {
                StepBatch();
                bool link = (finder.LastAttributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                ResetOnTheWayIn(path + name);
                WalkDirectory(path + name, mask, link);
            }
            name = finder.FindNext(FindFilter::Mask(kAttrDirectory));
        }
    }
}

void Scan::ResetOnTheWayIn(const Text& folder) {
    justReset_ = folder;
    if (!EndsWithSeparator(justReset_)) justReset_ += "\\";
    if (journal_) {
        HoldFolderReset(folder, Text());
    } else {
        ResetAttributes(folder);
    }
}

bool Scan::ListOnce(const Text& path, std::vector<Subfolder>& subfolders) {
    // The files' pattern is "*.*" too: one listing yields the files and the
    // subfolders, in the order a second listing would give them.
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return !Halted();
    struct Close {
        HANDLE h;
        ~Close() { FindClose(h); }
    } close{find};
    bool filesGoOn = true;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // A cleared scanRunning ends the files after the one in hand, but
            // the rest of the listing is still read for its subfolders.
            if (filesGoOn && !Checkpoint()) filesGoOn = false;
            if (filesGoOn) {
                StepBatch();
                std::int64_t size = (static_cast<std::int64_t>(entry.nFileSizeHigh) << 32) |
                                    entry.nFileSizeLow;
                ConsiderFile(path, entry.cFileName, size);
                Status(path + entry.cFileName);
            }
        } else if (entry.cFileName[0] != '.') {
            subfolders.push_back({entry.cFileName,
                                  (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                                  entry.dwFileAttributes});
        }
        if (Halted()) return false;
    } while (FindNextFileA(find, &entry));
    return true;
}

void Scan::ConsiderFile(const Text& directory, const Text& name, std::int64_t size) {
    if (size > kMaxFileSize || size < kMinFileSize) return;
    Text path = directory + name;
    if (renamedTo_.count(path) != 0) return;
    CheckAndRepairFile(path);
}

bool Scan::FirstVisit(const Text& path) {
    FolderId id;
    // Unknown: walked rather than skipped.
    if (!IdentityOf(path, id)) return true;
    for (OnPath& folder : path_) {
        if (!folder.looked) {
            folder.known = IdentityOf(folder.path, folder.id);
            folder.looked = true;
        }
        if (folder.known && folder.id == id) return false;
    }
    return linkTargets_.insert(id).second;
}

void ScanMain(ScanHost& host, ScanGate& gate, Journal* journal) {
    Scan scan(host, gate);
    scan.SetJournal(journal);
    scan.ScanMain();
}

}  // namespace fixer
