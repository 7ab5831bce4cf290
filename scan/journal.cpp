// The journal's file operations: what is read from disk before a change,
// and appending records to the journal file.
#include "scan/journal.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "scan/paths.h"

namespace fixer {

namespace {

// A desktop.ini is a few hundred bytes; one this large is nobody's folder
// settings, and holding it whole in memory and in one line is not worth it.
// It is left in place, unrecorded.
constexpr std::int64_t kMaxSavedFileSize = 1 << 20;

// How much of a renamed file's head its record keeps.
constexpr int kSavedHeadSize = 100;

// Reads attributes only, shared every way, so no other program is kept from
// the entry; folders need the backup-semantics flag to be opened at all.
FileHandle OpenForQuery(const Text& path) {
    return FileHandle(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool WriteAll(HANDLE h, const Text& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

Text ParentFolder(const Text& path) {
    Text dir = PathDirectory(path);
    // "C:\" keeps its backslash; any deeper folder opens either way.
    if (dir.size() > 3 && FindTextReverse(dir, "\\", true) == TextLength(dir)) dir.pop_back();
    return dir;
}

FileTimes TimesOf(HANDLE h) {
    FileTimes times;
    times.known = GetFileTime(h, &times.created, &times.accessed, &times.written) != 0;
    return times;
}

FileTimes TimesOfPath(const Text& path) {
    FileHandle h = OpenForQuery(path);
    return h.IsNull() ? FileTimes{} : TimesOf(h.Get());
}

FileId IdOfPath(const Text& path) {
    FileId id;
    FileHandle h = OpenForQuery(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.IsNull() || !GetFileInformationByHandle(h.Get(), &info)) return id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Some network file systems give every file the index 0.
    id.known = id.index != 0;
    return id;
}

namespace {

JournalRecord AttributeRecord(const Text& path, DWORD old, DWORD target) {
    JournalRecord r;
    r.kind = JournalRecord::Kind::kAttributes;
    r.path = path;
    r.oldAttrs = old;
    r.newAttrs = target;
    return r;
}

// A folder comes with and without its trailing backslash.
Text AttrKey(const Text& path) {
    Text key = path;
    if (FindTextReverse(key, "\\", true) == TextLength(key)) key.pop_back();
    return key;
}

}  // namespace

JournalEntry Journal::Attributes(const Text& path, int attrs) {
    return Attributes(path, GetFileAttributesA(path.c_str()), attrs);
}

JournalEntry Journal::Attributes(const Text& path, DWORD old, int attrs) {
    const DWORD target = static_cast<DWORD>(attrs) & 0x27;
    // Nothing to reset, or nothing that could be put back: the change is not made.
    if (old == INVALID_FILE_ATTRIBUTES) return JournalEntry::kNoChange;
    if ((old & kRestorableAttrs) == target) return JournalEntry::kNoChange;
    // Recorded and made a moment ago; the read-only, hidden and system bits
    // are still what that reset left.
    Text key = AttrKey(path);
    if (key == lastAttrPath_ && target == lastAttrTarget_ && (old & 7) == (target & 7))
        return JournalEntry::kNoChange;
    JournalEntry entry = Append(AttributeRecord(path, old, target));
    if (entry == JournalEntry::kRecorded) {
        lastAttrPath_ = key;
        lastAttrTarget_ = target;
    }
    return entry;
}

void Journal::HoldRecord(const JournalRecord& record) {
    held_ += FormatRecord(record);
    held_ += "\r\n";
    ++heldCount_;
}

void Journal::HoldAttributes(const Text& path, DWORD old, int attrs) {
    HoldRecord(AttributeRecord(path, old, static_cast<DWORD>(attrs) & 0x27));
}

JournalEntry Journal::HoldRename(const Text& oldPath, const Text& newPath) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, r);
    if (entry == JournalEntry::kRecorded) HoldRecord(r);
    return entry;
}

JournalEntry Journal::Settle() {
    if (heldCount_ > 0) (void)AppendLines(Text(), 0);
    JournalEntry result = heldResult_;
    heldResult_ = JournalEntry::kNoChange;
    return result;
}

JournalEntry Journal::Delete(const Text& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return JournalEntry::kNoChange;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kDelete;
    r.path = path;
    // Shared for reading and deleting only: no one writes while it is saved.
    FileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.IsNull() || !GetFileInformationByHandle(h.Get(), &info)) return JournalEntry::kFailed;
    std::int64_t size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (size > kMaxSavedFileSize || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return JournalEntry::kFailed;
    r.oldAttrs = info.dwFileAttributes;
    r.times = FileTimes{info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime, true};
    r.oldBytes.resize(static_cast<std::size_t>(size));
    DWORD got = 0;
    if (size > 0 &&
        (!ReadFile(h.Get(), r.oldBytes.data(), static_cast<DWORD>(size), &got, nullptr) ||
         got != size))
        return JournalEntry::kFailed;
    r.dirTimes = TimesOfPath(ParentFolder(path));
    return Append(r);
}

JournalEntry Journal::Head(const Text& path, const FileHandle& file, const Bytes& oldHead,
                           const Bytes& newHead) {
    if (file.IsNull() || oldHead.empty() || oldHead.size() != newHead.size())
        return JournalEntry::kFailed;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kHead;
    r.path = path;
    r.size = FileLength(file);
    r.times = TimesOf(file.Get());
    if (r.size < static_cast<std::int64_t>(oldHead.size()) || !r.times.known)
        return JournalEntry::kFailed;
    r.oldBytes = oldHead;
    r.newBytes = newHead;
    return Append(r);
}

JournalEntry Journal::RenameRecord(const Text& oldPath, const Text& newPath, JournalRecord& r) {
    // The new name taken: the rename could only fail.
    if (GetFileAttributesA(newPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return JournalEntry::kNoChange;
    r = JournalRecord{};
    r.kind = JournalRecord::Kind::kRename;
    r.path = oldPath;
    r.newPath = newPath;
    // Its identity, size and head from one handle, so undo can tell whether
    // it was changed since.
    FileHandle h(CreateFileA(oldPath.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsNull()) {
        // Gone: nothing to rename. Held open by someone else: not recorded.
        return GetFileAttributesA(oldPath.c_str()) == INVALID_FILE_ATTRIBUTES
                   ? JournalEntry::kNoChange
                   : JournalEntry::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.Get(), &info)) {
        r.id.volume = info.dwVolumeSerialNumber;
        r.id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        // Some network file systems give every file the index 0.
        r.id.known = r.id.index != 0;
        r.size = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    } else {
        r.size = FileLength(h);
    }
    r.newBytes = ReadBytes(h, kSavedHeadSize);
    if (r.size < 0 || static_cast<std::int64_t>(r.newBytes.size()) !=
                          std::min<std::int64_t>(r.size, kSavedHeadSize))
        return JournalEntry::kFailed;
    h.Close();
    r.dirTimes = TimesOfPath(ParentFolder(oldPath));
    return JournalEntry::kRecorded;
}

JournalEntry Journal::Rename(const Text& oldPath, const Text& newPath) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, r);
    return entry == JournalEntry::kRecorded ? Append(r) : entry;
}

bool Journal::Open() {
    if (path_.empty()) return false;
    // Others may read the journal while the scan writes it, but not write.
    FileHandle h(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsNull()) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.Get(), &size)) return false;
    const Text first = Text(kJournalFirstLine) + "\r\n";
    if (size.QuadPart == 0) {
        if (!WriteAll(h.Get(), first) || !FlushFileBuffers(h.Get())) return false;
        file_ = std::move(h);
        return true;
    }
    // An existing file: appended to only when it is a journal.
    Text head(first.size(), '\0');
    DWORD got = 0;
    if (!ReadFile(h.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr) ||
        got != head.size() || head != first)
        return false;
    // A line cut short by a crash was never followed by its change: drop it,
    // so the next record starts on a line of its own.
    LARGE_INTEGER end = size;
    for (;;) {
        LARGE_INTEGER at;
        at.QuadPart = end.QuadPart - 1;
        char last = 0;
        if (!SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) ||
            !ReadFile(h.Get(), &last, 1, &got, nullptr) || got != 1)
            return false;
        if (last == '\n') break;
        end = at;
    }
    if (end.QuadPart != size.QuadPart &&
        (!SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(h.Get())))
        return false;
    if (!SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN)) return false;
    file_ = std::move(h);
    return true;
}

JournalEntry Journal::Append(const JournalRecord& record) {
    return AppendLines(FormatRecord(record) + "\r\n", 1);
}

JournalEntry Journal::AppendLines(const Text& lines, int count) {
    // Held lines go first: their changes are made before the one this
    // record is for.
    Text out = std::move(held_);
    out += lines;
    const int heldCount = heldCount_;
    held_.clear();
    heldCount_ = 0;
    JournalEntry entry = JournalEntry::kFailed;
    // After any failure the journal takes no more records: a torn line must
    // never be followed by one whose change was made.
    if (!broken_ && (!file_.IsNull() || Open())) {
        if (WriteAll(file_.Get(), out) && FlushFileBuffers(file_.Get())) {
            records_ += count + heldCount;
            entry = JournalEntry::kRecorded;
        } else {
            file_.Close();
        }
    }
    if (entry == JournalEntry::kFailed) broken_ = true;
    if (heldCount > 0) heldResult_ = entry;
    return entry;
}

Text DefaultJournalPath() {
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, base)))
        return {};
    Text dir = base;
    for (const char* part : {"Corvane", "Fixer", "journals"}) {
        if (FindTextReverse(dir, "\\", true) != TextLength(dir)) dir += "\\";
        dir += part;
        if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "\\scan-%04u%02u%02u-%02u%02u%02u-%03u.journal", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return dir + leaf;
}

}  // namespace fixer
