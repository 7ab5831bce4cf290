// The scan options as a worker reads them: a mirror of the option controls
// that the UI thread keeps in step the moment a control changes, so a read
// costs the worker no round trip to the UI thread.
#pragma once

#include "scan/text.h"

namespace fixer {

// Reads the repair switch, the extension filter and the extension list from
// their controls into the mirror. UI thread; run when any of them may have
// changed.
void RefreshScanOptions();

// The mirror; any thread. Until the first refresh, the controls' own start
// values.
bool MirroredRepairOn();
bool MirroredExtensionFilterOn();
Text MirroredExtensionList();

}  // namespace fixer
