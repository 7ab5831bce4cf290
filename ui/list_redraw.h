// The result list's drawing while a scan streams rows into it: rows go in
// with the list's drawing off, and the list is shown now and then rather
// than after every row. UI thread.
#pragma once

#include <windows.h>

namespace fixer {

// Turns the list's drawing off until ShowFrozenList; a list already frozen
// stays so.
void FreezeList(HWND list);
// Draws the rows put into the frozen list: at once when `now` or while rows
// do not stream in, otherwise only once the last showing is a period back.
void ShowFrozenList(bool now, bool streaming);
// Whether ShowFrozenList(false, streaming) would draw the list now.
bool FrozenListDue(bool streaming);

}  // namespace fixer
