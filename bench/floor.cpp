// The least any tool that looks for inverted file heads must do over a tree:
// list every folder once, and open, read the first 100 bytes of and close
// exactly the files the scan opens (those that pass the mask, the size filter
// and the extension filter), with the same calls the scan makes (the folder
// opened on the \\?\ form and listed through its handle, or
// FindFirstFileW/FindNextFileW for any other mask than "*.*"; CreateFileW
// shared for reading only, ReadFile, CloseHandle). Nothing is judged, changed or
// reported, so the time it takes is what the scan cannot go below.
//
//   bench-floor.exe [--mask M] [--all-extensions] [--profile] [--also WHAT,...] DIR
//
// Prints one line: "floor <seconds> dirs=<n> files=<n> opened=<n> ...".
//
// --also adds one of the scan's further calls at a time, so that its cost can
// be told apart from the rest (comma-separated):
//   size      GetFileSizeEx on every opened file
//   seek      SetFilePointerEx to the start before the read
//   twolists  a second listing of every folder, for its subfolders
//   dirattr   every folder opened for its word too and set to archive through
//             the handle it is listed with
//   ini       SetFileAttributesW and DeleteFileW on every folder's desktop.ini
//   dirid     open every folder and GetFileInformationByHandle on it
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/profile.h"
#include "scan/files.h"
#include "scan/options.h"
#include "scan/paths.h"
#include "scan/scan.h"

namespace {

struct Extras {
    bool size = false, seek = false, twoLists = false, dirAttr = false, ini = false, dirId = false;
} g_also;
bool g_allExtensions = false;

struct Counts {
    long dirs = 0, files = 0, opened = 0, failed = 0, shortReads = 0, hiddenDirs = 0;
};

void ReadHead(const std::wstring& path, Counts& n) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ++n.failed;
        return;
    }
    ++n.opened;
    if (g_also.size) {
        LARGE_INTEGER size;
        GetFileSizeEx(h, &size);
    }
    if (g_also.seek) {
        LARGE_INTEGER zero{};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    }
    char head[fixer::kHeadSize];
    DWORD got = 0;
    if (!ReadFile(h, head, sizeof head, &got, nullptr) || got < sizeof head) ++n.shortReads;
    CloseHandle(h);
}

bool Skipped(const wchar_t* name) {
    return name[0] == L'.';
}

// The scan's own extension tests, with its default list.
bool Tested(const std::wstring& path) {
    const fixer::Text ext = fixer::ExtensionOf(path);
    return !fixer::IsSkippedExtension(ext) &&
           (g_allExtensions || fixer::InExtensionList(ext, fixer::kDefaultExtensionList));
}

// dir ends with a backslash. With the mask "*.*" one listing yields the files
// and the folders; any other mask needs a second listing for the folders.
void Walk(const std::wstring& dir, const std::wstring& mask, Counts& n) {
    ++n.dirs;
    if (g_also.dirId) {
        HANDLE h = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (h != INVALID_HANDLE_VALUE) {
            GetFileInformationByHandle(h, &info);
            CloseHandle(h);
        }
    }
    const bool oneListing = (mask == L"*.*" || mask == L"*") && !g_also.twoLists;
    fixer::FolderListing listing;
    if (oneListing) {
        listing.Open(dir, g_also.dirAttr);
        if (g_also.dirAttr && listing.Word()) fixer::SetFileAttributesOf(*listing.Word(), 0x20);
    }
    if (g_also.ini) {
        const std::wstring ini = dir + L"desktop.ini";
        SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        DeleteFileW(ini.c_str());
    }
    std::vector<std::wstring> subdirs;
    auto take = [&](DWORD attributes, const std::wstring& name, std::int64_t size) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (oneListing && !Skipped(name.c_str())) subdirs.push_back(name);
            if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ++n.hiddenDirs;
            return;
        }
        ++n.files;
        const std::wstring path = dir + name;
        if (size >= fixer::kMinFileSize && size <= fixer::kMaxFileSize && Tested(path))
            ReadHead(path, n);
    };
    WIN32_FIND_DATAW fd;
    if (oneListing) {
        fixer::ListedEntry entry;
        while (listing.Next(entry)) take(entry.attributes, entry.name, entry.size);
    } else {
        HANDLE find = FindFirstFileW((dir + mask).c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                take(fd.dwFileAttributes, fd.cFileName,
                     (std::int64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
        if (g_also.dirAttr) SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    }
    if (!oneListing) {
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !Skipped(fd.cFileName))
                    subdirs.emplace_back(fd.cFileName);
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
    }
    for (const std::wstring& sub : subdirs) Walk(dir + sub + L"\\", mask, n);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mask = "*.*", dir;
    bool profile = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mask") == 0 && i + 1 < argc)
            mask = argv[++i];
        else if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else if (std::strcmp(argv[i], "--all-extensions") == 0)
            g_allExtensions = true;
        else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) {
            const std::string also = "," + std::string(argv[++i]) + ",";
            auto has = [&](const char* what) {
                return also.find("," + std::string(what) + ",") != std::string::npos;
            };
            g_also = {has("size"),    has("seek"), has("twolists"),
                      has("dirattr"), has("ini"),  has("dirid")};
        } else
            dir = argv[i];
    }
    if (dir.empty()) {
        std::fprintf(
            stderr,
            "usage: bench-floor [--mask M] [--all-extensions] [--profile] [--also WHAT,...] DIR\n");
        return 2;
    }
    const std::wstring root = fixer::LongFolderPath(fixer::Widen(dir));
    if (profile) bench::Profile::Install();
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    Counts n;
    QueryPerformanceCounter(&t0);
    Walk(root, fixer::Widen(mask), n);
    QueryPerformanceCounter(&t1);
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    std::printf("floor %.6f dirs=%ld files=%ld opened=%ld failed=%ld short=%ld hidden_dirs=%ld\n",
                seconds, n.dirs, n.files, n.opened, n.failed, n.shortReads, n.hiddenDirs);
    if (profile) bench::Profile::Print(stdout, n.files, seconds);
    return n.dirs > 0 ? 0 : 1;
}
