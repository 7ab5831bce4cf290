// The least any tool that looks for inverted file heads must do over a tree:
// list every folder once, and open, read the first 100 bytes of and close every
// file that passes the mask and the size filter, with the same calls the scan
// makes (FindFirstFileA/FindNextFileA, CreateFileA shared for reading and
// writing, ReadFile, CloseHandle). Nothing is judged, changed or reported, so
// the time it takes is what the scan cannot go below.
//
//   bench-floor.exe [--mask M] [--profile] DIR
//
// Prints one line: "floor <seconds> dirs=<n> files=<n> opened=<n> ...".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/profile.h"
#include "scan/scan.h"

namespace {

struct Counts {
    long dirs = 0, files = 0, opened = 0, failed = 0, shortReads = 0, hiddenDirs = 0;
};

void ReadHead(const std::string& path, Counts& n) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ++n.failed;
        return;
    }
    ++n.opened;
    char head[fixer::kHeadSize];
    DWORD got = 0;
    if (!ReadFile(h, head, sizeof head, &got, nullptr) || got < sizeof head) ++n.shortReads;
    CloseHandle(h);
}

bool Skipped(const char* name) { return name[0] == '.'; }

// dir ends with a backslash. With the mask "*.*" one listing yields the files
// and the folders; any other mask needs a second listing for the folders.
void Walk(const std::string& dir, const std::string& mask, Counts& n) {
    ++n.dirs;
    const bool oneListing = mask == "*.*" || mask == "*";
    std::vector<std::string> subdirs;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((dir + mask).c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (oneListing && !Skipped(fd.cFileName)) subdirs.emplace_back(fd.cFileName);
                if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ++n.hiddenDirs;
                continue;
            }
            ++n.files;
            const std::int64_t size = (std::int64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            if (size >= fixer::kMinFileSize && size <= fixer::kMaxFileSize) ReadHead(dir + fd.cFileName, n);
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    if (!oneListing) {
        find = FindFirstFileA((dir + "*.*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !Skipped(fd.cFileName))
                    subdirs.emplace_back(fd.cFileName);
            } while (FindNextFileA(find, &fd));
            FindClose(find);
        }
    }
    for (const std::string& sub : subdirs) Walk(dir + sub + "\\", mask, n);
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
        else
            dir = argv[i];
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: bench-floor [--mask M] [--profile] DIR\n");
        return 2;
    }
    if (dir.back() != '\\') dir += '\\';
    if (profile) bench::Profile::Install();
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    Counts n;
    QueryPerformanceCounter(&t0);
    Walk(dir, mask, n);
    QueryPerformanceCounter(&t1);
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    std::printf("floor %.6f dirs=%ld files=%ld opened=%ld failed=%ld short=%ld hidden_dirs=%ld\n", seconds, n.dirs,
                n.files, n.opened, n.failed, n.shortReads, n.hiddenDirs);
    if (profile) bench::Profile::Print(stdout, n.files, seconds);
    return n.dirs > 0 ? 0 : 1;
}
