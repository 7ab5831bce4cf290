// The page window: a top-level window of its own (not owned by the main
// window, so it can outlive it) whose only content is the page host's window,
// which shows a web page. It is made anew for every page.
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

class PageHost;

// The page host the page window shows its page in: made by the program at
// start-up and released at its end; null meanwhile, the window opens empty.
extern PageHost* pageHost;

inline constexpr const char* kPageWindowClass = "FixerPageWindow";

// Destroys the open page window with its host window, then opens a new one,
// 480 x 350 in the centre of the screen, with a host window for the address.
// Returns once the window is shown; the page loads in the message loop.
void OpenPageWindow(const Text& address);
// The open page window, or 0.
HWND PageWindowHandle();

// Size changed: keeps the host window 2 pixels left of and above the client
// area, 4 pixels wider than it and exactly as tall, so that its sunken edge
// shows only at the bottom.
void OnPageWindowSizeChanged();

}  // namespace fixer
