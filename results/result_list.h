// The report-style list view that shows one row per finding.
// (Declarations other code relies on; the class is completed with all its
// operations alongside its implementation.)
#pragma once

#include "scan/text.h"

namespace fixer {

class ResultList;

// Makes the list view inside the shape box of the main window, with its
// three columns "", "状态" and "文件".
void CreateResultList();
// Appends one row: running index, status, path. Callable from any thread;
// the row is added on the UI thread.
void AddResultRow(const Text& status, const Text& path);

}  // namespace fixer
