#include "ui/gui_host.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "results/result_list.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "ui/ui_thread.h"

namespace fixer {

namespace {

constexpr const char* kScanBox = "选择框_扫描";
constexpr const char* kPauseBox = "选择框_暂停";
constexpr const char* kStatusLabel = "标签_状态";
constexpr const char* kMaskBox = "组合框1";
constexpr const char* kDirectoryBox = "组合框2";
constexpr const char* kFilterBox = "选择框_指定要修复的扩展名";
constexpr const char* kExtensionEdit = "编辑框_处理的";
constexpr const char* kRepairBox = "选择框_修复文件";

// The mirror of the option controls. Start values are the controls' own
// start values; RefreshScanOptions keeps them in step.
std::atomic<bool> repairOn{false};
std::atomic<bool> filterOn{true};
std::mutex listMutex;
Text extensionList;  // under listMutex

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
};

// Repainting the list after every row costs more than the walk itself, so
// rows are put on screen in batches at most this far apart.
constexpr UINT kFlushPeriodMs = 50;
constexpr UINT_PTR kFlushTimerId = 0x5C46;

// Lock order: writeMutex, then queueMutex. Neither is held across a call that
// waits for the UI thread.
std::mutex queueMutex;
std::vector<QueuedWrite> queuedWrites;  // under queueMutex
// Writes queued or taken by a flush that are not on screen yet.
size_t unapplied = 0;  // under queueMutex
// A flush has been posted to the UI thread and has not started yet.
bool flushPosted = false;  // under queueMutex
// When a flush last put something on screen.
DWORD lastBatchTick = 0;  // under queueMutex
std::atomic<bool> timerOn{false};
HWND timerWindow = nullptr;  // UI thread

void CALLBACK FlushTimerProc(HWND, UINT, UINT_PTR, DWORD) { FlushScanWrites(); }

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
        if (!flushPosted && (last || (queuedWrites.empty() &&
                                      (!timerOn.load() ||
                                       GetTickCount() - lastBatchTick >= kFlushPeriodMs)))) {
            flushPosted = post = true;
        }
        queuedWrites.push_back(std::move(write));
        ++unapplied;
    }
    if (post) PostToUiThread([] { FlushScanWrites(); });
}

void ApplyWrites(const std::vector<QueuedWrite>& batch) {
    const std::uint64_t current = currentGeneration.load();
    HWND list = resultList ? resultList->GetHandle() : nullptr;
    bool redrawOff = false;
    const Text* caption = nullptr;
    for (const QueuedWrite& write : batch) {
        // A scan stopped or replaced after queueing this shows nothing more.
        if (write.generation != current) continue;
        switch (write.kind) {
            case WriteKind::Row:
                if (!resultList) break;
                if (list && !redrawOff) {
                    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
                    redrawOff = true;
                }
                AppendRow(*resultList, write.status, write.path);
                break;
            case WriteKind::Status:
                caption = &write.status;
                break;
            case WriteKind::Finish:
                // Setting the state from code runs no click handler.
                SendMessageA(MainControl(kScanBox), BM_SETCHECK, BST_UNCHECKED, 0);
                SendMessageA(MainControl(kPauseBox), BM_SETCHECK, BST_UNCHECKED, 0);
                StopFlushTimer();
                break;
        }
    }
    if (redrawOff) {
        SendMessageA(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    if (caption) SetLabelCaptionFromAnyThread(MainControl(kStatusLabel), *caption);
}

bool Ticked(const char* name) {
    return SendMessageA(MainControl(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

Text ControlText(HWND control) {
    int length = GetWindowTextLengthA(control);
    if (length <= 0) return Text();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    int got = GetWindowTextA(control, buffer.data(), length + 1);
    return Text(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

// The text of the selected item; empty when none is selected.
Text SelectedItem(HWND combo) {
    LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (!combo || selected < 0) return Text();
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length <= 0) return Text();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    LRESULT got = SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                               reinterpret_cast<LPARAM>(buffer.data()));
    return got > 0 ? Text(buffer.data(), static_cast<size_t>(got)) : Text();
}

}  // namespace

void RefreshScanOptions() {
    if (!MainWindowHandle()) return;
    repairOn.store(Ticked(kRepairBox));
    filterOn.store(Ticked(kFilterBox));
    Text list = ControlText(MainControl(kExtensionEdit));
    std::lock_guard<std::mutex> lock(listMutex);
    extensionList = std::move(list);
}

std::uint64_t RetireScan(ScanGate* gate) {
    std::lock_guard<std::mutex> lock(writeMutex);
    if (gate) {
        gate->SetRunning(0);
        gate->Stop();
    }
    return currentGeneration.fetch_add(1) + 1;
}

void PauseScan(ScanGate& gate) {
    std::lock_guard<std::mutex> lock(writeMutex);
    gate.Pause();
}

void ResumeScan(ScanGate& gate) { gate.Resume(); }

void FlushScanWrites() {
    std::vector<QueuedWrite> batch;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        flushPosted = false;
        batch.swap(queuedWrites);
    }
    if (batch.empty()) return;
    ApplyWrites(batch);
    std::lock_guard<std::mutex> lock(queueMutex);
    unapplied -= batch.size();
    lastBatchTick = GetTickCount();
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
    std::lock_guard<std::mutex> lock(queueMutex);
    unapplied -= queuedWrites.size();
    queuedWrites.clear();
}

int QueuedScanWrites() {
    std::lock_guard<std::mutex> lock(queueMutex);
    return static_cast<int>(unapplied);
}

GuiScanHost::GuiScanHost(std::uint64_t generation, ScanGate& gate)
    : generation_(generation), gate_(gate) {}

bool GuiScanHost::Stale() const {
    return gate_.Stopped() || currentGeneration.load() != generation_;
}

Text GuiScanHost::SelectedMask() {
    Text mask;
    CallOnUiThread([&mask] { mask = SelectedItem(MainControl(kMaskBox)); });
    return mask;
}

Text GuiScanHost::DirectoryText() {
    Text directory;
    CallOnUiThread([&directory] { directory = ControlText(MainControl(kDirectoryBox)); });
    return directory;
}

bool GuiScanHost::ExtensionFilterOn() { return filterOn.load(); }

Text GuiScanHost::ExtensionList() {
    std::lock_guard<std::mutex> lock(listMutex);
    return extensionList;
}

bool GuiScanHost::RepairOn() { return repairOn.load(); }

void GuiScanHost::SetStatus(const Text& text) {
    // Queued like the rows, so the caption never runs ahead of the list, and
    // only the last caption of a batch is drawn: the walk sets one per file.
    QueueWrite(static_cast<int>(WriteKind::Status), text, Text());
}

void GuiScanHost::AddResultRow(const Text& status, const Text& path) {
    QueueWrite(static_cast<int>(WriteKind::Row), status, path);
}

void GuiScanHost::ScanFinished() { QueueWrite(static_cast<int>(WriteKind::Finish), Text(), Text()); }

void GuiScanHost::QueueWrite(int kind, const Text& status, const Text& path) {
    for (;;) {
        gate_.WaitWhilePaused();
        std::lock_guard<std::mutex> lock(writeMutex);
        if (Stale()) return;
        // Halted between the wait and the lock: a halted scan adds nothing.
        if (gate_.Paused()) continue;
        Enqueue({generation_, static_cast<WriteKind>(kind), status, path});
        return;
    }
}

}  // namespace fixer
