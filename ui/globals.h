// The program-wide objects, made by InitGlobals at start-up and released by
// ReleaseGlobals once the message loop has ended. UI thread only.
#pragma once

#include "ui/text_array.h"

namespace fixer {

class PageHost;
class ResultList;

extern PageHost* pageHost;
extern ResultList* resultList;
extern TextArray* driveRoots;
extern TextArray* droppedPaths;

void InitGlobals();
void ReleaseGlobals();

}  // namespace fixer
