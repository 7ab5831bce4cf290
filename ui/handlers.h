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

}  // namespace fixer
