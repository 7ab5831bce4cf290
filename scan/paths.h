// Splits a full path at its last backslash and its leaf at its last dot. A
// trail byte 0x5C of a two-byte character is never taken for a backslash.
// Every function returns empty for a path without a backslash.
#pragma once

#include "scan/text.h"

namespace fixer {

Text PathDirectory(const Text& path);  // up to and including the last backslash
Text PathLeaf(const Text& path);       // after the last backslash
Text PathExtension(const Text& path);  // leaf after its last dot, without the dot
Text PathStem(const Text& path);       // leaf before its last dot, or the whole leaf

}  // namespace fixer
