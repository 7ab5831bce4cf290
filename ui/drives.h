// The drive roots of the directory box and the folders dropped on the window.
#pragma once

#include <windows.h>

namespace fixer {

using DropCallback = void (*)(int count);

// Set by InstallDropHandler; UI thread only.
extern DropCallback dropCallback;
extern HWND dropWindow;
extern WNDPROC previousWindowProc;

// Rebuilds driveRoots from GetLogicalDriveStringsA; returns its count.
int FillDriveRoots();
// Makes window accept dropped files and calls callback after each drop.
void InstallDropHandler(HWND window, DropCallback callback);
LRESULT CALLBACK DropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Collects the dropped names, whole and in UTF-16, into droppedPaths, calls the
// callback, DragFinish.
void HandleDrop(HDROP drop);
// The main window's callback: a single dropped path becomes the directory text.
void OnPathsDropped(int count);

}  // namespace fixer
