// The result list's drawing held back while a scan streams rows into it.
#include "ui/list_redraw.h"

namespace fixer {

namespace {

// Turning drawing back on costs a fixed amount whatever the batch (the list
// fits its scroll bars and header and repaints), several times what the rows
// of a batch cost, so while rows stream in the list is shown at most this
// often; a first row, a stop, a pause and the end of the scan show at once.
constexpr DWORD kListShowPeriodMs = 500;

// The list whose drawing is off while rows go in; null when it draws. When it
// was last shown.
HWND frozenList = nullptr;
DWORD listShownTick = 0;

}  // namespace

void FreezeList(HWND list) {
    if (frozenList == list) return;
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    frozenList = list;
}

bool FrozenListDue(bool streaming) {
    return frozenList && (!streaming || GetTickCount() - listShownTick >= kListShowPeriodMs);
}

void ShowFrozenList(bool now, bool streaming) {
    if (!frozenList || (!now && !FrozenListDue(streaming))) return;
    // The list goes with its window; a closed window leaves nothing to draw.
    if (IsWindow(frozenList)) {
        SendMessageA(frozenList, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(frozenList, nullptr, TRUE);
    }
    frozenList = nullptr;
    listShownTick = GetTickCount();
}

}  // namespace fixer
