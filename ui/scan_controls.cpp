// The scan box, the pause box and the stop button: starting a scan on a
// worker thread, halting it at its gate, ending it, and joining the workers at
// exit. Also the extension-filter box and the off-screen box's rows.
#include "ui/scan_controls.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "results/result_list.h"
#include "scan/journal.h"
#include "scan/scan.h"
#include "ui/globals.h"
#include "ui/gui_host.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/result_menu.h"
#include "ui/result_rows.h"
#include "ui/scan_options.h"
#include "win/ui_thread.h"
#include "win/window_util.h"

namespace fixer {

namespace {

constexpr const char* kStatusPaused = "暂停";
constexpr const char* kStatusResumed = "继续";
constexpr const char* kStatusEnded = "结束";
constexpr const char* kRowProcessEnded = "结束进程";
// The pause box's caption names what its next click does.
constexpr const char* kCaptionPause = "暂停";
constexpr const char* kCaptionResume = "继续";

// How long shutdown waits for a worker to wind down. A worker between two
// checks finishes the file in hand first; one stuck in a dead network drive
// must not keep the process from ending. Whatever it still sends after the
// stop is dropped, and its state is left alive, so giving up is safe.
constexpr DWORD kExitJoinLimitMs = 60000;
// How long a stop waits for the worker to finish the file in hand: a head
// and a rename, each recorded first, take milliseconds. A file system that
// holds a call longer (a flush on a USB stick or a share) costs the click no
// more than this: the scan then ends once the worker is done, so the rows of
// that file still come and count in the summary.
constexpr DWORD kStopWaitMs = 500;

// One scan: its generation, its gate, the host its worker talks to, and the
// worker thread. Owned by the UI thread, freed only once the thread is gone.
struct ScanRun {
    ScanRun(std::uint64_t generation, int running) : gate(running), host(generation, gate) {}
    ~ScanRun() {
        if (thread) CloseHandle(thread);
        if (predecessor) CloseHandle(predecessor);
    }
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    bool Ended() const { return !thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }
    // Past its wait for the worker before it: walking, or done.
    bool Walking() const { return walked.load() && !Ended(); }

    ScanGate gate;
    GuiScanHost host;
    HANDLE thread = nullptr;
    WText journal;
    std::atomic<bool> walked{false};
    // The worker has sent all it ever will and closed its journal.
    std::atomic<bool> done{false};
    // UI thread: stopped by "结束" while the worker was still in a file, and
    // not retired, so the rows of that file still come.
    bool stopPending = false;
    // The worker before this one, which must end before this one starts its
    // walk. Closed by the worker once it has waited.
    HANDLE predecessor = nullptr;
};

// Workers between their wait for the one before and their end, and the most
// there ever were at once: never more than one.
std::atomic<int> walking{0};
std::atomic<int> peakWalking{0};

// Every scan whose worker may still run; the last one is the current scan.
std::vector<std::unique_ptr<ScanRun>>& Runs() {
    static std::vector<std::unique_ptr<ScanRun>> runs;
    return runs;
}

ScanRun* CurrentRun() {
    return Runs().empty() ? nullptr : Runs().back().get();
}

void EndStoppedScanOnceDone();

DWORD WINAPI ScanThreadProc(void* parameter) {
    auto* run = static_cast<ScanRun*>(parameter);
    if (run->predecessor) {
        WaitForSingleObject(run->predecessor, INFINITE);
        CloseHandle(run->predecessor);
        run->predecessor = nullptr;
    }
    run->walked.store(true);
    const int now = walking.fetch_add(1) + 1;
    int peak = peakWalking.load();
    while (now > peak && !peakWalking.compare_exchange_weak(peak, now)) {
    }
    try {
        // Every change the scan makes on disk is recorded here first, so the
        // user can take the scan back; a scan that changes nothing leaves no
        // journal.
        Journal journal(run->journal);
        ScanMain(run->host, run->gate, &journal);
    } catch (...) {
        // A failed allocation ends this scan, not the program.
    }
    walking.fetch_sub(1);
    run->done.store(true);
    // A stop that could not wait for this worker ends its scan now.
    PostToUiThread([] { EndStoppedScanOnceDone(); });
    return 0;
}

// Frees the runs, other than the current one, whose workers have ended.
void ReapEndedRuns() {
    auto& runs = Runs();
    for (size_t i = 0; i + 1 < runs.size();) {
        if (runs[i]->Ended()) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The newest worker that may still run, duplicated for the next worker to
// wait on; null when there is none. Each worker waits for the one before it,
// so once the newest has ended every one has: the scan kept as the current
// one after its end is none to wait for.
HANDLE DuplicateLatestWorker() {
    auto& runs = Runs();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (!(*it)->thread) continue;
        if ((*it)->Ended()) return nullptr;
        HANDLE copy = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), (*it)->thread, GetCurrentProcess(), &copy,
                            SYNCHRONIZE, FALSE, 0)) {
            return copy;
        }
        // Cannot wait for it: wait for nothing rather than start beside it.
        return INVALID_HANDLE_VALUE;
    }
    return nullptr;
}

void StartScan(int running) {
    ScanRun* previous = CurrentRun();
    if (previous) previous->stopPending = false;
    const std::uint64_t generation = RetireScan(previous ? &previous->gate : nullptr);
    ReapEndedRuns();
    HANDLE predecessor = DuplicateLatestWorker();
    if (predecessor == INVALID_HANDLE_VALUE) return;
    // No undo runs beside a worker, so one that does has no worker before it.
    if (!predecessor) predecessor = DuplicateUndoThread();

    auto run = std::make_unique<ScanRun>(generation, running);
    run->predecessor = predecessor;
    ScanRun* started = run.get();
    started->journal = DefaultJournalPath();
    NoteScanStarted(started->journal);
    Runs().push_back(std::move(run));
    started->thread = CreateThread(nullptr, 0, ScanThreadProc, started, 0, nullptr);
    StartScanWrites();
}

// Waits for the thread while answering the messages that other threads send
// to this one, so a worker waiting for the UI thread can finish.
bool WaitAnsweringSentMessages(HANDLE thread, DWORD limitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limitMs) return false;
        // MWMO_INPUTAVAILABLE: a message sent before this call and already
        // seen by an earlier look at the queue still wakes the wait; without
        // it the worker blocked on that message and this wait hold each other
        // up until the limit.
        DWORD result = MsgWaitForMultipleObjectsEx(1, &thread, limitMs - elapsed, QS_SENDMESSAGE,
                                                   MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool Ticked(MainControlId box) {
    return IsTicked(MainControl(box));
}

// While a click on "结束" waits for its worker, answering the messages other
// threads send meanwhile; the run it holds must outlive the wait.
bool stopClickWaiting = false;

// The end of a stop: the rows queued so far shown, the scan retired, and its
// summary made of every row listed.
void EndStoppedScan(ScanRun* run) {
    if (run) run->stopPending = false;
    FlushScanWrites();
    RetireScan(run ? &run->gate : nullptr);
    StopScanWrites();
    NoteScanEnded(false);
}

// Ends the current scan if "结束" left its worker finishing a file and the
// worker is done: every row of that file is queued by now.
void EndStoppedScanOnceDone() {
    ScanRun* run = CurrentRun();
    if (run && run->stopPending && run->done.load()) EndStoppedScan(run);
}

}  // namespace

int LiveScanWorkers() {
    int live = 0;
    for (const auto& run : Runs()) live += run->Ended() ? 0 : 1;
    return live;
}

int PeakConcurrentScans() {
    return peakWalking.load();
}

bool ScanWorkerRunning() {
    ScanRun* run = CurrentRun();
    return run && !run->Ended();
}

void OnScanBoxClicked() {
    TrimWorkingSet();
    RefreshScanOptions();
    const int running = Ticked(MainControlId::ScanBox) ? 1 : 0;
    // What the scan before produced is shown before it is retired, so none of
    // it can land in the list emptied for the new scan.
    FlushScanWrites();
    if (resultList) resultList->DeleteAllItems();
    // A new scan is never halted: a pause box ticked while no scan ran would
    // otherwise stand pressed over it, and its first click would resume. Its
    // caption names what that click does.
    if (running) {
        Untick(MainControl(MainControlId::PauseBox));
        SetWindowTextA(MainControl(MainControlId::PauseBox), kCaptionPause);
    }
    StartScan(running);
    SetStatus(kStatusScanning);
}

void OnPauseBoxClicked() {
    ScanRun* run = CurrentRun();
    if (Ticked(MainControlId::PauseBox)) {
        if (run) PauseScan(run->gate);
        // Rows found before the halt show now; none follow until the resume.
        FlushScanWrites();
        SetStatus(kStatusPaused);
        SetWindowTextA(MainControl(MainControlId::PauseBox), kCaptionResume);
    } else {
        if (run) ResumeScan(run->gate);
        SetStatus(kStatusResumed);
        SetWindowTextA(MainControl(MainControlId::PauseBox), kCaptionPause);
    }
}

void OnStopClicked() {
    ScanRun* stopped = CurrentRun();
    // Stopped, the worker still finishes the file in hand: a head written
    // back gets its name back too, and those rows are kept. It is waited for
    // a moment, so on most disks they come before "结束"; a worker still in
    // the file by then finishes it, and its scan ends, summed up, once it is
    // done.
    bool stillInFile = false;
    if (stopped && stopped->Walking()) {
        StopScan(stopped->gate);
        FlushScanWrites();
        stopClickWaiting = true;
        WaitAnsweringSentMessages(stopped->thread, kStopWaitMs);
        stopClickWaiting = false;
        stillInFile = !stopped->done.load();
    }
    FlushScanWrites();
    Untick(MainControl(MainControlId::ScanBox));
    Untick(MainControl(MainControlId::PauseBox));
    if (stillInFile) {
        // Not retired: the rows of that file, whose changes are made, still
        // come, and the summary waits for them (EndStoppedScanOnceDone).
        stopped->stopPending = true;
    } else {
        // Nothing of the scan is to come: a status or an end it sends is dropped.
        if (stopped) stopped->stopPending = false;
        RetireScan(stopped ? &stopped->gate : nullptr);
        StopScanWrites();
    }
    SetStatus(kStatusEnded);
    if (!stillInFile) NoteScanEnded(false);
    TrimWorkingSet();
}

void OnExtensionFilterClicked() {
    // Only the list's visibility: the filter itself follows the box alone.
    SetControlShown(MainControlId::ExtensionGroup, Ticked(MainControlId::ExtensionFilterBox));
}

void OnHiddenBoxChanged() {
    HWND box = MainControl(MainControlId::HiddenBox);
    const Text text = WindowText(box);
    if (text.empty()) return;
    // After the rows a scan has queued so far, so the index column stays in
    // the order the rows were found.
    FlushScanWrites();
    AddResultRow(kRowProcessEnded, text);
    // Raises this handler once more, which then finds the box empty.
    SetWindowTextA(box, "");
}

void RetireScanOfClosingWindow() {
    ScanRun* current = CurrentRun();
    if (current) current->stopPending = false;
    RetireScan(current ? &current->gate : nullptr);
    StopScanWrites();
}

void StopScansForSessionEnd() {
    // Shown as a click on "结束" shows it, should the process live on. A
    // click whose wait this message came in by finishes that itself.
    ScanRun* current = CurrentRun();
    if (current && current->Walking() && !stopClickWaiting) OnStopClicked();
    if (current) StopScan(current->gate);
    // Every worker still finishing its file is waited for, through copies of
    // its handle: nothing here frees a run, which a click further down the
    // stack may still hold.
    std::vector<HANDLE> workers;
    for (const auto& run : Runs()) {
        HANDLE copy = nullptr;
        if (run->thread && !run->Ended() &&
            DuplicateHandle(GetCurrentProcess(), run->thread, GetCurrentProcess(), &copy,
                            SYNCHRONIZE, FALSE, 0)) {
            workers.push_back(copy);
        }
    }
    for (HANDLE worker : workers) {
        WaitAnsweringSentMessages(worker, kExitJoinLimitMs);
        CloseHandle(worker);
    }
    // The stop's rows, in by now, are listed and counted before the process
    // may end, as for a click whose wait was long enough.
    EndStoppedScanOnceDone();
}

void StopScanAtExit() {
    ScanRun* current = CurrentRun();
    if (current) current->stopPending = false;
    // Everything still queued belongs to the retired scan and is dropped:
    // nothing touches the list once the globals are released.
    RetireScan(current ? &current->gate : nullptr);
    StopScanWrites();
    auto& runs = Runs();
    bool allEnded = true;
    // Newest first: the newest waits for all the others before it ends.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if ((*it)->thread && !WaitAnsweringSentMessages((*it)->thread, kExitJoinLimitMs)) {
            allEnded = false;
            break;
        }
    }
    if (allEnded) {
        runs.clear();
        return;
    }
    // A worker that would not end keeps its state: free only what is done.
    ReapEndedRuns();
    for (auto& run : runs) {
        if (!run->Ended()) (void)run.release();
    }
    runs.clear();
}

}  // namespace fixer
