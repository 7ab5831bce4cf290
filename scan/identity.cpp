// Reading an entry's identity: volume serial and file index.
#include "scan/identity.h"

#include "scan/files.h"

namespace fixer {

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // 0 from some network file systems; all ones where the file system has
    // no index for the entry, which must then be ignored.
    id.known = id.index != 0 && id.index != ~std::uint64_t{0};
    return id;
}

FileId IdOf(HANDLE h) {
    DWORD attrs = 0;
    FileId id;
    WordAndIdOf(h, attrs, id);
    return id;
}

bool WordAndIdOf(HANDLE h, DWORD& attrs, FileId& id) {
    id = FileId{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    attrs = info.dwFileAttributes;
    id = IdOf(info);
    return true;
}

FileId IdOfPath(const WText& path) {
    FileHandle h = OpenForQuery(path);
    return h.IsNull() ? FileId{} : IdOf(h.Get());
}

FileId IdOfEntry(const WText& path) {
    FileHandle h = OpenEntryForQuery(path);
    return h.IsNull() ? FileId{} : IdOf(h.Get());
}

namespace {
bool volumesFatForTests = false;
}  // namespace

bool IdsFollowNamePlace(HANDLE h) {
    if (volumesFatForTests) return true;
    wchar_t system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system,
                                       MAX_PATH + 1))
        return false;
    for (const wchar_t* fat : {L"FAT", L"FAT12", L"FAT16", L"FAT32", L"exFAT"})
        if (_wcsicmp(system, fat) == 0) return true;
    return false;
}

void TakeVolumesForFatForTests(bool on) {
    volumesFatForTests = on;
}

}  // namespace fixer
