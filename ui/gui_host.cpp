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

GuiScanHost::GuiScanHost(std::uint64_t generation, ScanGate& gate)
    : generation_(generation), gate_(gate) {}

bool GuiScanHost::Stale() const {
    return gate_.Stopped() || currentGeneration.load() != generation_;
}

template <class Write>
void GuiScanHost::WriteOnUiThread(const Write& write) {
    for (;;) {
        gate_.WaitWhilePaused();
        if (Stale()) return;
        bool halted = false;
        CallOnUiThread([&] {
            if (Stale()) return;
            // Halted after this write set out: it waits for the resume.
            if (gate_.Paused()) {
                halted = true;
                return;
            }
            write();
        });
        if (!halted) return;
    }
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
    HWND label = MainControl(kStatusLabel);
    for (;;) {
        gate_.WaitWhilePaused();
        std::lock_guard<std::mutex> lock(writeMutex);
        if (Stale()) return;
        if (gate_.Paused()) continue;  // halted between the wait and the lock
        // Sets the caption at once and only marks the label for repainting:
        // nothing here waits for the UI thread, so holding the lock is safe.
        SetLabelCaptionFromAnyThread(label, text);
        return;
    }
}

void GuiScanHost::AddResultRow(const Text& status, const Text& path) {
    WriteOnUiThread([&] {
        if (resultList) AppendRow(*resultList, status, path);
    });
}

void GuiScanHost::ScanFinished() {
    WriteOnUiThread([] {
        // Setting the state from code runs no click handler.
        SendMessageA(MainControl(kScanBox), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(MainControl(kPauseBox), BM_SETCHECK, BST_UNCHECKED, 0);
    });
}

}  // namespace fixer
