// The main window's result list: one row per finding of a scan.
#pragma once

#include "scan/text.h"

namespace fixer {

// Makes the list view inside the main window's result frame, with its three
// columns "", "状态" and "文件".
void CreateResultList();
// Appends one row: running index, status, path. Callable from any thread;
// the row is added on the UI thread.
void AddResultRow(const Text& status, const Text& path);

}  // namespace fixer
