// The window side of the scan seam: the ScanHost a scan worker of the main
// window talks to, the queue of what it writes, and the run state the UI
// thread and the worker share.
//
// The worker never touches a control. Options come from the mirror in
// ui/scan_options.h; rows, status captions and the final untick go into a
// queue that the UI thread empties in batches (on a timer while a scan runs,
// and at once when the queue fills after a quiet spell, runs full or the scan
// ends), dropping what belongs to a scan that has been stopped or replaced.
// The worker waits only when the queue is full, never for an answer of the UI
// thread. The caption thus never runs ahead of the list, and the list never
// lags the walk by more than the queue holds.
#pragma once

#include <cstdint>

#include "scan/scan_host.h"
#include "scan/text.h"

namespace fixer {

// Ends the scan of this gate for good (null: no scan yet): it is stopped,
// released from a pause, and everything it still sends is dropped. Returns
// the generation for the scan that comes next. UI thread.
std::uint64_t RetireScan(ScanGate* gate);
// Stops the scan of this gate at its next check and releases it from a
// pause, without retiring it: the rows of the file it has in hand, whose
// changes are made, still come; its statuses and its end do not. UI thread.
void StopScan(ScanGate& gate);
// Halt and release a scan. After PauseScan returns, the scan writes no row
// and no status until ResumeScan (or RetireScan). UI thread.
void PauseScan(ScanGate& gate);
void ResumeScan(ScanGate& gate);

// Puts the queued rows, statuses and final untick of the current scan on
// screen, in the order the worker produced them, and drops those of retired
// scans. UI thread; call it before anything that must see every row so far
// (a stop, a pause, a new scan, a row added by the UI thread itself).
void FlushScanWrites();
// Starts the periodic flush for a scan that is starting. UI thread.
void StartScanWrites();
// Ends the periodic flush and drops whatever is still queued (flush first to
// keep it). UI thread.
void StopScanWrites();
// For tests: writes queued by workers and not yet on screen, and the most a
// worker queues before it waits for the UI thread to take them.
int QueuedScanWrites();
inline constexpr int kScanWriteQueueLimit = 1000;

class GuiScanHost final : public ScanHost {
  public:
    // Made on the UI thread for a scan of this generation and gate, when the
    // scan is asked for: the folder and mask are read then.
    GuiScanHost(std::uint64_t generation, ScanGate& gate);

    Text SelectedMask() override;
    Text DirectoryText() override;
    WText DirectoryPath() override;
    bool ExtensionFilterOn() override;
    Text ExtensionList() override;
    bool RepairOn() override;
    void SetStatus(const Text& text) override;
    void SetStatusExact(const WText& path) override;
    void AddResultRow(const Text& status, const Text& path) override;
    // A name the ANSI code page cannot hold is shown whole in the list.
    void AddResultRowExact(const Text& status, const WText& path) override;
    void ScanFinished() override;

  private:
    // The scan was stopped or replaced: nothing of it may show any more,
    // but for the rows of a stopped one (Replaced).
    bool Stale() const;
    // Another scan took the list, or this one was retired.
    bool Replaced() const;
    // Queues a write (a WriteKind of the source file) unless the scan is
    // stale; while the scan is halted it waits at the gate first, and while
    // the queue is full for the UI thread to empty it (never by a call that
    // the UI thread must answer).
    // exact: a row's path as the walk named it, when the ANSI form differs.
    void QueueWrite(int kind, const Text& status, const Text& path, const WText& exact = WText());
    // Waits while the queue is full and the scan is not stale; never blocks
    // the UI thread, which empties the queue.
    void WaitForRoom();

    std::uint64_t generation_;
    ScanGate& gate_;
    const Text mask_;
    const WText directory_;
};

}  // namespace fixer
