// The scan controls of the main window: the scan box starts a scan on a
// worker thread, the pause box halts and releases it at a gate, the stop
// button ends it. The handlers themselves are declared in ui/handlers.h.
//
// Each click on the scan box retires the scan before it and starts a new
// worker, which first waits, on its own thread, for the previous one to end:
// only one worker ever adds rows. A retired scan writes nothing more.
#pragma once

namespace fixer {

// The main window is going: its scan has no controls left to show or steer
// it, so it is retired (it stops at its next check and writes nothing more)
// even while another window of the program keeps the process running. UI
// thread; does not wait for the worker.
void RetireScanOfClosingWindow();

// For tests and diagnostics, UI thread: scan workers whose threads have not
// ended yet; whether the latest scan's worker is still running; the most
// workers that were ever past their wait for the one before at the same
// time (one, unless the hand-over is broken).
int LiveScanWorkers();
bool ScanWorkerRunning();
int PeakConcurrentScans();

}  // namespace fixer
