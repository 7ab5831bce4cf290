// The main window's scan host: the queue of rows, captions and the final
// untick that a worker writes, emptied by the UI thread in batches, and the
// generations that drop what a retired scan still sends.
#include "ui/gui_host.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "results/result_list.h"
#include "ui/globals.h"
#include "ui/list_redraw.h"
#include "ui/main_window.h"
#include "ui/result_menu.h"
#include "ui/scan_options.h"
#include "win/controls.h"
#include "win/ui_thread.h"
#include "win/window_util.h"

namespace fixer {

namespace {

// The generation of the scan whose writes may show. Written only on the UI
// thread, under writeMutex, so that a worker that checks it under the same
// lock and then sets the status caption can never land after a stop or a
// pause. The lock is never held across a call that waits for the UI thread.
std::mutex writeMutex;
std::atomic<std::uint64_t> currentGeneration{0};

// What a worker hands to the UI thread, in the order it happened.
enum class WriteKind { Row, Status, Finish };
struct QueuedWrite {
    std::uint64_t generation;
    WriteKind kind;
    Text status;
    Text path;
    // A row's path as the walk named it, where the ANSI form cannot hold it;
    // a caption's path, converted only if it is the one drawn.
    WText exact;
};

// Repainting the list after every row costs more than the walk itself, so
// rows are put on screen in batches at most this far apart.
constexpr UINT kFlushPeriodMs = 100;
constexpr UINT_PTR kFlushTimerId = 0x5C46;

// The most writes a worker may run ahead of the screen. A walk outruns the
// list by far, and a UI thread held up (a menu open, the window dragged, the
// machine busy) must not let the queue grow without end: the worker then
// waits for the list to catch up, which also keeps what the user sees close
// to what the scan is doing when a stop or a close comes.
constexpr size_t kQueueLimit = kScanWriteQueueLimit;

// Lock order: writeMutex, then queueMutex. Neither is held across a call that
// waits for the UI thread.
std::mutex queueMutex;
std::vector<QueuedWrite> queuedWrites;  // under queueMutex
// Set when a flush or a stop empties the queue; reset, under queueMutex, by
// a worker that finds it full, so no emptying between its look and its wait
// goes unnoticed. Made once, lives as long as the process.
HANDLE QueueRoomEvent() {
    static HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    return event;
}

void SignalQueueRoom() {
    if (HANDLE event = QueueRoomEvent()) SetEvent(event);
}
// Writes queued or taken by a flush that are not on screen yet.
size_t unapplied = 0;  // under queueMutex
// A flush has been posted to the UI thread and has not started yet.
bool flushPosted = false;  // under queueMutex
// When a flush last put something on screen.
DWORD lastBatchTick = 0;  // under queueMutex
std::atomic<bool> timerOn{false};
HWND timerWindow = nullptr;  // UI thread

void FlushWrites(bool forClick);

void CALLBACK FlushTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    FlushWrites(false);
}

void StopFlushTimer() {
    if (timerOn.exchange(false) && timerWindow) KillTimer(timerWindow, kFlushTimerId);
    timerWindow = nullptr;
}

// Queues one write; the caller holds writeMutex and has found the scan
// current and not halted. A write into an empty queue asks the UI thread for
// a flush unless one is on its way or the timer has one due soon: a row after
// a quiet spell, and the end of the scan, show at once, while a stream of
// rows is taken in batches no more often than the timer's period.
void Enqueue(QueuedWrite write) {
    const bool last = write.kind == WriteKind::Finish;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Only the last caption of a batch is drawn: a caption that follows
        // another takes its place instead of lengthening the queue.
        if (write.kind == WriteKind::Status && !queuedWrites.empty() &&
            queuedWrites.back().kind == WriteKind::Status &&
            queuedWrites.back().generation == write.generation) {
            queuedWrites.back().status = std::move(write.status);
            queuedWrites.back().exact = std::move(write.exact);
            return;
        }
        if (!flushPosted &&
            (last || (queuedWrites.empty() &&
                      (!timerOn.load() || GetTickCount() - lastBatchTick >= kFlushPeriodMs)))) {
            flushPosted = post = true;
        }
        queuedWrites.push_back(std::move(write));
        ++unapplied;
    }
    if (post) PostToUiThread([] { FlushWrites(false); });
}

// Returns true when the batch held the end of the scan.
bool ApplyWrites(const std::vector<QueuedWrite>& batch) {
    const std::uint64_t current = currentGeneration.load();
    HWND list = resultList ? resultList->GetHandle() : nullptr;
    bool finished = false;
    const QueuedWrite* caption = nullptr;
    for (const QueuedWrite& write : batch) {
        // A scan stopped or replaced after queueing this shows nothing more.
        if (write.generation != current) continue;
        switch (write.kind) {
            case WriteKind::Row:
                if (!resultList) break;
                if (list) FreezeList(list);
                if (write.exact.empty())
                    AppendRow(*resultList, write.status, write.path);
                else
                    AppendRowExact(*resultList, write.status, write.exact);
                break;
            case WriteKind::Status:
                caption = &write;
                break;
            case WriteKind::Finish:
                Untick(MainControl(MainControlId::ScanBox));
                Untick(MainControl(MainControlId::PauseBox));
                StopFlushTimer();
                finished = true;
                break;
        }
    }
    if (caption) {
        SetLabelCaptionFromAnyThread(
            MainControl(MainControlId::StatusLabel),
            caption->exact.empty() ? caption->status : Narrow(caption->exact));
    }
    return finished;
}

// Drawing the list anew takes a while: it comes as a message of its own, so
// that neither the answer to a click nor the rows of a batch wait for it.
void ShowListAfterThisMessage() {
    PostToUiThread([] { ShowFrozenList(true, timerOn.load()); });
}

void FlushWrites(bool forClick) {
    std::vector<QueuedWrite> batch;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        flushPosted = false;
        batch.swap(queuedWrites);
    }
    SignalQueueRoom();
    // A quiet timer tick still shows rows held back by the last batch.
    const bool finished = !batch.empty() && ApplyWrites(batch);
    if (forClick || finished || FrozenListDue(timerOn.load())) ShowListAfterThisMessage();
    if (finished) NoteScanEnded(true);
    if (batch.empty()) return;
    std::lock_guard<std::mutex> lock(queueMutex);
    unapplied -= batch.size();
    lastBatchTick = GetTickCount();
}

// The text of the selected item; empty when none is selected. The box can be
// typed into, and typing drops the selection: a typed text that is one of the
// items counts as that item, any other text as no choice.
Text SelectedItem(HWND combo) {
    if (!combo) return Text();
    LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0) {
        const Text typed = WindowText(combo);
        if (typed.empty()) return Text();
        selected = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(typed.c_str()));
        if (selected < 0) return Text();
    }
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length <= 0) return Text();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    LRESULT got = SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                               reinterpret_cast<LPARAM>(buffer.data()));
    return got > 0 ? Text(buffer.data(), static_cast<size_t>(got)) : Text();
}

}  // namespace

std::uint64_t RetireScan(ScanGate* gate) {
    std::lock_guard<std::mutex> lock(writeMutex);
    if (gate) StopScan(*gate);
    return currentGeneration.fetch_add(1) + 1;
}

void StopScan(ScanGate& gate) {
    gate.SetRunning(0);
    gate.Stop();
}

void PauseScan(ScanGate& gate) {
    std::lock_guard<std::mutex> lock(writeMutex);
    gate.Pause();
}

void ResumeScan(ScanGate& gate) {
    gate.Resume();
}

void FlushScanWrites() {
    FlushWrites(true);
}

void StartScanWrites() {
    StopFlushTimer();
    HWND main = MainWindowHandle();
    if (!main) return;
    // The owner of the timer takes it along when it goes.
    if (SetTimer(main, kFlushTimerId, kFlushPeriodMs, FlushTimerProc)) {
        timerWindow = main;
        timerOn.store(true);
    }
}

void StopScanWrites() {
    StopFlushTimer();
    ShowListAfterThisMessage();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        unapplied -= queuedWrites.size();
        queuedWrites.clear();
    }
    SignalQueueRoom();
}

int QueuedScanWrites() {
    std::lock_guard<std::mutex> lock(queueMutex);
    return static_cast<int>(unapplied);
}

// The folder and mask are those of the click: a scan that waits for an
// undo or an earlier worker before it walks must not walk whatever the box
// holds by then, a folder the user may only be getting ready for the next
// scan. Read as the box holds it: its text in the code page could name
// another folder, or none.
GuiScanHost::GuiScanHost(std::uint64_t generation, ScanGate& gate)
    : generation_(generation),
      gate_(gate),
      mask_(SelectedItem(MainControl(MainControlId::MaskBox))),
      directory_(WideWindowText(MainControl(MainControlId::DirectoryBox))) {}

bool GuiScanHost::Stale() const {
    return gate_.Stopped() || Replaced();
}

bool GuiScanHost::Replaced() const {
    return currentGeneration.load() != generation_;
}

Text GuiScanHost::SelectedMask() {
    return mask_;
}

Text GuiScanHost::DirectoryText() {
    return Narrow(DirectoryPath());
}

WText GuiScanHost::DirectoryPath() {
    return directory_;
}

bool GuiScanHost::ExtensionFilterOn() {
    return MirroredExtensionFilterOn();
}

Text GuiScanHost::ExtensionList() {
    return MirroredExtensionList();
}

bool GuiScanHost::RepairOn() {
    return MirroredRepairOn();
}

void GuiScanHost::SetStatus(const Text& text) {
    // Queued like the rows, so the caption never runs ahead of the list, and
    // only the last caption of a batch is drawn: the walk sets one per file.
    QueueWrite(static_cast<int>(WriteKind::Status), text, Text());
}

void GuiScanHost::SetStatusExact(const WText& path) {
    // The walk names every file; only the last name of a batch is drawn.
    QueueWrite(static_cast<int>(WriteKind::Status), Text(), Text(), path);
}

void GuiScanHost::AddResultRow(const Text& status, const Text& path) {
    QueueWrite(static_cast<int>(WriteKind::Row), status, path);
}

void GuiScanHost::AddResultRowExact(const Text& status, const WText& path) {
    Text ansi = Narrow(path);
    // Only a name the code page cannot hold needs its exact form carried.
    QueueWrite(static_cast<int>(WriteKind::Row), status, ansi,
               Widen(ansi) == path ? WText() : path);
}

void GuiScanHost::ScanFinished() {
    QueueWrite(static_cast<int>(WriteKind::Finish), Text(), Text());
}

void GuiScanHost::WaitForRoom() {
    std::unique_lock<std::mutex> lock(queueMutex);
    while (queuedWrites.size() >= kQueueLimit && !Stale()) {
        if (!flushPosted) {
            flushPosted = true;
            lock.unlock();
            PostToUiThread([] { FlushWrites(false); });
            lock.lock();
            continue;
        }
        HANDLE room = QueueRoomEvent();
        if (!room) {
            lock.unlock();
            Sleep(10);
            lock.lock();
            continue;
        }
        ResetEvent(room);
        lock.unlock();
        // A retire does not set the event: the wait is short so that a
        // stopped scan notices soon. A flush wakes it at once.
        WaitForSingleObject(room, 10);
        lock.lock();
    }
}

void GuiScanHost::QueueWrite(int kind, const Text& status, const Text& path, const WText& exact) {
    for (;;) {
        gate_.WaitWhilePaused();
        WaitForRoom();
        std::lock_guard<std::mutex> lock(writeMutex);
        // A stopped scan's rows are those of the file it had in hand, whose
        // changes are made: they show until the scan is retired.
        if (static_cast<WriteKind>(kind) == WriteKind::Row ? Replaced() : Stale()) return;
        // Halted between the wait and the lock: a halted scan adds nothing.
        if (gate_.Paused() && !gate_.Stopped()) continue;
        Enqueue({generation_, static_cast<WriteKind>(kind), status, path, exact});
        return;
    }
}

}  // namespace fixer
