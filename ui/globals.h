// The program-wide objects, made by InitGlobals at start-up and released by
// ReleaseGlobals once the message loop has ended. UI thread only.
#pragma once

#include "ui/text_array.h"
#include "web/page_window.h"

namespace fixer {

class ResultList;

// pageHost, declared by the page window that shows it, is made and released
// here too.
extern ResultList* resultList;
extern TextArray* driveRoots;
extern WideTextArray* droppedPaths;

void InitGlobals();
void ReleaseGlobals();

}  // namespace fixer
