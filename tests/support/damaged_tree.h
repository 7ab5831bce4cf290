// A small tree with every mark the malware leaves, for tests that scan it
// and take the scan back: disguised folders (hidden, system, read-only, with
// desktop.ini files of their own content and times) at several depths,
// damaged files whose names got trailing spaces (GBK names, a name ending in
// a trail byte 0x5C), hidden and read-only damaged files, healthy files, and
// a time of its own on every entry.
#pragma once

#include <string>

namespace fixer::test {

// Lays the tree out in root (an existing, empty folder); false on failure.
bool LayOutDamagedTree(const std::string& root);

}  // namespace fixer::test
