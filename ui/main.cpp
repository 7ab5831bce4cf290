// fixer.exe: the repair tool's window program.
#include <windows.h>

#include "ui/app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A fatal start-up failure was reported already; nothing is released.
    if (!fixer::StartApplication()) return -1;
    const int code = fixer::RunMessageLoop();
    fixer::ShutdownApplication();
    return code;
}
