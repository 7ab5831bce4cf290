// Counts and times the file-system calls a bench program makes, by pointing
// the program's own import table entries for them at counting wrappers. The
// program is linked statically, so every call its code (the scan engine
// included) makes to these kernel32 functions goes through that table.
//
//   bench::Profile::Install();   before the work
//   bench::Profile::Print(out, files, seconds);   after it
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

struct CallStat {
    const char* name;
    void* original = nullptr;
    long calls = 0;
    std::int64_t ticks = 0;
};

class CallClock {
  public:
    explicit CallClock(CallStat& s) : s_(s) { QueryPerformanceCounter(&t0_); }
    ~CallClock() {
        LARGE_INTEGER t1;
        QueryPerformanceCounter(&t1);
        ++s_.calls;
        s_.ticks += t1.QuadPart - t0_.QuadPart;
    }

  private:
    CallStat& s_;
    LARGE_INTEGER t0_;
};

#define BENCH_WRAP(ret, fn, params, args)                                \
    inline CallStat st_##fn{#fn};                                        \
    inline ret WINAPI wrap_##fn params {                                 \
        CallClock clock(st_##fn);                                        \
        return reinterpret_cast<decltype(&::fn)>(st_##fn.original) args; \
    }

BENCH_WRAP(HANDLE, FindFirstFileA, (LPCSTR a, LPWIN32_FIND_DATAA b), (a, b))
BENCH_WRAP(HANDLE, FindFirstFileExA,
           (LPCSTR a, FINDEX_INFO_LEVELS b, LPVOID c, FINDEX_SEARCH_OPS d, LPVOID e, DWORD f),
           (a, b, c, d, e, f))
BENCH_WRAP(BOOL, FindNextFileA, (HANDLE a, LPWIN32_FIND_DATAA b), (a, b))
BENCH_WRAP(BOOL, FindClose, (HANDLE a), (a))
BENCH_WRAP(HANDLE, CreateFileA,
           (LPCSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
           (a, b, c, d, e, f, g))
BENCH_WRAP(BOOL, ReadFile, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e),
           (a, b, c, d, e))
BENCH_WRAP(BOOL, WriteFile, (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e),
           (a, b, c, d, e))
BENCH_WRAP(BOOL, CloseHandle, (HANDLE a), (a))
BENCH_WRAP(DWORD, GetFileAttributesA, (LPCSTR a), (a))
BENCH_WRAP(BOOL, GetFileAttributesExA, (LPCSTR a, GET_FILEEX_INFO_LEVELS b, LPVOID c), (a, b, c))
BENCH_WRAP(BOOL, SetFileAttributesA, (LPCSTR a, DWORD b), (a, b))
BENCH_WRAP(BOOL, DeleteFileA, (LPCSTR a), (a))
BENCH_WRAP(BOOL, MoveFileA, (LPCSTR a, LPCSTR b), (a, b))
BENCH_WRAP(BOOL, MoveFileExA, (LPCSTR a, LPCSTR b, DWORD c), (a, b, c))
BENCH_WRAP(DWORD, SetFilePointer, (HANDLE a, LONG b, PLONG c, DWORD d), (a, b, c, d))
BENCH_WRAP(BOOL, SetFilePointerEx, (HANDLE a, LARGE_INTEGER b, PLARGE_INTEGER c, DWORD d),
           (a, b, c, d))
BENCH_WRAP(DWORD, GetFileSize, (HANDLE a, LPDWORD b), (a, b))
BENCH_WRAP(BOOL, GetFileSizeEx, (HANDLE a, PLARGE_INTEGER b), (a, b))
BENCH_WRAP(BOOL, GetFileInformationByHandle, (HANDLE a, LPBY_HANDLE_FILE_INFORMATION b), (a, b))
BENCH_WRAP(BOOL, FlushFileBuffers, (HANDLE a), (a))
BENCH_WRAP(DWORD, GetFullPathNameA, (LPCSTR a, DWORD b, LPSTR c, LPSTR* d), (a, b, c, d))
BENCH_WRAP(BOOL, GetVolumeInformationByHandleW,
           (HANDLE a, LPWSTR b, DWORD c, LPDWORD d, LPDWORD e, LPDWORD f, LPWSTR g, DWORD h),
           (a, b, c, d, e, f, g, h))
// The engine's own calls are the wide ones.
BENCH_WRAP(HANDLE, FindFirstFileW, (LPCWSTR a, LPWIN32_FIND_DATAW b), (a, b))
BENCH_WRAP(BOOL, FindNextFileW, (HANDLE a, LPWIN32_FIND_DATAW b), (a, b))
BENCH_WRAP(HANDLE, CreateFileW,
           (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
           (a, b, c, d, e, f, g))
BENCH_WRAP(DWORD, GetFileAttributesW, (LPCWSTR a), (a))
BENCH_WRAP(BOOL, SetFileAttributesW, (LPCWSTR a, DWORD b), (a, b))
BENCH_WRAP(BOOL, DeleteFileW, (LPCWSTR a), (a))
BENCH_WRAP(BOOL, MoveFileW, (LPCWSTR a, LPCWSTR b), (a, b))
BENCH_WRAP(DWORD, GetFullPathNameW, (LPCWSTR a, DWORD b, LPWSTR c, LPWSTR* d), (a, b, c, d))
BENCH_WRAP(BOOL, GetFileInformationByHandleEx,
           (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d), (a, b, c, d))
BENCH_WRAP(BOOL, SetFileInformationByHandle,
           (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d), (a, b, c, d))
#undef BENCH_WRAP

struct Hook {
    CallStat* stat;
    void* wrapper;
};

inline std::vector<Hook>& Hooks() {
#define BENCH_HOOK(fn)                                \
    Hook {                                            \
        &st_##fn, reinterpret_cast<void*>(&wrap_##fn) \
    }
    static std::vector<Hook> hooks{
        BENCH_HOOK(FindFirstFileA),
        BENCH_HOOK(FindFirstFileExA),
        BENCH_HOOK(FindNextFileA),
        BENCH_HOOK(FindClose),
        BENCH_HOOK(CreateFileA),
        BENCH_HOOK(ReadFile),
        BENCH_HOOK(WriteFile),
        BENCH_HOOK(CloseHandle),
        BENCH_HOOK(GetFileAttributesA),
        BENCH_HOOK(GetFileAttributesExA),
        BENCH_HOOK(SetFileAttributesA),
        BENCH_HOOK(DeleteFileA),
        BENCH_HOOK(MoveFileA),
        BENCH_HOOK(MoveFileExA),
        BENCH_HOOK(SetFilePointer),
        BENCH_HOOK(SetFilePointerEx),
        BENCH_HOOK(GetFileSize),
        BENCH_HOOK(GetFileSizeEx),
        BENCH_HOOK(GetFileInformationByHandle),
        BENCH_HOOK(FlushFileBuffers),
        BENCH_HOOK(GetFullPathNameA),
        BENCH_HOOK(GetVolumeInformationByHandleW),
        BENCH_HOOK(FindFirstFileW),
        BENCH_HOOK(FindNextFileW),
        BENCH_HOOK(CreateFileW),
        BENCH_HOOK(GetFileAttributesW),
        BENCH_HOOK(SetFileAttributesW),
        BENCH_HOOK(DeleteFileW),
        BENCH_HOOK(MoveFileW),
        BENCH_HOOK(GetFullPathNameW),
        BENCH_HOOK(GetFileInformationByHandleEx),
        BENCH_HOOK(SetFileInformationByHandle),
    };
#undef BENCH_HOOK
    return hooks;
}

class Profile {
  public:
    // Points the kernel32 import entries of this program at the wrappers.
    // Returns the names of the kernel32 imports left alone, for the record.
    static std::string Install() {
        auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        std::string untouched;
        if (dir.VirtualAddress == 0) return untouched;
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             imp->Name; ++imp) {
            if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "kernel32.dll") != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
                base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const char* name =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
                bool hooked = false;
                for (Hook& h : Hooks()) {
                    if (std::strcmp(name, h.stat->name) != 0) continue;
                    DWORD old;
                    VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
                    h.stat->original = reinterpret_cast<void*>(slots->u1.Function);
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.wrapper);
                    VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
                    hooked = true;
                }
                if (!hooked) untouched += std::string(untouched.empty() ? "" : " ") + name;
            }
        }
        return untouched;
    }

    // One line per call that was made: calls, calls per file, microseconds
    // per call, share of the whole time; then the time spent outside them.
    static void Print(std::FILE* out, long files, double seconds) {
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        double inCalls = 0;
        std::fprintf(out, "%-30s %9s %9s %9s %7s\n", "call", "calls", "per file", "us/call",
                     "share");
        for (const Hook& h : Hooks()) {
            const CallStat& s = *h.stat;
            if (s.calls == 0) continue;
            const double secs = double(s.ticks) / double(freq.QuadPart);
            inCalls += secs;
            std::fprintf(out, "%-30s %9ld %9.3f %9.1f %6.1f%%\n", s.name, s.calls,
                         files ? double(s.calls) / double(files) : 0.0,
                         1e6 * secs / double(s.calls), 100.0 * secs / seconds);
        }
        std::fprintf(out, "%-30s %9s %9s %9s %6.1f%%\n", "(outside these calls)", "", "", "",
                     100.0 * (seconds - inCalls) / seconds);
    }
};

}  // namespace bench
