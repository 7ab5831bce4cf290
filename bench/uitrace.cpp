// Runs the window program inside this process and times what its UI thread
// does while a scan runs: every message it dispatches or is sent (by a
// thread hook), and, from a second thread, how long the UI thread takes to
// answer a message, as bench-gui.exe asks it from outside. For each of the
// longest answers it prints what the UI thread was doing meanwhile, so that
// a slow answer can be told apart into work of the program and time the UI
// thread simply did not run. Each message taken from the loop also shows how
// long the thread was on a core and how long it waited for one, as the
// host's scheduler counts them; the rest of its time it was blocked.
//
//   bench-uitrace.exe DIR [--top N] [--over MS] [--profile]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/profile.h"
#include "ui/app.h"
#include "ui/main_window.h"

namespace {

LARGE_INTEGER g_freq;
double g_t0 = 0;

double Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(g_freq.QuadPart) - g_t0;
}

// One message the UI thread handled: posted (taken by the loop) or sent (to
// one of its windows, from any thread, seen by the thread hooks).
struct Event {
    double start, end;
    UINT msg;
    HWND hwnd;
    int depth;
    bool sent;
    char cls[32];
    // Of a message taken from the loop: seconds on a core and waiting for
    // one; -1 where not known.
    double cpu = -1, queued = -1;
};

// The calling thread's time on a core and waiting for one, in seconds, as
// the host's scheduler counts them (what is left of a call's time it spent
// blocked: on the Wine server, the display or a lock). False off Linux.
bool SchedTimes(double& cpu, double& queued) {
    HANDLE f = CreateFileA("Z:\\proc\\thread-self\\schedstat", GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buf[128] = {};
    DWORD got = 0;
    const BOOL ok = ReadFile(f, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(f);
    unsigned long long run = 0, wait = 0;
    if (!ok || std::sscanf(buf, "%llu %llu", &run, &wait) != 2) return false;
    cpu = run / 1e9;
    queued = wait / 1e9;
    return true;
}

Event Make(double start, double end, UINT m, HWND h, int depth, bool sent) {
    Event e{start, end, m, h, depth, sent, {}};
    if (!h || !GetClassNameA(h, e.cls, sizeof e.cls)) std::strcpy(e.cls, "-");
    return e;
}

std::vector<Event> g_events;  // UI thread
int g_depth = 0;
DWORD g_uiThread = 0;
double g_overMs = 2;
using SendFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
SendFn g_send = nullptr;

// The program's own SendMessageA calls on the UI thread, through its import
// table: a thread hook would cost Wine a server round trip per message and
// distort what it measures.
LRESULT WINAPI TimedSend(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (GetCurrentThreadId() != g_uiThread) return g_send(h, m, w, l);
    const double start = Now();
    ++g_depth;
    const LRESULT r = g_send(h, m, w, l);
    --g_depth;
    const double end = Now();
    if (1000 * (end - start) >= g_overMs / 4)
        g_events.push_back(Make(start, end, m, h, g_depth + 1, true));
    return r;
}

void PatchSendMessage() {
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "user32.dll") != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            if (std::strcmp(name, "SendMessageA") != 0) continue;
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            g_send = reinterpret_cast<SendFn>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&TimedSend);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
        }
    }
}

struct Answer {
    double sent, answered;
};

struct Driver {
    HWND scanBox = nullptr, dirBox = nullptr, main = nullptr;
    std::string dir;
    std::vector<Answer> answers;
    bool done = false;
};

DWORD WINAPI Drive(void* p) {
    auto* d = static_cast<Driver*>(p);
    DWORD_PTR r = 0;
    SendMessageTimeoutA(d->dirBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(d->dir.c_str()),
                        SMTO_NORMAL, 5000, &r);
    Sleep(200);
    SendMessageTimeoutA(d->scanBox, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r);
    const double t0 = Now();
    while (Now() - t0 < 1800) {
        Sleep(5);
        const double sent = Now();
        if (!SendMessageTimeoutA(d->scanBox, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &r)) break;
        d->answers.push_back({sent, Now()});
        if (r != BST_CHECKED) {
            d->done = true;
            break;
        }
    }
    PostMessageA(d->main, WM_CLOSE, 0, 0);
    return 0;
}

const char* MsgName(UINT m) {
    switch (m) {
        case WM_TIMER:
            return "WM_TIMER";
        case WM_PAINT:
            return "WM_PAINT";
        case WM_ERASEBKGND:
            return "WM_ERASEBKGND";
        case WM_SETREDRAW:
            return "WM_SETREDRAW";
        case WM_SETTEXT:
            return "WM_SETTEXT";
        case WM_GETTEXT:
            return "WM_GETTEXT";
        case WM_NCPAINT:
            return "WM_NCPAINT";
        case WM_SHOWWINDOW:
            return "WM_SHOWWINDOW";
        case WM_WINDOWPOSCHANGING:
            return "WM_WINDOWPOSCHANGING";
        case WM_WINDOWPOSCHANGED:
            return "WM_WINDOWPOSCHANGED";
        case WM_NOTIFY:
            return "WM_NOTIFY";
        case WM_COMMAND:
            return "WM_COMMAND";
        case BM_CLICK:
            return "BM_CLICK";
        case BM_GETCHECK:
            return "BM_GETCHECK";
        case BM_SETCHECK:
            return "BM_SETCHECK";
        case LVM_INSERTITEMA:
            return "LVM_INSERTITEMA";
        case LVM_SETITEMTEXTA:
            return "LVM_SETITEMTEXTA";
        case WM_CTLCOLORSTATIC:
            return "WM_CTLCOLORSTATIC";
        default:
            return nullptr;
    }
}

// "on a core X ms, waiting for one Y ms" where the scheduler's counts were read.
std::string Where(const Event& e) {
    if (e.cpu < 0) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, " [on a core %.1f ms, waiting for one %.1f ms]", 1000 * e.cpu,
                  1000 * e.queued);
    return buf;
}

std::string Describe(const Event& e) {
    char buf[160];
    const char* name = MsgName(e.msg);
    char num[16];
    if (!name) {
        std::snprintf(num, sizeof num, "0x%04X", e.msg);
        name = num;
    }
    std::snprintf(buf, sizeof buf, "%s %s to %s", e.sent ? "sent" : "posted", name, e.cls);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    QueryPerformanceFrequency(&g_freq);
    g_t0 = Now();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-uitrace DIR [--top N] [--over MS] [--profile]\n");
        return 2;
    }
    int top = 5;
    double overMs = 2;     // nested calls shorter than this are not listed
    bool profile = false;  // the file-system calls of every thread, as bench-scan counts them
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--top") == 0 && i + 1 < argc) top = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--over") == 0 && i + 1 < argc) overMs = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--profile") == 0) profile = true;
    }
    if (profile) bench::Profile::Install();
    if (!fixer::StartApplication()) return 1;
    Driver d;
    d.dir = argv[1];
    d.main = fixer::MainWindowHandle();
    d.scanBox = fixer::MainControl("选择框_扫描");
    d.dirBox = fixer::MainControl("组合框2");
    g_events.reserve(1 << 20);
    g_uiThread = GetCurrentThreadId();
    g_overMs = overMs;
    PatchSendMessage();
    HANDLE driver = CreateThread(nullptr, 0, Drive, &d, 0, nullptr);

    // The program's own loop, with each posted message timed.
    MSG msg;
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        double cpu0 = 0, q0 = 0, cpu1 = 0, q1 = 0;
        const bool timed = SchedTimes(cpu0, q0);
        const double start = Now();
        g_depth = 0;
        if (!fixer::PreTranslateMainWindowMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_events.push_back(Make(start, Now(), msg.message, msg.hwnd, 0, false));
        if (timed && SchedTimes(cpu1, q1)) {
            g_events.back().cpu = cpu1 - cpu0;
            g_events.back().queued = q1 - q0;
        }
    }
    WaitForSingleObject(driver, 10000);

    std::vector<Answer> worst = d.answers;
    std::sort(worst.begin(), worst.end(), [](const Answer& a, const Answer& b) {
        return a.answered - a.sent > b.answered - b.sent;
    });
    const double first = d.answers.empty() ? 0 : d.answers.front().sent;
    std::printf("scan %s, %zu answers, %zu messages handled\n",
                d.done ? "finished" : "NOT finished", d.answers.size(), g_events.size());
    for (int i = 0; i < top && i < static_cast<int>(worst.size()); ++i) {
        const Answer& a = worst[i];
        double busy = 0;
        std::printf("answer %.1f ms at %.0f ms into the scan; the UI thread meanwhile:\n",
                    1000 * (a.answered - a.sent), 1000 * (a.sent - first));
        for (const Event& e : g_events) {
            if (e.end < a.sent || e.start > a.answered) continue;
            const double ms = 1000 * (e.end - e.start);
            if (e.depth == 0) busy += std::min(e.end, a.answered) - std::max(e.start, a.sent);
            if (ms < overMs) continue;
            std::printf("  %*s%.1f ms  %s (from %+.1f ms)%s\n", 2 * e.depth, "", ms,
                        Describe(e).c_str(), 1000 * (e.start - a.sent), Where(e).c_str());
        }
        std::printf("  busy with messages %.1f ms of the %.1f\n", 1000 * busy,
                    1000 * (a.answered - a.sent));
    }
    // What took the UI thread's time, by kind of top-level message.
    struct Sum {
        std::string what;
        long count = 0;
        double total = 0, most = 0;
    };
    std::vector<Sum> sums;
    for (const Event& e : g_events) {
        if (e.depth != 0 || e.start < first) continue;
        const std::string what = Describe(e);
        auto it =
            std::find_if(sums.begin(), sums.end(), [&](const Sum& s) { return s.what == what; });
        if (it == sums.end()) it = sums.insert(sums.end(), Sum{what});
        ++it->count;
        it->total += e.end - e.start;
        it->most = std::max(it->most, e.end - e.start);
    }
    std::sort(sums.begin(), sums.end(),
              [](const Sum& a, const Sum& b) { return a.total > b.total; });
    std::printf("top-level messages during the scan (count, total ms, longest ms):\n");
    for (size_t i = 0; i < sums.size() && i < 12; ++i)
        std::printf("  %6ld %9.1f %7.1f  %s\n", sums[i].count, 1000 * sums[i].total,
                    1000 * sums[i].most, sums[i].what.c_str());
    // The longest messages, wherever they came (the close included), with what
    // took the time inside them.
    std::vector<const Event*> longest;
    for (const Event& e : g_events)
        if (e.depth == 0) longest.push_back(&e);
    std::sort(longest.begin(), longest.end(),
              [](const Event* a, const Event* b) { return a->end - a->start > b->end - b->start; });
    std::printf("longest messages:\n");
    for (size_t i = 0; i < longest.size() && i < static_cast<size_t>(top); ++i) {
        const Event& t = *longest[i];
        std::printf("  %.1f ms  %s at %.0f ms into the scan%s\n", 1000 * (t.end - t.start),
                    Describe(t).c_str(), 1000 * (t.start - first), Where(t).c_str());
        for (const Event& e : g_events)
            if (e.depth > 0 && e.start >= t.start && e.end <= t.end &&
                1000 * (e.end - e.start) >= overMs)
                std::printf("  %*s%.1f ms  %s%s\n", 2 * e.depth, "", 1000 * (e.end - e.start),
                            Describe(e).c_str(), Where(e).c_str());
    }
    if (profile && !d.answers.empty())
        bench::Profile::Print(stdout, 0, d.answers.back().answered - d.answers.front().sent);
    const double closing = Now();
    fixer::ShutdownApplication();
    std::printf("shutdown after the loop: %.1f ms\n", 1000 * (Now() - closing));
    std::fflush(stdout);
    return d.done ? 0 : 1;
}
