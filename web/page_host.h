// Owns one control-hosting child window of the class "AtlAxWin", which makes
// a web-browser control from its window text.
#pragma once

#include <windows.h>

#include "scan/text.h"

namespace fixer {

// Called when the host window class cannot be had: the library or its entry
// point is missing. The program's own handler shows a message box naming
// both and ends the process with exit code -1; it does not return.
using HostClassFailure = void (*)(const Text& library, const Text& entry);
// Replaces the handler (nullptr restores the program's own); returns the old.
HostClassFailure SetHostClassFailureHandler(HostClassFailure handler);
// Loads the library by name and calls its registration entry point (a
// function without arguments). False, after the failure handler has run,
// when either cannot be found.
bool RegisterHostClass(const char* library, const char* entry);

class PageHost {
  public:
    // Registers the "AtlAxWin" class from "atl.dll" once per process.
    PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // Closes the window it holds.
    virtual ~PageHost();
    // A new object holding the same window.
    virtual PageHost* Copy() const;
    // Closes the window it held, then makes a host window for the address.
    // Scroll option 0: WS_CHILD | WS_VISIBLE | WS_VSCROLL; 1: without the
    // scroll bar; any other value: style 0. Returns the new window or 0.
    virtual HWND Create(HWND parent, const Text& address, int x = 0, int y = 0, int width = 0,
                        int height = 0, int scrollOption = 0);
    virtual HWND GetHandle() const;
    // Posts WM_CLOSE to the window it holds, if any, and forgets it.
    virtual void Close();
    virtual void Show();
    virtual void Move(int x = 0, int y = 0, int width = 0, int height = 0);
    // 1 while the held window exists, else 0.
    virtual int IsOpen() const;

  private:
    struct NoRegistration {};
    explicit PageHost(NoRegistration) {}

    HWND handle_ = nullptr;
};

}  // namespace fixer
