#include "scan/paths.h"

#include <windows.h>

#include <vector>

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

// The length of "\\server\share\" at the start of p, both names not empty;
// 0 when p does not start so.
std::size_t UncRootLength(const WText& p) {
    if (!StartsWith(p, L"\\\\") || p.size() < 3 || p[2] == L'\\' || p[2] == L'?' || p[2] == L'.')
        return 0;
    const std::size_t share = p.find(L'\\', 2);
    if (share == WText::npos || share + 1 >= p.size() || p[share + 1] == L'\\') return 0;
    const std::size_t end = p.find(L'\\', share + 1);
    return end == WText::npos ? 0 : end + 1;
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

WText WithoutQuotes(const WText& given) {
    if (given.size() < 3 || given.front() != L'"' || given.back() != L'"') return given;
    WText inner = given.substr(1, given.size() - 2);
    return inner.find(L'"') == WText::npos ? inner : given;
}

namespace {

// The length of the root of an absolute path: "X:\" or "\\server\share\";
// 0 for any other path.
std::size_t RootLength(const WText& p) {
    return IsDriveAbsolute(p) ? 3 : UncRootLength(p);
}

// Resolves "." and ".." of an absolute folder path and ends it with its
// separator, keeping every other name exactly. The system's own resolution
// (GetFullPathNameW) also drops a single dot at the end of each name, and so
// names another folder: "X.\" would become "X\".
WText ResolvedFolder(const WText& absolute) {
    const std::size_t root = RootLength(absolute);
    if (root == 0) return {};
    std::vector<WText> names;
    for (std::size_t start = root; start < absolute.size();) {
        std::size_t end = absolute.find(L'\\', start);
        if (end == WText::npos) end = absolute.size();
        const WText name = absolute.substr(start, end - start);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    WText folder = absolute.substr(0, root);
    for (const WText& name : names) folder += name + L"\\";
    return folder;
}

// The system's full form of a short base ("." or "X:" or "\\"), the folder a
// relative path starts from.
WText FullBase(const wchar_t* base) {
    WText full = SystemFullPath(base);
    if (!full.empty() && !EndsWithSeparator(full)) full += L'\\';
    return full;
}

}  // namespace

WText SystemFullPath(const WText& path) {
    if (path.empty()) return {};
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    WText full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return {};
    full.resize(n);
    return full;
}

WText LongFolderPath(const WText& given) {
    if (given.empty()) return {};
    WText folder = given;
    // With its separator "C:" is the drive's root, as a folder's name is.
    if (!EndsWithSeparator(folder)) folder += L'\\';
    // Only what a journal can name again is walked: a change it could not
    // record readably could never be taken back (a volume without a drive
    // letter, a device, a pipe).
    if (StartsWith(folder, kLongPrefix)) return LongAbsolutePath(folder);
    // The device form of a drive's folder or of a share names what the plain
    // form names, resolved the same way.
    const bool deviceForm = StartsWith(folder, L"\\\\.\\");
    if (deviceForm) {
        folder.erase(0, 4);
        if (folder.size() >= 4 &&
            CompareStringOrdinal(folder.c_str(), 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL)
            folder = L"\\\\" + folder.substr(4);
    }
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    if (deviceForm && RootLength(folder) == 0) return {};
    // Only the base of a relative path comes from the system (the current
    // folder, or that of a drive); its names are kept as given.
    if (RootLength(folder) == 0) {
        // Two separators begin a share's path: without both a server and a
        // share it names nothing, and never a folder of the current drive
        // ("\\" typed alone would walk the drive's whole root).
        if (StartsWith(folder, L"\\\\")) return {};
        const bool onDrive = folder.size() >= 2 && folder[1] == L':';
        if (onDrive) {
            const wchar_t drive[3] = {folder[0], L':', L'\0'};
            folder = FullBase(drive) + folder.substr(2);
        } else if (folder[0] == L'\\') {
            folder = FullBase(L"\\") + folder.substr(1);
        } else {
            folder = FullBase(L".") + folder;
        }
    }
    const WText resolved = ResolvedFolder(folder);
    return resolved.empty() ? WText() : LongAbsolutePath(resolved);
}

WText LongFilePath(const WText& given) {
    // A separator at the end names a folder, never a file.
    if (given.empty() || EndsWithSeparator(given)) return {};
    const WText folder = LongFolderPath(given);
    return folder.empty() ? folder : WithoutSeparator(folder);
}

WText LongAbsolutePath(const WText& path) {
    if (StartsWith(path, kLongPrefix)) {
        WText rest = path.substr(4);
        return IsDriveAbsolute(rest) || StartsWith(path, kLongUncPrefix) ? path : WText();
    }
    if (IsDriveAbsolute(path)) return kLongPrefix + path;
    // \\server\share\...: a server and a share name, both not empty.
    if (UncRootLength(path + L"\\") > 0) return kLongUncPrefix + path.substr(2);
    return {};
}

WText PlainPath(const WText& longPath) {
    if (StartsWith(longPath, kLongUncPrefix)) return L"\\\\" + longPath.substr(8);
    if (StartsWith(longPath, kLongPrefix)) return longPath.substr(4);
    return longPath;
}

}  // namespace fixer
