// The mirror of the option controls that a scan worker reads.
#include "ui/scan_options.h"

#include <atomic>
#include <mutex>

#include "ui/main_window.h"
#include "win/window_util.h"

namespace fixer {

namespace {

std::atomic<bool> repairOn{false};
std::atomic<bool> filterOn{true};
std::mutex listMutex;
Text extensionList;  // under listMutex

}  // namespace

void RefreshScanOptions() {
    if (!MainWindowHandle()) return;
    repairOn.store(IsTicked(MainControl(MainControlId::RepairBox)));
    filterOn.store(IsTicked(MainControl(MainControlId::ExtensionFilterBox)));
    Text list = WindowText(MainControl(MainControlId::ExtensionEdit));
    std::lock_guard<std::mutex> lock(listMutex);
    extensionList = std::move(list);
}

bool MirroredRepairOn() {
    return repairOn.load();
}

bool MirroredExtensionFilterOn() {
    return filterOn.load();
}

Text MirroredExtensionList() {
    std::lock_guard<std::mutex> lock(listMutex);
    return extensionList;
}

}  // namespace fixer
