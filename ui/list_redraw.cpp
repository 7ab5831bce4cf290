// The result list's drawing held back while a scan streams rows into it.
#include "ui/list_redraw.h"

#include "win/ui_thread.h"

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
        // Let back on, the list fits its scroll bars and header to the rows,
        // and a list view may draw each bar again for every setting it makes
        // (one that sets both bars twice over draws four times). Marked
        // hidden for that call, as DefWindowProc marks a window whose drawing
        // is off, it draws nothing then; the frame is drawn once, as a
        // message of its own, and the rows and header in the paint after it,
        // so no click waits for all of it at once. The mark is the style bit
        // alone: nothing is hidden on screen or from the mouse, and the
        // scroll bars the list turned on or off stay so. A list the window
        // hid stays hidden.
        const bool shown = (GetWindowLongPtrA(frozenList, GWL_STYLE) & WS_VISIBLE) != 0;
        if (shown) DefWindowProcA(frozenList, WM_SETREDRAW, FALSE, 0);
        SendMessageA(frozenList, WM_SETREDRAW, TRUE, 0);
        if (shown) {
            DefWindowProcA(frozenList, WM_SETREDRAW, TRUE, 0);
            // What the list left to repaint is repainted whole just below,
            // and its frame by the message posted here.
            RedrawWindow(frozenList, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME);
            HWND list = frozenList;
            PostToUiThread([list] {
                if (IsWindow(list)) SendMessageA(list, WM_NCPAINT, 1, 0);
            });
        }
        RedrawWindow(frozenList, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    frozenList = nullptr;
    listShownTick = GetTickCount();
}

}  // namespace fixer
