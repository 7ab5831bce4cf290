// Handlers whose behaviour lives with the scan controls and the page and
// support windows. Until those land they do nothing; each is a definition of
// its own so that it can be moved out on its own.
#include "ui/handlers.h"

namespace fixer {

void OnExtensionFilterClicked() {}

void OnPauseBoxClicked() {}

void OnScanBoxClicked() {}

void OnStopClicked() {}

void OnHiddenBoxChanged() {}

void StopScanAtExit() {}

}  // namespace fixer
