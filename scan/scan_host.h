// The seam between the scan engine and whoever runs it (the main window, the
// console front end, tests). The engine reads its options and reports its
// findings only through a ScanHost, and learns whether to go on only from a
// ScanGate; it never touches a window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "scan/text.h"

namespace fixer {

// Status texts of the result rows.
inline constexpr const char* kStatusFolderRepaired = "----------修复目录";
inline constexpr const char* kStatusFolderRepairFailed = "----------修复目录失败";
inline constexpr const char* kStatusIniDeleted = "----------删除病毒文件";
inline constexpr const char* kStatusIniDeleteFailed = "----------删除病毒文件失败";
inline constexpr const char* kStatusRepaired = "修复";
inline constexpr const char* kStatusDamaged = "文件被破坏";
inline constexpr const char* kStatusRepairFailed = "修复失败";
inline constexpr const char* kStatusReadFailed = "读取失败";
inline constexpr const char* kStatusNameRepaired = "----------修复文件名";
inline constexpr const char* kStatusNameRepairFailed = "----------修复文件名失败";
// A change whose journal record could not be written, so it was not made.
inline constexpr const char* kStatusNotJournaled = "未记录,未修改";

// Status-line texts of a scan.
inline constexpr const char* kStatusScanning = "扫描";
inline constexpr const char* kStatusScanDone = "扫描完成";
inline constexpr const char* kStatusNoFolder = "目录不存在,未扫描";
inline constexpr const char* kStatusNoMask = "未选择文件类型,未扫描";
inline constexpr const char* kStatusScanBusy = "另一个扫描正在进行,本次未扫描";

class ScanHost {
  public:
    virtual ~ScanHost() = default;

    // Read once per scan: the selected mask (empty when none is selected)
    // and the directory text.
    virtual Text SelectedMask() = 0;
    virtual Text DirectoryText() = 0;
    // The directory exactly, for a host that has it in UTF-16.
    virtual WText DirectoryPath() { return Widen(DirectoryText()); }

    // Read afresh for every file, at the moment the file needs them.
    virtual bool ExtensionFilterOn() = 0;
    virtual Text ExtensionList() = 0;
    virtual bool RepairOn() = 0;

    virtual void SetStatus(const Text& text) = 0;
    // The file or folder the walk is at, exactly; a host that shows it in
    // the ANSI code page gets it so.
    virtual void SetStatusExact(const WText& path) { SetStatus(Narrow(path)); }
    // False for a host that shows no file the walk is at: the walk then
    // spares making the name of each one.
    virtual bool ShowsEachFile() { return true; }
    virtual void AddResultRow(const Text& status, const Text& path) = 0;
    // The same with the exact name, for a host that can show it; the rest
    // see it in the ANSI code page.
    virtual void AddResultRowExact(const Text& status, const WText& path) {
        AddResultRow(status, Narrow(path));
    }
    // The walk is over: untick the scan box, then the pause box.
    virtual void ScanFinished() = 0;
};

// The run state of one scan: scanRunning (a soft stop lets the walk wind down
// and finish normally), a pause gate the worker waits at, and a stop token
// after which the worker writes nothing more. The UI thread only sets these;
// it never waits on the worker through them.
class ScanGate {
  public:
    explicit ScanGate(bool running = true) : running_(running ? 1 : 0) {}

    void SetRunning(int running);
    int Running() const { return running_.load(std::memory_order_acquire); }

    void Pause();
    void Resume();
    bool Paused() const;
    // Ends the scan at its next check; releases a pause.
    void Stop();
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    // Where the walk reads scanRunning: waits while paused, then answers
    // whether the walk may go on (running and not stopped).
    bool Checkpoint();
    // The same; beforeWaiting runs (unlocked) each time it is about to wait.
    bool Checkpoint(const std::function<void()>& beforeWaiting);
    // Returns once the scan is not paused (or is stopped).
    void WaitWhilePaused();

  private:
    std::atomic<int> running_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
};

}  // namespace fixer
