// Everything a repair could change in a folder tree, as one comparable
// value: every entry below the root with its attribute word, size, content
// and last-write time. Two snapshots are equal when the tree is byte for
// byte, name for name, attribute for attribute and time for time the same.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace fixer::test {

// One line per entry, sorted by relative name:
// "NAME|attrs=0x..|size=..|written=..|fnv=.." (no size or hash for folders).
std::vector<std::string> SnapshotTree(const std::string& root);

// Sets an entry's times (files and folders alike); false on failure.
bool SetTimes(const std::string& path, const FILETIME& created, const FILETIME& written);
// A fixed point in time, some years ago, distinct for each n.
FILETIME PastTime(int n);

}  // namespace fixer::test
