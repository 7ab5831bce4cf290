#include "ui/drive_watch.h"

#include <dbt.h>

#include "ui/drives.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "win/window_util.h"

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
    // Emptying the list empties the field too: keep the field as it was, in
    // UTF-16, so a folder the code page cannot hold stays that folder.
    const WText typed = WideWindowText(box);
    DWORD from = 0, to = 0;
    SendMessageA(box, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));

    ListDriveRoots(box);
    SetWindowTextW(box, typed.c_str());
    SendMessageA(box, CB_SETEDITSEL, 0, MAKELPARAM(from, to));
}

}  // namespace fixer
