// The program-wide objects: made at start-up, released after the message loop.
#include "ui/globals.h"

#include "results/result_list.h"
#include "web/page_host.h"

namespace fixer {

ResultList* resultList = nullptr;
TextArray* driveRoots = nullptr;
WideTextArray* droppedPaths = nullptr;

void InitGlobals() {
    // The page host's constructor registers the control-hosting window class
    // (and ends the process itself when atl.dll cannot provide it).
    pageHost = new PageHost();
    driveRoots = new TextArray();
    droppedPaths = new WideTextArray();
    resultList = new ResultList();
}

void ReleaseGlobals() {
    delete pageHost;
    pageHost = nullptr;
    delete driveRoots;
    driveRoots = nullptr;
    delete droppedPaths;
    droppedPaths = nullptr;
    // The list view itself went with the main window; only the wrapper is left.
    delete resultList;
    resultList = nullptr;
}

}  // namespace fixer
