// The one lock that keeps scans and undos from running at once.
#pragma once

#include <windows.h>

#include "scan/scan.h"

namespace fixer {

// kScanMutexName, held for the whole of a scan or an undo, so that neither
// runs beside the other: not in this process, nor in another of the logon
// session (the window program and the console alike).
class ScanLock {
  public:
    ScanLock() : mutex_(CreateMutexW(nullptr, FALSE, kScanMutexName)) {
        if (!mutex_) return;
        DWORD got = WaitForSingleObject(mutex_, 0);
        // A scan that died holding it left nothing running.
        held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    }
    ~ScanLock() {
        if (held_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    ScanLock(const ScanLock&) = delete;
    ScanLock& operator=(const ScanLock&) = delete;
    bool Held() const { return held_; }

  private:
    HANDLE mutex_;
    bool held_ = false;
};

}  // namespace fixer
