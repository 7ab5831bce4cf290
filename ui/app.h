// The program's start-up, message loop and shutdown, as steps that WinMain
// runs in order and that tests can run in-process.
#pragma once

namespace fixer {

// Prepares the process (OLE, current directory, common controls, control
// kinds, UI-thread calls), makes the globals, makes and shows the main
// window. False after a fatal start-up failure, which has been reported in a
// message box; the process must then end with exit code -1 and without
// ShutdownApplication. May run again after ShutdownApplication.
bool StartApplication();
// Runs the message loop until the program's last top-level window is gone;
// returns the loop's exit code (0).
int RunMessageLoop();
// Stops a scan still running, then releases the globals and OLE. Runs its
// clean-up once per successful start: later calls do nothing.
void ShutdownApplication();

}  // namespace fixer
