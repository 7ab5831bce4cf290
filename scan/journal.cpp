#include "scan/journal.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "scan/paths.h"

namespace fixer {

namespace {

// How much of a renamed file's head its record keeps.
constexpr int kSavedHeadSize = 100;

const char kHexDigits[] = "0123456789abcdef";
const char kUpperHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Text Hex(const Bytes& bytes) {
    Text out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

bool ParseHex(const Text& field, Bytes& bytes) {
    if (field.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(field.size() / 2);
    for (std::size_t i = 0; i < field.size(); i += 2) {
        int high = HexValue(field[i]), low = HexValue(field[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

bool ParseNumber(const Text& field, int base, std::uint64_t limit, std::uint64_t& value) {
    if (field.empty() || field.size() > 20) return false;
    value = 0;
    for (char c : field) {
        int digit = HexValue(c);
        if (digit < 0 || digit >= base) return false;
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

Text AttributeWord(DWORD attrs) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(attrs));
    return buf;
}

bool ParseWord(const Text& field, DWORD& attrs) {
    std::uint64_t value = 0;
    if (field.size() < 3 || field.compare(0, 2, "0x") != 0 ||
        !ParseNumber(field.substr(2), 16, 0xFFFFFFFFu, value))
        return false;
    attrs = static_cast<DWORD>(value);
    return true;
}

std::uint64_t Ticks(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// UTC to the tick (100 ns), so a time read back is the time written.
Text FormatTime(const FILETIME& t) {
    SYSTEMTIME s;
    if (!FileTimeToSystemTime(&t, &s)) return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%07uZ", s.wYear, s.wMonth, s.wDay,
                  s.wHour, s.wMinute, s.wSecond, static_cast<unsigned>(Ticks(t) % 10000000u));
    return buf;
}

bool ParseTime(const Text& field, FILETIME& t) {
    // YYYY-MM-DDTHH:MM:SS.FFFFFFFZ
    if (field.size() != 28 || field[4] != '-' || field[7] != '-' || field[10] != 'T' ||
        field[13] != ':' || field[16] != ':' || field[19] != '.' || field[27] != 'Z')
        return false;
    auto number = [&](std::size_t at, std::size_t len, std::uint64_t& v) {
        return ParseNumber(field.substr(at, len), 10, 0xFFFFFFFFu, v);
    };
    std::uint64_t year, month, day, hour, minute, second, fraction;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second) || !number(20, 7, fraction))
        return false;
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(year);
    s.wMonth = static_cast<WORD>(month);
    s.wDay = static_cast<WORD>(day);
    s.wHour = static_cast<WORD>(hour);
    s.wMinute = static_cast<WORD>(minute);
    s.wSecond = static_cast<WORD>(second);
    FILETIME whole;
    if (!SystemTimeToFileTime(&s, &whole)) return false;
    t = FromTicks(Ticks(whole) + fraction);
    return true;
}

void AddTimes(std::vector<Text>& fields, const FileTimes& times) {
    if (!times.known) {
        fields.insert(fields.end(), {"-", "-", "-"});
        return;
    }
    fields.push_back(FormatTime(times.created));
    fields.push_back(FormatTime(times.accessed));
    fields.push_back(FormatTime(times.written));
}

bool ParseTimes(const std::vector<Text>& fields, std::size_t at, FileTimes& times) {
    if (fields[at] == "-" && fields[at + 1] == "-" && fields[at + 2] == "-") {
        times = FileTimes{};
        return true;
    }
    times.known = ParseTime(fields[at], times.created) &&
                  ParseTime(fields[at + 1], times.accessed) &&
                  ParseTime(fields[at + 2], times.written);
    return times.known;
}

Text FormatId(const FileId& id) {
    if (!id.known) return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08lx:%016llx", static_cast<unsigned long>(id.volume),
                  static_cast<unsigned long long>(id.index));
    return buf;
}

bool ParseId(const Text& field, FileId& id) {
    id = FileId{};
    if (field == "-") return true;
    std::size_t colon = field.find(':');
    std::uint64_t volume = 0;
    if (colon == Text::npos || !ParseNumber(field.substr(0, colon), 16, 0xFFFFFFFFu, volume) ||
        !ParseNumber(field.substr(colon + 1), 16, ~0ull, id.index))
        return false;
    id.volume = static_cast<DWORD>(volume);
    id.known = true;
    return true;
}

std::vector<Text> SplitFields(const Text& line) {
    std::vector<Text> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == Text::npos ? Text::npos : tab - start));
        if (tab == Text::npos) return fields;
        start = tab + 1;
    }
}

// Reads attributes only, shared every way, so no other program is kept from
// the entry; folders need the backup-semantics flag to be opened at all.
FileHandle OpenForQuery(const WText& path) {
    return FileHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool WriteAll(HANDLE h, const Text& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

Text EncodePath(const Text& path) {
    Text out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kUpperHexDigits[c >> 4];
            out += kUpperHexDigits[c & 15];
        }
    }
    return out;
}

bool DecodePath(const Text& field, Text& path) {
    path.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c == '%') {
            if (i + 2 >= field.size()) return false;
            int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<unsigned char>(high * 16 + low);
            if (c == 0) return false;
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
        path += static_cast<char>(c);
    }
    return !path.empty();
}

namespace {

Text EncodeExactPath(const WText& path) {
    return EncodePath(ToUtf8(PlainPath(path)));
}

// Only an absolute path is ever acted on, in the form that names it exactly.
bool DecodeExactPath(const Text& field, int version, WText& path) {
    Text bytes;
    if (!DecodePath(field, bytes)) return false;
    WText decoded;
    if (version >= 2) {
        if (!FromUtf8(bytes, decoded)) return false;
    } else {
        decoded = Widen(bytes);
    }
    path = LongAbsolutePath(decoded);
    return !path.empty();
}

}  // namespace

Text FormatRecord(const JournalRecord& r) {
    std::vector<Text> fields;
    switch (r.kind) {
        case JournalRecord::Kind::kAttributes:
            fields = {"attr", EncodeExactPath(r.path), AttributeWord(r.oldAttrs),
                      AttributeWord(r.newAttrs), FormatId(r.id)};
            break;
        case JournalRecord::Kind::kDelete:
            fields = {"delete", EncodeExactPath(r.path), AttributeWord(r.oldAttrs)};
            AddTimes(fields, r.times);
            AddTimes(fields, r.dirTimes);
            fields.push_back(FormatId(r.id));
            fields.push_back(Hex(r.oldBytes));
            break;
        case JournalRecord::Kind::kHead:
            fields = {"head", EncodeExactPath(r.path), std::to_string(r.size)};
            AddTimes(fields, r.times);
            fields.push_back(FormatId(r.id));
            fields.push_back(Hex(r.oldBytes));
            fields.push_back(Hex(r.newBytes));
            break;
        case JournalRecord::Kind::kRename:
            fields = {"rename",       EncodeExactPath(r.path), EncodeExactPath(r.newPath),
                      FormatId(r.id), std::to_string(r.size),  Hex(r.newBytes)};
            AddTimes(fields, r.dirTimes);
            break;
    }
    Text line;
    for (const Text& f : fields) {
        if (!line.empty()) line += '\t';
        line += f;
    }
    return line;
}

bool ParseRecord(const Text& line, JournalRecord& r, int version) {
    r = JournalRecord{};
    std::vector<Text> f = SplitFields(line);
    if (f.size() < 2 || !DecodeExactPath(f[1], version, r.path)) return false;
    std::uint64_t size = 0;
    // Version 2 added an identity to attr, head and delete records.
    const std::size_t more = version >= 2 ? 1 : 0;
    if (f[0] == "attr" && f.size() == 4 + more) {
        r.kind = JournalRecord::Kind::kAttributes;
        return ParseWord(f[2], r.oldAttrs) && ParseWord(f[3], r.newAttrs) &&
               (more == 0 || ParseId(f[4], r.id));
    }
    if (f[0] == "delete" && f.size() == 10 + more) {
        r.kind = JournalRecord::Kind::kDelete;
        // A scan never saves more; a larger record is no scan's, and is not
        // written out.
        if (f[9 + more].size() > 2 * static_cast<std::size_t>(kMaxSavedFileSize)) return false;
        if (!ParseWord(f[2], r.oldAttrs) || !ParseTimes(f, 3, r.times) ||
            !ParseTimes(f, 6, r.dirTimes) || (more && !ParseId(f[9], r.id)) ||
            !ParseHex(f[9 + more], r.oldBytes))
            return false;
        r.size = static_cast<std::int64_t>(r.oldBytes.size());
        return true;
    }
    if (f[0] == "head" && f.size() == 8 + more) {
        r.kind = JournalRecord::Kind::kHead;
        if (!ParseNumber(f[2], 10, 0x7FFFFFFFFFFFFFFFull, size) || !ParseTimes(f, 3, r.times) ||
            (more && !ParseId(f[6], r.id)) || !ParseHex(f[6 + more], r.oldBytes) ||
            !ParseHex(f[7 + more], r.newBytes) || r.oldBytes.size() != r.newBytes.size() ||
            r.oldBytes.empty())
            return false;
        r.size = static_cast<std::int64_t>(size);
        return true;
    }
    if (f[0] == "rename" && f.size() == 9) {
        r.kind = JournalRecord::Kind::kRename;
        if (!DecodeExactPath(f[2], version, r.newPath) || !ParseId(f[3], r.id) ||
            !ParseNumber(f[4], 10, 0x7FFFFFFFFFFFFFFFull, size) || !ParseHex(f[5], r.newBytes) ||
            !ParseTimes(f, 6, r.dirTimes))
            return false;
        r.size = static_cast<std::int64_t>(size);
        return true;
    }
    return false;
}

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

FileId IdOfPath(const WText& path) {
    FileHandle h = OpenForQuery(path);
    return h.IsNull() ? FileId{} : IdOf(h.Get());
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
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Some network file systems give every file the index 0.
    id.known = id.index != 0;
    return true;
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
    FileHandle h = OpenForQuery(path);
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

JournalEntry Journal::HoldRename(const WText& oldPath, const WText& newPath) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, r);
    if (entry == JournalEntry::kRecorded) HoldRecord(r);
    return entry;
}

JournalEntry Journal::WriteHeldRecords() {
    if (heldCount_ > 0) (void)AppendLines(Text(), 0);
    JournalEntry result = heldResult_;
    heldResult_ = JournalEntry::kNoChange;
    return result;
}

JournalEntry Journal::Delete(const WText& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return JournalEntry::kNoChange;
    JournalRecord r;
    r.kind = JournalRecord::Kind::kDelete;
    r.path = path;
    // Shared for reading and deleting only: no one writes while it is saved.
    FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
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
    return Append(r);
}

JournalEntry Journal::RenameRecord(const WText& oldPath, const WText& newPath, JournalRecord& r) {
    // The new name taken: the rename could only fail.
    if (GetFileAttributesW(newPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return JournalEntry::kNoChange;
    r = JournalRecord{};
    r.kind = JournalRecord::Kind::kRename;
    r.path = oldPath;
    r.newPath = newPath;
    // Its identity, size and head from one handle, so undo can tell whether
    // it was changed since.
    FileHandle h(CreateFileW(oldPath.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsNull()) {
        // Gone: nothing to rename. Held open by someone else: not recorded.
        return GetFileAttributesW(oldPath.c_str()) == INVALID_FILE_ATTRIBUTES
                   ? JournalEntry::kNoChange
                   : JournalEntry::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.Get(), &info)) {
        r.id.volume = info.dwVolumeSerialNumber;
        r.id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        // Some network file systems give every file the index 0.
        r.id.known = r.id.index != 0;
        r.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                           info.nFileSizeLow);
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

JournalEntry Journal::Rename(const WText& oldPath, const WText& newPath) {
    JournalRecord r;
    JournalEntry entry = RenameRecord(oldPath, newPath, r);
    return entry == JournalEntry::kRecorded ? Append(r) : entry;
}

bool Journal::Open() {
    if (path_.empty()) return false;
    // Others may read the journal while the scan writes it, but not write.
    FileHandle h(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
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
        got != head.size())
        return false;
    // A journal of the first version goes on in this one: a line names the
    // version of the records that follow it.
    if (head == Text(kJournalFirstLineV1) + "\r\n") {
        versionLine_ = first;
    } else if (head != first) {
        return false;
    }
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
    const int heldCount = heldCount_;
    Text held = std::move(held_);
    held_.clear();
    heldCount_ = 0;
    JournalEntry entry = JournalEntry::kFailed;
    // After any failure the journal takes no more records: a torn line must
    // never be followed by one whose change was made.
    if (!broken_ && (!file_.IsNull() || Open())) {
        Text out = versionLine_ + held + lines;
        if (WriteAll(file_.Get(), out) && FlushFileBuffers(file_.Get())) {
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
