#include "scan/paths.h"

#include <windows.h>

namespace fixer {

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const WText& s, const wchar_t* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// UTF-16 has no trail unit 0x5C, so the last backslash is simply the last one.
std::size_t LastBackslash(const WText& path) {
    return path.rfind(L'\\');
}

bool IsDriveAbsolute(const WText& p) {
    return p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
           p[1] == L':' && p[2] == L'\\';
}

}  // namespace

WText PathDirectory(const WText& path) {
    std::size_t a = LastBackslash(path);
    return a == WText::npos ? WText() : path.substr(0, a + 1);
}

WText PathLeaf(const WText& path) {
    std::size_t a = LastBackslash(path);
    return a == WText::npos ? WText() : path.substr(a + 1);
}

WText PathExtension(const WText& path) {
    // Taken from the path itself: the walk asks this of every file.
    std::size_t a = LastBackslash(path);
    std::size_t b = path.rfind(L'.');
    return a == WText::npos || b == WText::npos || b < a ? WText() : path.substr(b + 1);
}

WText PathStem(const WText& path) {
    WText leaf = PathLeaf(path);
    std::size_t d = leaf.rfind(L'.');
    return d == WText::npos ? leaf : leaf.substr(0, d);
}

bool EndsWithSeparator(const WText& path) {
    return !path.empty() && path.back() == L'\\';
}

WText WithoutSeparator(const WText& path) {
    return EndsWithSeparator(path) ? path.substr(0, path.size() - 1) : path;
}

WText LongFolderPath(const WText& given) {
    if (given.empty()) return {};
    WText folder = given;
    if (!EndsWithSeparator(folder)) folder += L'\\';
    if (StartsWith(folder, kLongPrefix)) return folder;
    // Asked with its separator, the full path keeps the trailing spaces and
    // dots of the last name, which the plain form would drop.
    DWORD n = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    WText full(n, L'\0');
    n = GetFullPathNameW(folder.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return {};
    full.resize(n);
    if (!EndsWithSeparator(full)) full += L'\\';
    if (StartsWith(full, L"\\\\.\\") || StartsWith(full, kLongPrefix)) return full;
    return LongAbsolutePath(full);
}

WText LongAbsolutePath(const WText& path) {
    if (StartsWith(path, kLongPrefix)) {
        WText rest = path.substr(4);
        return IsDriveAbsolute(rest) || StartsWith(path, kLongUncPrefix) ? path : WText();
    }
    if (IsDriveAbsolute(path)) return kLongPrefix + path;
    // \\server\share\...: a server and a share name, both not empty.
    if (StartsWith(path, L"\\\\") && path.size() > 2 && path[2] != L'\\' && path[2] != L'?' &&
        path[2] != L'.') {
        std::size_t share = path.find(L'\\', 2);
        if (share != WText::npos && share + 1 < path.size() && path[share + 1] != L'\\')
            return kLongUncPrefix + path.substr(2);
    }
    return {};
}

WText PlainPath(const WText& longPath) {
    if (StartsWith(longPath, kLongUncPrefix)) return L"\\\\" + longPath.substr(8);
    if (StartsWith(longPath, kLongPrefix)) return longPath.substr(4);
    return longPath;
}

}  // namespace fixer
