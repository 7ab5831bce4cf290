// Drives the real program's main window from outside, the way a user does,
// and times it: the scan from the click on "扫描" until the box unticks itself
// at "扫描完成"; meanwhile how long the UI thread takes to answer a message;
// how long pause and stop take to act; and the program's peak memory.
//
//   bench-gui.exe FIXER.EXE DIR [--probe-ms N]   one scan; prints "gui <seconds> ..."
//   bench-gui.exe FIXER.EXE DIR --pause-stop     pause, resume and stop one scan
//   bench-gui.exe FIXER.EXE DIR --hide status|list   one scan with that window
//                                                hidden, to see what drawing it costs
//
// Pause and stop act when the status line stops changing: it names every file
// the scan deals with, so as long as it changes the scan goes on.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER g_freq;

double Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(g_freq.QuadPart);
}

struct Controls {
    HWND main = nullptr, scanBox = nullptr, pauseBox = nullptr, stopButton = nullptr,
         dirBox = nullptr, status = nullptr, list = nullptr;
};

std::string ClassOf(HWND h) {
    char buf[64] = {};
    GetClassNameA(h, buf, sizeof buf);
    return buf;
}

std::string TextOf(HWND h) {
    char buf[1024] = {};
    DWORD_PTR n = 0;
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 2000,
                        &n);
    return buf;
}

BOOL CALLBACK FindMain(HWND h, LPARAM lp) {
    auto* want = reinterpret_cast<std::pair<DWORD, HWND>*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == want->first && ClassOf(h) == "FixerMainWindow") {
        want->second = h;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindChild(HWND h, LPARAM lp) {
    auto* c = reinterpret_cast<Controls*>(lp);
    const std::string cls = ClassOf(h);
    if (_stricmp(cls.c_str(), "Button") == 0) {
        const std::string text = TextOf(h);
        if (text == "扫描") c->scanBox = h;
        if (text == "暂停") c->pauseBox = h;
        if (text == "结束") c->stopButton = h;
    } else if (_stricmp(cls.c_str(), "ComboBox") == 0) {
        // Two combo boxes: the directory box sits left of the mask box.
        RECT r, old;
        GetWindowRect(h, &r);
        if (!c->dirBox || (GetWindowRect(c->dirBox, &old), r.left < old.left)) c->dirBox = h;
    } else if (_stricmp(cls.c_str(), "SysListView32") == 0) {
        c->list = h;
    } else if (cls == "FixerPictureLabel") {
        // The status line is the widest label.
        RECT r, old;
        GetWindowRect(h, &r);
        if (!c->status || (GetWindowRect(c->status, &old), r.right - r.left > old.right - old.left))
            c->status = h;
    }
    return TRUE;
}

// Sends a message that needs nothing but an answer; returns the round trip
// in seconds, or a negative number when the UI thread did not answer in 5 s.
double Probe(HWND h, UINT msg = BM_GETCHECK, DWORD_PTR* result = nullptr) {
    DWORD_PTR r = 0;
    const double t0 = Now();
    if (!SendMessageTimeoutA(h, msg, 0, 0, SMTO_NORMAL, 5000, &r)) return -1;
    if (result) *result = r;
    return Now() - t0;
}

bool Checked(HWND box) {
    DWORD_PTR r = 0;
    Probe(box, BM_GETCHECK, &r);
    return r == BST_CHECKED;
}

void Click(HWND h) {
    DWORD_PTR r;
    SendMessageTimeoutA(h, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r);
}

// Watches the status line until it has stayed the same for `quiet` seconds;
// returns the time of its last change, or `since` when it did not change.
double LastChange(HWND status, double since, double quiet) {
    std::string last = TextOf(status);
    double changed = since;
    while (Now() - changed < quiet && Now() - since < 30) {
        std::string now = TextOf(status);
        if (now != last) {
            last = now;
            changed = Now();
        }
    }
    return changed;
}

// Closes the program's window and ends the program should it not go.
void EndProgram(HWND main, HANDLE process) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    WaitForSingleObject(process, 10000);
    TerminateProcess(process, 3);
}

}  // namespace

int main(int argc, char** argv) {
    QueryPerformanceFrequency(&g_freq);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-gui FIXER.EXE DIR [--probe-ms N | --pause-stop]\n");
        return 2;
    }
    const std::string exe = argv[1], dir = argv[2];
    int probeMs = 5;
    bool pauseStop = false;
    std::string
        hide;  // "status" or "list": that window is hidden during the scan, to see what it costs
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe-ms") == 0 && i + 1 < argc) probeMs = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--pause-stop") == 0) pauseStop = true;
        if (std::strcmp(argv[i], "--hide") == 0 && i + 1 < argc) hide = argv[++i];
    }

    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "cannot start %s (%lu)\n", exe.c_str(), GetLastError());
        return 1;
    }
    WaitForInputIdle(pi.hProcess, 10000);
    Controls c;
    std::pair<DWORD, HWND> want{pi.dwProcessId, nullptr};
    for (int i = 0; i < 200 && !want.second; ++i) {
        EnumWindows(FindMain, reinterpret_cast<LPARAM>(&want));
        if (!want.second) Sleep(50);
    }
    // The window exists, hidden, a moment before all its controls do, and
    // before the program has filled them: text put into the directory box
    // then is replaced by the first drive when the box is filled, and the
    // scan walks that drive instead. It is shown once it is ready.
    for (int i = 0; want.second && i < 200 && !IsWindowVisible(want.second); ++i) Sleep(50);
    auto complete = [&c] {
        return c.scanBox && c.pauseBox && c.stopButton && c.dirBox && c.status;
    };
    for (int i = 0; want.second && i < 200 && !complete(); ++i) {
        if (i) Sleep(50);
        c = Controls{};
        c.main = want.second;
        EnumChildWindows(c.main, FindChild, reinterpret_cast<LPARAM>(&c));
    }
    int rc = 0;
    if (!c.main || !complete()) {
        std::fprintf(stderr,
                     "controls not found: main=%p scan=%p pause=%p stop=%p dir=%p status=%p\n",
                     static_cast<void*>(c.main), static_cast<void*>(c.scanBox),
                     static_cast<void*>(c.pauseBox), static_cast<void*>(c.stopButton),
                     static_cast<void*>(c.dirBox), static_cast<void*>(c.status));
        rc = 1;
        if (c.main) PostMessageA(c.main, WM_CLOSE, 0, 0);
    } else {
        DWORD_PTR r;
        SendMessageTimeoutA(c.dirBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir.c_str()),
                            SMTO_NORMAL, 5000, &r);
        if (TextOf(c.dirBox) != dir) {
            std::fprintf(stderr, "the directory box does not hold the folder: \"%s\"\n",
                         TextOf(c.dirBox).c_str());
            EndProgram(c.main, pi.hProcess);
            return 1;
        }
        if (hide == "status") ShowWindow(c.status, SW_HIDE);
        if (hide == "list" && c.list) ShowWindow(c.list, SW_HIDE);
        if (!pauseStop) {
            const double t0 = Now();
            Click(c.scanBox);
            double worst = 0, worstAt = 0;
            long answers = 0;
            std::vector<double> times;
            bool done = false;
            // A window without a working scan control neither writes a status
            // nor unticks the box: give up on it rather than wait.
            const std::string before = TextOf(c.status);
            while (Checked(c.scanBox) && TextOf(c.status) == before && Now() - t0 < 5) Sleep(10);
            if (Checked(c.scanBox) && TextOf(c.status) == before) {
                std::printf("gui_missing the scan box starts no scan\n");
                EndProgram(c.main, pi.hProcess);
                return 3;
            }
            while (!done && Now() - t0 < 1800) {
                Sleep(probeMs);
                DWORD_PTR state = 0;
                const double answer = Probe(c.scanBox, BM_GETCHECK, &state);
                if (answer < 0) {
                    worst = 5;
                    break;
                }
                if (answer > worst) {
                    worst = answer;
                    worstAt = Now() - t0;
                }
                times.push_back(answer);
                ++answers;
                done = state != BST_CHECKED;
            }
            const double seconds = Now() - t0;
            std::sort(times.begin(), times.end());
            const double median = times.empty() ? 0 : times[times.size() / 2];
            const std::string status = TextOf(c.status);
            DWORD_PTR rows = 0;
            if (c.list)
                SendMessageTimeoutA(c.list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 5000, &rows);
            PROCESS_MEMORY_COUNTERS pmc{};
            pmc.cb = sizeof pmc;
            GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);
            // Still the folder that was put there: nothing replaced it.
            const bool sameDir = TextOf(c.dirBox) == dir;
            std::printf(
                "gui %.6f done=%d status_done=%d same_dir=%d rows=%ld max_answer_ms=%.3f "
                "median_answer_ms=%.3f "
                "worst_at_ms=%.0f answers=%ld peak_working_set=%lu peak_private=%lu\n",
                seconds, done ? 1 : 0, status == "扫描完成" ? 1 : 0, sameDir ? 1 : 0,
                static_cast<long>(rows), 1000 * worst, 1000 * median, 1000 * worstAt, answers,
                static_cast<unsigned long>(pmc.PeakWorkingSetSize),
                static_cast<unsigned long>(pmc.PeakPagefileUsage));
            if (!done) rc = 1;
        } else {
            Click(c.scanBox);
            Sleep(300);
            const double tPause = Now();
            Click(c.pauseBox);
            // The click itself counts: it returns once the handler has run.
            const double pauseActs = LastChange(c.status, Now(), 0.5) - tPause;
            const std::string paused = TextOf(c.status);
            Click(c.pauseBox);
            Sleep(200);
            const bool resumed = TextOf(c.status) != paused;
            const double tStop = Now();
            Click(c.stopButton);
            const double stopActs = LastChange(c.status, Now(), 0.5) - tStop;
            std::printf("pause_stop pause_ms=%.3f resumed=%d stop_ms=%.3f scan_box_after_stop=%d\n",
                        1000 * pauseActs, resumed ? 1 : 0, 1000 * stopActs,
                        Checked(c.scanBox) ? 1 : 0);
        }
        PostMessageA(c.main, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "fixer.exe did not close; ending it\n");
        TerminateProcess(pi.hProcess, 1);
        rc = 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::fflush(stdout);
    return rc;
}
