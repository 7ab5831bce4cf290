// Drop handles as the shell makes them, for tests that drop files and
// folders on a window with a real WM_DROPFILES.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace fixer::test {

// DROPFILES, then the names (ANSI, or UTF-16 with fWide set), each with its
// terminator, and one more terminator at the end. The receiver frees it with
// DragFinish.
HDROP MakeDrop(const std::vector<std::string>& names);
HDROP MakeWideDrop(const std::vector<std::wstring>& names);

}  // namespace fixer::test
