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

}  // namespace

void Scan::Status(const Text& text) {
    if (!Halted()) host_.SetStatus(text);
}

void Scan::Row(const char* status, const Text& path) {
    if (!Halted()) host_.AddResultRow(status, path);
}

void Scan::ScanMain() {
    Status(kStatusScanning);
    if (Halted()) return;
    Text mask = host_.SelectedMask();
    if (mask.empty()) return;
    Text directory = host_.DirectoryText();
    ScanDirectory(directory, mask);
    if (Halted()) return;
    host_.SetStatus(kStatusScanDone);
    host_.ScanFinished();
}

void Scan::ScanDirectory(const Text& given, const Text& mask) {
    if (!gate_.Checkpoint()) return;
    Status(given);
    Text path = given;
    if (!EndsWithSeparator(path)) path += "\\";
    // A link back into the tree leads to a folder that was dealt with already.
    if (!FirstVisit(path)) return;
    if (Halted()) return;
    ResetAttributes(path);
    RepairFolder(path);

    FileFinder finder;
    Text name = finder.FindFirst(path + mask, FindFilter::Files());
    while (!name.empty() && gate_.Checkpoint()) {
        ConsiderFile(path, name, finder.LastSize());
        Status(path + name);
        name = finder.FindNext(FindFilter::Files());
    }
    if (Halted()) return;

    name = finder.FindFirst(path + "*.*", FindFilter::Mask(kAttrDirectory));
    while (!name.empty()) {
        if (Halted()) return;
        if (TextLeft(name, 1) != ".") {
            ResetAttributes(path + name);
            ScanDirectory(path + name, mask);
        }
        name = finder.FindNext(FindFilter::Mask(kAttrDirectory));
    }
}

void Scan::ConsiderFile(const Text& directory, const Text& name, std::int64_t size) {
    if (size > kMaxFileSize || size < kMinFileSize) return;
    Text path = directory + name;
    if (renamedTo_.count(path) != 0) return;
    CheckAndRepairFile(path);
}

bool Scan::FirstVisit(const Text& path) {
    // Read attributes only, shared every way, so no other program is ever
    // kept from the folder; the handle follows links to the folder itself.
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Some network file systems give every folder the index 0: such a folder
    // cannot be told from another, so it is walked rather than skipped.
    if (!known || index == 0) return true;
    return visited_.insert({info.dwVolumeSerialNumber, index}).second;
}

void ScanMain(ScanHost& host, ScanGate& gate, Journal* journal) {
    Scan scan(host, gate);
    scan.SetJournal(journal);
    scan.ScanMain();
}

}  // namespace fixer
