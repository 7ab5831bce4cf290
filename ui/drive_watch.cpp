#include "ui/drive_watch.h"

#include <dbt.h>

#include <vector>

#include "ui/drives.h"
#include "ui/globals.h"
#include "ui/main_window.h"

namespace fixer {

void OnDeviceChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
    RefreshDriveList();
}

void ListDriveRoots(HWND box) {
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    FillDriveRoots();
    if (!driveRoots) return;
    for (int i = 1; i <= driveRoots->Count(); ++i) {
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(driveRoots->Item(i).c_str()));
    }
}

void RefreshDriveList() {
    HWND box = MainControl(MainControlId::DirectoryBox);
    if (!box) return;
    // Emptying the list empties the field too: keep the field as it was.
    const int length = GetWindowTextLengthA(box);
    std::vector<char> typed(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(box, typed.data(), length + 1);
    DWORD from = 0, to = 0;
    SendMessageA(box, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));

    ListDriveRoots(box);
    SetWindowTextA(box, typed.data());
    SendMessageA(box, CB_SETEDITSEL, 0, MAKELPARAM(from, to));
}

}  // namespace fixer
