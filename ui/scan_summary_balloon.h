// A balloon at the status line that says, for a few seconds, what a scan or
// an undo did, so the end shows without a click and the status line keeps
// its own texts. UI thread only.
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

inline constexpr unsigned kSummaryBalloonMs = 10000;

// Shows title and text (ANSI) under the status label of the main window,
// replacing a balloon still shown; it goes by itself after the time above,
// and when a scan or an undo starts.
void ShowSummaryBalloon(const Text& title, const Text& text);
void HideSummaryBalloon();
// The balloon's window while it shows, otherwise null.
HWND SummaryBalloonWindow();
// The text it shows (title, a line feed, the text); empty when none shows.
Text SummaryBalloonText();

}  // namespace fixer
