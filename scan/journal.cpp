// The journal file a scan writes (scan/journal.h): created or opened and
// appended to, records written ahead of their changes (held ones in one
// write and flush), and each entry's state read just before its change.
#include "scan/journal.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "scan/paths.h"

namespace fixer {

namespace {

// How much of a renamed file's head its record keeps.
constexpr int kSavedHeadSize = 100;

bool WriteAll(HANDLE h, const Text& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The path with the file's own name as its folder holds it: the file system
// finds a file under any case of its name, and undo makes a deleted one again
// under the name recorded.
WText AsListed(const WText& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return path;
    FindClose(find);
    const WText dir = PathDirectory(path);
    const WText name = found.cFileName;
    // A match on a short name only would name another file.
    return SameFileName(name, path.substr(dir.size())) ? dir + name : path;
}

}  // namespace

WText ParentFolder(const WText& path) {
    WText dir = PathDirectory(path);
    // "C:\" keeps its backslash; any deeper folder opens either way.
    if (dir.size() > 1 && dir.back() == L'\\' && dir[dir.size() - 2] != L':') dir.pop_back();
    return dir;
}

FileTimes TimesOf(HANDLE h) {
    FileTimes times;
    times.known = GetFileTime(h, &times.created, &times.accessed, &times.written) != 0;
    return times;
}

FileTimes TimesOfPath(const WText& path) {
    FileHandle h = OpenForQuery(path);
    return h.IsNull() ? FileTimes{} : TimesOf(h.Get());
}

namespace {

// Undo puts the word back only on this very entry (id), not on one made
// anew under its name.
JournalRecord AttributeRecord(const WText& path, DWORD old, DWORD target, const FileId& id) {
    JournalRecord r;
    r.kind = JournalRecord::Kind::kAttributes;
    r.path = path;
    r.oldAttrs = old;
    r.newAttrs = target;
    r.id = id;
    return r;
}

}  // namespace

JournalEntry Journal::Attributes(const WText& path, int attrs) {
    DWORD old = INVALID_FILE_ATTRIBUTES;
    FileId id;
    // The word and identity of the entry the word is set on: a link's own.
    FileHandle h = OpenEntryForQuery(path);
    if (h.IsNull() || !WordAndIdOf(h.Get(), old, id)) old = GetFileAttributesW(path.c_str());
    return Attributes(path, old, attrs, id);
}

JournalEntry Journal::Attributes(const WText& path, DWORD old, int attrs, const FileId& id) {
    const DWORD target = static_cast<DWORD>(attrs) & 0x27;
    // Nothing to reset, or nothing that could be put back: the change is not made.
    if (old == INVALID_FILE_ATTRIBUTES) return JournalEntry::kNoChange;
    if ((old & kRestorableAttrs) == target) return JournalEntry::kNoChange;
    // Recorded and made a moment ago; the read-only, hidden and system bits
    // are still what that reset left.
    // A folder comes with and without its trailing backslash.
    WText key = WithoutSeparator(path);
    if (key == lastAttrPath_ && target == lastAttrTarget_ && (old & 7) == (target & 7))
        return JournalEntry::kNoChange;
    JournalEntry entry = Append(AttributeRecord(path, old, target, id));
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

void Journal::HoldAttributes(const WText& path, DWORD old, int attrs, const FileId& id) {
    HoldRecord(AttributeRecord(path, old, static_cast<DWORD>(attrs) & 0x27, id));
}

JournalEntry Journal::HoldRename(const WText& oldPath, const WText& newPath, const Bytes& head,
                                 FileHandle& file) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, head, r, file);
    if (entry == JournalEntry::kRecorded) HoldRecord(r);
    return entry;
}

JournalEntry Journal::WriteHeldRecords() {
    if (heldCount_ > 0) (void)AppendLines(Text(), 0);
    JournalEntry result = heldResult_;
    heldResult_ = JournalEntry::kNoChange;
    return result;
}

FileHandle OpenToSave(const WText& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Shared for reading and deleting only: no one writes while it is saved.
    FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsNull() || !GetFileInformationByHandle(h.Get(), &info)) return {};
    const std::int64_t size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (size > kMaxSavedFileSize || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return h;
}

FileHandle OpenToRename(const WText& path) {
    return FileHandle(CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

JournalEntry Journal::Delete(const WText& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return JournalEntry::kNoChange;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kDelete;
    r.path = AsListed(path);
    BY_HANDLE_FILE_INFORMATION info{};
    FileHandle h = OpenToSave(path, info);
    if (h.IsNull()) return JournalEntry::kUnreadable;
    const std::int64_t size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    r.oldAttrs = info.dwFileAttributes;
    r.times = FileTimes{info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime, true};
    r.oldBytes.resize(static_cast<std::size_t>(size));
    DWORD got = 0;
    if (size > 0 &&
        (!ReadFile(h.Get(), r.oldBytes.data(), static_cast<DWORD>(size), &got, nullptr) ||
         got != size))
        return JournalEntry::kUnreadable;
    // The folder it lies in, so undo never puts it into another one made
    // anew under that name.
    FileHandle folder = OpenForQuery(ParentFolder(path));
    if (!folder.IsNull()) {
        r.dirTimes = TimesOf(folder.Get());
        r.id = IdOf(folder.Get());
    }
    return Append(r);
}

JournalEntry Journal::Head(const WText& path, const FileHandle& file, const Bytes& oldHead,
                           const Bytes& newHead) {
    if (file.IsNull() || oldHead.empty() || oldHead.size() != newHead.size())
        return JournalEntry::kFailed;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kHead;
    r.path = path;
    r.size = FileLength(file);
    r.times = TimesOf(file.Get());
    r.id = IdOf(file.Get());
    if (r.size < static_cast<std::int64_t>(oldHead.size()) || !r.times.known)
        return JournalEntry::kFailed;
    r.oldBytes = oldHead;
    r.newBytes = newHead;
    JournalEntry entry = Append(r);
    lastHeadPath_ = entry == JournalEntry::kRecorded ? path : WText();
    lastHeadId_ = r.id;
    return entry;
}

JournalEntry Journal::HeadDone(const WText& path) {
    if (path.empty() || path != lastHeadPath_) return JournalEntry::kNoChange;
    lastHeadPath_.clear();
    // Read by path once the writing handle is closed: it is the time the file
    // system keeps (to its own resolution), the one undo will read.
    FileHandle h = OpenForQuery(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.IsNull() || !GetFileInformationByHandle(h.Get(), &info)) return JournalEntry::kNoChange;
    if (lastHeadId_.known && !(IdOf(info) == lastHeadId_)) return JournalEntry::kNoChange;
    // A time that no date names cannot be written down; the head then undoes
    // on identity, size and head alone, as one without its head-done does.
    SYSTEMTIME named;
    if (!FileTimeToSystemTime(&info.ftLastWriteTime, &named)) return JournalEntry::kNoChange;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kHeadDone;
    r.path = path;
    r.leftWritten = info.ftLastWriteTime;
    return Append(r);
}

JournalEntry Journal::RenameRecord(const WText& oldPath, const WText& newPath, const Bytes& head,
                                   JournalRecord& r, FileHandle& file) {
    // The new name taken: the rename could only fail.
    if (GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return JournalEntry::kNoChange;
    r = JournalRecord{};
    r.kind = JournalRecord::Kind::kRename;
    r.path = oldPath;
    r.newPath = newPath;
    // Its identity, size and head from one handle, so undo can tell whether
    // it was changed since; the same handle renames it, and until then no
    // one can put another file under the name. A link, having no head of its
    // own, is not renamed.
    FileHandle h = OpenToRename(oldPath);
    if (h.IsNull()) {
        // Gone: nothing to rename. Held open by someone else: not recorded.
        return GetFileAttributesW(oldPath.c_str()) == INVALID_FILE_ATTRIBUTES
                   ? JournalEntry::kNoChange
                   : JournalEntry::kUnreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.Get(), &info)) {
        r.id = IdOf(info);
        r.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                           info.nFileSizeLow);
    } else {
        r.size = FileLength(h);
    }
    r.newBytes = ReadBytes(h, kSavedHeadSize);
    if (r.size < 0 || static_cast<std::int64_t>(r.newBytes.size()) !=
                          std::min<std::int64_t>(r.size, kSavedHeadSize))
        return JournalEntry::kUnreadable;
    // Another file under the name since the scan judged it: not the scan's
    // to rename.
    if (r.newBytes != head) return JournalEntry::kNoChange;
    r.dirTimes = TimesOfPath(ParentFolder(oldPath));
    file = std::move(h);
    return JournalEntry::kRecorded;
}

JournalEntry Journal::Rename(const WText& oldPath, const WText& newPath, const Bytes& head,
                             FileHandle& file) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, head, r, file);
    return entry == JournalEntry::kRecorded ? Append(r) : entry;
}

bool Journal::Open() {
    if (path_.empty()) return false;
    // Others may read the journal while the scan writes it, but not write.
    FileHandle h(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Records written to a device or a pipe would be gone for the undo.
    if (h.IsNull() || GetFileType(h.Get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.Get(), &size)) return false;
    const Text first = Text(kJournalFirstLine) + "\r\n";
    if (size.QuadPart == 0) {
        if (!WriteAll(h.Get(), first) || !FlushFileBuffers(h.Get())) return false;
        size_ = static_cast<std::int64_t>(first.size());
        file_ = std::move(h);
        return true;
    }
    // An existing file: appended to only when it is a journal.
    Text head(first.size(), '\0');
    DWORD got = 0;
    if (!ReadFile(h.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr))
        return false;
    if (got != head.size()) {
        // A first line a crash cut short recorded nothing: it is written
        // whole over what there is of it.
        head.resize(got);
        LARGE_INTEGER start{};
        if (got != size.QuadPart || !IsFirstLineCutShort(head) ||
            !SetFilePointerEx(h.Get(), start, nullptr, FILE_BEGIN) || !WriteAll(h.Get(), first) ||
            !FlushFileBuffers(h.Get()))
            return false;
        size_ = static_cast<std::int64_t>(first.size());
        file_ = std::move(h);
        return true;
    }
    // A journal of the first version goes on in this one: a line names the
    // version of the records that follow it.
    if (head == Text(kJournalFirstLineV1) + "\r\n") {
        versionLine_ = first;
    } else if (head != first) {
        return false;
    }
    // A line cut short by a crash was never followed by its change: drop it,
    // so the next record starts on a line of its own. The end of the last
    // whole line is looked for a block at a time, as a record cut short can
    // be megabytes long; the first line is whole, so there is one.
    LARGE_INTEGER end = size;
    Text block;
    for (;;) {
        constexpr std::int64_t kBlock = 64 * 1024;
        LARGE_INTEGER from;
        from.QuadPart = std::max<std::int64_t>(end.QuadPart - kBlock, 0);
        block.resize(static_cast<std::size_t>(end.QuadPart - from.QuadPart));
        if (block.empty() || !SetFilePointerEx(h.Get(), from, nullptr, FILE_BEGIN) ||
            !ReadFile(h.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr) ||
            got != block.size())
            return false;
        const std::size_t newline = block.rfind('\n');
        if (newline != Text::npos) {
            end.QuadPart = from.QuadPart + static_cast<std::int64_t>(newline) + 1;
            break;
        }
        end = from;
    }
    if (end.QuadPart != size.QuadPart &&
        (!SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(h.Get())))
        return false;
    if (!SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN)) return false;
    size_ = end.QuadPart;
    file_ = std::move(h);
    return true;
}

JournalEntry Journal::Append(const JournalRecord& record) {
    return AppendLines(FormatRecord(record) + "\r\n", 1);
}

JournalEntry Journal::AppendLines(const Text& lines, int count) {
    // Held lines go first: their changes are made before the one this
    // record is for.
    const int heldCount = heldCount_;
    Text held = std::move(held_);
    held_.clear();
    heldCount_ = 0;
    JournalEntry entry = JournalEntry::kFailed;
    // After any failure the journal takes no more records: a torn line must
    // never be followed by one whose change was made.
    if (!broken_ && (!file_.IsNull() || Open())) {
        Text out = versionLine_ + held + lines;
        const auto grown = size_ + static_cast<std::int64_t>(out.size());
        if (grown <= kMaxJournalBytes && WriteAll(file_.Get(), out) &&
            FlushFileBuffers(file_.Get())) {
            size_ = grown;
            versionLine_.clear();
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

WText DefaultJournalPath() {
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, base)))
        return {};
    WText dir = base;
    for (const wchar_t* part : {L"Corvane", L"Fixer", L"journals"}) {
        if (!EndsWithSeparator(dir)) dir += L'\\';
        dir += part;
        if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t leaf[64];
    std::swprintf(leaf, 64, L"\\scan-%04u%02u%02u-%02u%02u%02u-%03u.journal", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return dir + leaf;
}

}  // namespace fixer
