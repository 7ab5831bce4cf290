// The event handlers of the main window's controls, each bound to one event
// of one control by the layout table (ui/layout.cpp), plus the hooks that
// start-up and shutdown call. All run on the UI thread.
#pragma once

namespace fixer {

// Runs once, when the window and all its controls exist, before the window
// is shown.
void OnMainWindowCreated();

// Left button pressed on a link.
void OnVideoLinkPressed();
void OnSupportLinkPressed();
void OnHomeLinkPressed();

// Clicked: runs after the check box has changed its state.
void OnExtensionFilterClicked();
void OnRepairBoxClicked();
void OnPauseBoxClicked();
void OnScanBoxClicked();
void OnStopClicked();

// The off-screen box's text changed, whoever set it.
void OnHiddenBoxChanged();

// Runs once the message loop has ended and before the globals are released:
// a scan worker still running must be stopped and joined here, so that it
// touches nothing that the clean-up frees.
void StopScanAtExit();

// The session is ending, and the process may be ended the moment this
// returns: the scan is stopped as "结束" stops it, and every worker is let
// finish the file in hand. Frees nothing, so it is safe inside any wait that
// answers sent messages.
void StopScansForSessionEnd();

}  // namespace fixer
