#include "ui/scan_summary_balloon.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "scan/text.h"
#include "ui/main_window.h"

namespace fixer {

namespace {

constexpr UINT_PTR kHideTimerId = 0x5C47;

HWND balloon = nullptr;
Text shownText;
// The tool's record, kept so the balloon can be updated and taken down.
TOOLINFOW tool{};

void CALLBACK HideTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    HideSummaryBalloon();
}

}  // namespace

void ShowSummaryBalloon(const Text& title, const Text& text) {
    HideSummaryBalloon();
    HWND main = MainWindowHandle();
    HWND label = MainControl(MainControlId::StatusLabel);
    if (!main || !label) return;
    balloon = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!balloon) return;
    static std::wstring body;
    body = Widen(text);
    tool = {};
    // The oldest record size every version of the control takes.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    tool.hwnd = main;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = body.data();
    SendMessageW(balloon, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(balloon, TTM_SETMAXTIPWIDTH, 0, 480);
    std::wstring heading = Widen(title);
    SendMessageW(balloon, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(heading.c_str()));
    // The stem points at the middle of the status line's lower edge.
    RECT place{};
    GetWindowRect(label, &place);
    const int x = place.left + (place.right - place.left) / 2;
    SendMessageW(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(x, place.bottom));
    SendMessageW(balloon, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    shownText = title + "\n" + text;
    SetTimer(balloon, kHideTimerId, kSummaryBalloonMs, HideTimerProc);
}

void HideSummaryBalloon() {
    if (!balloon) return;
    HWND gone = balloon;
    balloon = nullptr;
    shownText.clear();
    if (IsWindow(gone)) {
        KillTimer(gone, kHideTimerId);
        SendMessageW(gone, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        DestroyWindow(gone);
    }
}

HWND SummaryBalloonWindow() {
    return balloon && IsWindow(balloon) ? balloon : nullptr;
}

Text SummaryBalloonText() {
    return SummaryBalloonWindow() ? shownText : Text();
}

}  // namespace fixer
