#include "tests/support/tree_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tests/support/temp_dir.h"

namespace fixer::test {

namespace {

std::uint64_t Fnv(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Bytes as they are, but with non-ASCII and control bytes shown as %XX so a
// failing comparison prints legibly.
std::string Legible(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

void Walk(const std::string& dir, const std::string& relative, std::vector<std::string>& lines) {
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        // Fresh from the entry itself: a listing may cache what it read.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        unsigned long long written =
            (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime;
        char buf[160];
        bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDir) {
            std::snprintf(buf, sizeof buf, "|attrs=0x%lx|written=%llu",
                          static_cast<unsigned long>(data.dwFileAttributes & 0x3137), written);
        } else {
            std::string bytes = ReadFile(path);
            std::snprintf(buf, sizeof buf, "|attrs=0x%lx|size=%lu|written=%llu|fnv=%016llx",
                          static_cast<unsigned long>(data.dwFileAttributes & 0x3137),
                          static_cast<unsigned long>(data.nFileSizeLow), written,
                          static_cast<unsigned long long>(Fnv(bytes)));
        }
        lines.push_back(Legible(rel) + buf);
        if (isDir) Walk(path, rel, lines);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
}

}  // namespace

std::vector<std::string> SnapshotTree(const std::string& root) {
    std::vector<std::string> lines;
    Walk(root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool SetTimes(const std::string& path, const FILETIME& created, const FILETIME& written) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = SetFileTime(h, &created, &written, &written) != 0;
    CloseHandle(h);
    return ok;
}

FILETIME PastTime(int n) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(2001 + n % 20);
    s.wMonth = static_cast<WORD>(1 + n % 12);
    s.wDay = static_cast<WORD>(1 + n % 28);
    s.wHour = 10;
    s.wMinute = static_cast<WORD>(n % 60);
    s.wSecond = 7;
    s.wMilliseconds = 123;
    FILETIME t{};
    SystemTimeToFileTime(&s, &t);
    // A tick count that no millisecond rounding would keep.
    unsigned long long ticks =
        ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) + 4567;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace fixer::test
