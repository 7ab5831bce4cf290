// Keeps the directory box's list of drive roots in step with the drives
// that arrive and leave while the program runs (a USB stick plugged in after
// start-up), without touching what the user typed. UI thread only.
#pragma once

#include <windows.h>

namespace fixer {

// The main window's WM_DEVICECHANGE: a volume that arrived or left refills
// the list.
void OnDeviceChange(WPARAM event, LPARAM data);
// Empties the directory box's list and fills it with the drive roots the
// system has now.
void ListDriveRoots(HWND box);
// Fills the directory box's list from the drive roots the system has now,
// keeping the text in its field and where the caret stands.
void RefreshDriveList();

}  // namespace fixer
