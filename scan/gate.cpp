#include "scan/scan_host.h"

namespace fixer {

void ScanGate::SetRunning(int running) {
    running_.store(running, std::memory_order_release);
}

void ScanGate::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void ScanGate::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

bool ScanGate::Paused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void ScanGate::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void ScanGate::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !paused_ || Stopped(); });
}

bool ScanGate::Checkpoint() {
    WaitWhilePaused();
    return !Stopped() && Running() != 0;
}

bool ScanGate::Checkpoint(const std::function<void()>& beforeWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (paused_ && !Stopped()) {
        lock.unlock();
        beforeWaiting();
        lock.lock();
        changed_.wait(lock, [this] { return !paused_ || Stopped(); });
    }
    lock.unlock();
    return !Stopped() && Running() != 0;
}

}  // namespace fixer
