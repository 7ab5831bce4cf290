#include "tests/support/temp_dir.h"

#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scan/paths.h"

namespace fixer::test {

namespace {

std::atomic<unsigned> g_counter{0};

}  // namespace

TempDir::TempDir() {
    char base[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof base, base);
    std::string root = (n > 0 && n < sizeof base) ? std::string(base, n) : std::string("C:\\");
    // GetTempPathA always ends with a real backslash, never a trail byte.
    if (!root.empty() && root.back() == '\\') root.pop_back();
    // Only ASCII is added, so the path stays valid in any code page.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[64];
        std::snprintf(leaf, sizeof leaf, "fixer-test-%lu-%lu-%u",
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(GetTickCount()), g_counter++);
        std::string candidate = root + "\\" + leaf;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
}

namespace {

// Every wide helper goes through the \\?\ form of an absolute path, so a name
// ending in a space or a dot is taken as it is.
std::wstring Exact(const std::wstring& path) {
    std::wstring longPath = LongAbsolutePath(path);
    return longPath.empty() ? path : longPath;
}

// Writes the bytes to a file just opened, and closes it.
bool WriteAll(HANDLE h, const std::string& bytes) {
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    CloseHandle(h);
    return ok;
}

// Every byte of a file just opened, and closes it.
std::string ReadAll(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return WriteAll(h, bytes);
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(Exact(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return WriteAll(h, bytes);
}

std::string ReadFile(const std::string& path) {
    return ReadAll(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadFile(const std::wstring& path) {
    return ReadAll(CreateFileW(Exact(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool MakeDir(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool MakeDir(const std::wstring& path) {
    return CreateDirectoryW(Exact(path).c_str(), nullptr) != 0;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
    RemoveTree(W(path));
}

// By the exact names the folder lists: the ANSI calls would miss every name
// the code page cannot hold, and leave it behind.
void RemoveTree(const std::wstring& path) {
    const std::wstring exact = Exact(path);
    DWORD attrs = GetFileAttributesW(exact.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(exact.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(exact.c_str());
        return;
    }
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((exact + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(exact.c_str());
}

bool IsWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
    auto leadsIn = [&] {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((link + "\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        return true;
    };
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* allow unprivileged */) &&
        leadsIn())
        return true;
    RemoveDirectoryA(link.c_str());
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return RemoveDirectoryA(link.c_str()) && false;
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide, MAX_PATH);
    std::wstring substitute = L"\\??\\" + std::wstring(wide);
    std::wstring print = wide;
    std::vector<char> buffer(1024);
    auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
    USHORT subBytes = static_cast<USHORT>(substitute.size() * 2);
    USHORT printBytes = static_cast<USHORT>(print.size() * 2);
    // REPARSE_DATA_BUFFER of a mount point: tag, length, then four offsets.
    *reinterpret_cast<DWORD*>(data) = IO_REPARSE_TAG_MOUNT_POINT;
    USHORT pathBytes = static_cast<USHORT>(subBytes + 2 + printBytes + 2);
    *reinterpret_cast<USHORT*>(data + 4) = static_cast<USHORT>(8 + pathBytes);
    USHORT* offsets = reinterpret_cast<USHORT*>(data + 8);
    offsets[0] = 0;
    offsets[1] = subBytes;
    offsets[2] = static_cast<USHORT>(subBytes + 2);
    offsets[3] = printBytes;
    std::memcpy(data + 16, substitute.c_str(), subBytes + 2);
    std::memcpy(data + 16 + subBytes + 2, print.c_str(), printBytes + 2);
    DWORD ignored = 0;
    bool ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data, 16 + pathBytes, nullptr, 0,
                              &ignored, nullptr);
    CloseHandle(h);
    ok = ok && leadsIn();
    if (!ok) RemoveDirectoryA(link.c_str());
    return ok;
}

}  // namespace fixer::test
