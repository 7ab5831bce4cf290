// Writing and reading the journal's lines (scan/journal_format.h): fields,
// paths, words, times, identities and byte runs, and the records they make.
#include "scan/journal_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "scan/files.h"
#include "scan/paths.h"

namespace fixer {

bool IsFirstLineCutShort(const Text& bytes) {
    for (const char* line : {kJournalFirstLine, kJournalFirstLineV1}) {
        const Text whole = Text(line) + "\r\n";
        if (bytes.size() < whole.size() && whole.compare(0, bytes.size(), bytes) == 0) return true;
    }
    return false;
}

namespace {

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
    // YYYY-MM-DDTHH:MM:SS.FFFFFFFZ; from the year 10000 on (NTFS keeps times
    // up to 30828) the year has five digits, as FormatTime writes it.
    if (field.size() != 28 && field.size() != 29) return false;
    const std::size_t y = field.size() - 24;
    if ((y == 5 && field[0] == '0') || field[y] != '-' || field[y + 3] != '-' ||
        field[y + 6] != 'T' || field[y + 9] != ':' || field[y + 12] != ':' ||
        field[y + 15] != '.' || field[y + 23] != 'Z')
        return false;
    auto number = [&](std::size_t at, std::size_t len, std::uint64_t& v) {
        return ParseNumber(field.substr(at, len), 10, 0xFFFFFFFFu, v);
    };
    std::uint64_t year, month, day, hour, minute, second, fraction;
    if (!number(0, y, year) || !number(y + 1, 2, month) || !number(y + 4, 2, day) ||
        !number(y + 7, 2, hour) || !number(y + 10, 2, minute) || !number(y + 13, 2, second) ||
        !number(y + 16, 7, fraction))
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
    // A time may be "-" on its own: a file system can show one that no date
    // names (before 1601, as a share from another system may). It reads as
    // 0, which leaves that time as it is when the others are put back.
    times = FileTimes{};
    FILETIME* into[] = {&times.created, &times.accessed, &times.written};
    for (std::size_t i = 0; i < 3; ++i)
        if (fields[at + i] != "-" && !ParseTime(fields[at + i], *into[i])) return false;
    times.known = true;
    return true;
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
    return EncodePath(ToWtf8(PlainPath(path)));
}

// Only an absolute path is ever acted on, in the form that names it exactly.
bool DecodeExactPath(const Text& field, int version, WText& path) {
    Text bytes;
    if (!DecodePath(field, bytes)) return false;
    WText decoded;
    if (version >= 2) {
        if (!FromWtf8(bytes, decoded)) return false;
    } else {
        decoded = Widen(bytes);
    }
    path = LongAbsolutePath(decoded);
    return !path.empty();
}

// What a scan records, and so all that undo acts on: it deletes a folder's
// desktop.ini and nothing else, writes back the inverse of a head, and
// renames a file in its own folder only by dropping blanks from its name. A
// line asking for more is no scan's, whoever wrote it: undo would create,
// overwrite or move whatever file it named.
bool IsSettingsFile(const WText& path) {
    return SameFileName(PathLeaf(path), L"desktop.ini");
}

bool IsInverse(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (b[i] != static_cast<std::uint8_t>(~a[i])) return false;
    return true;
}

bool DropsBlanksOnly(const WText& from, const WText& to) {
    if (PathDirectory(from) != PathDirectory(to)) return false;
    const WText a = PathLeaf(from);
    const WText b = PathLeaf(to);
    if (b.empty() || a.size() <= b.size()) return false;
    std::size_t same = 0;
    while (same < b.size() && a[same] == b[same]) ++same;
    const std::size_t dropped = a.size() - b.size();
    for (std::size_t i = same; i < same + dropped; ++i)
        if (!IsNameSpace(a[i])) return false;
    return a.compare(same + dropped, WText::npos, b, same, WText::npos) == 0;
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
        case JournalRecord::Kind::kHeadDone:
            fields = {"head-done", EncodeExactPath(r.path), FormatTime(r.leftWritten)};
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
    // No record has near this many fields. Counted before the split: a long
    // line of separators alone would be millions of fields, and run a
    // 32-bit program out of room.
    constexpr std::ptrdiff_t kMostSeparators = 16;
    if (std::count(line.begin(), line.end(), '\t') > kMostSeparators) return false;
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
        if (f[9 + more].size() > 2 * static_cast<std::size_t>(kMaxSavedFileSize) ||
            !IsSettingsFile(r.path))
            return false;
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
            !ParseHex(f[7 + more], r.newBytes) || !IsInverse(r.oldBytes, r.newBytes) ||
            r.oldBytes.empty())
            return false;
        r.size = static_cast<std::int64_t>(size);
        return true;
    }
    // Added within version 2; a time is all it holds, so an unknown one is
    // never written.
    if (f[0] == "head-done" && f.size() == 3 && version >= 2) {
        r.kind = JournalRecord::Kind::kHeadDone;
        return ParseTime(f[2], r.leftWritten);
    }
    if (f[0] == "rename" && f.size() == 9) {
        r.kind = JournalRecord::Kind::kRename;
        if (!DecodeExactPath(f[2], version, r.newPath) || !ParseId(f[3], r.id) ||
            !ParseNumber(f[4], 10, 0x7FFFFFFFFFFFFFFFull, size) || !ParseHex(f[5], r.newBytes) ||
            !ParseTimes(f, 6, r.dirTimes) || !DropsBlanksOnly(r.path, r.newPath))
            return false;
        r.size = static_cast<std::int64_t>(size);
        return true;
    }
    return false;
}

}  // namespace fixer
