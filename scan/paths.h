// Splits a full path at its last backslash and its leaf at its last dot, and
// turns the paths the user gives into the form the engine acts on. Every
// split function returns empty for a path without a backslash.
#pragma once

#include "scan/text.h"

namespace fixer {

WText PathDirectory(const WText& path);  // up to and including the last backslash
WText PathLeaf(const WText& path);       // after the last backslash
WText PathExtension(const WText& path);  // leaf after its last dot, without the dot
WText PathStem(const WText& path);       // leaf before its last dot, or the whole leaf

bool EndsWithSeparator(const WText& path);
// The path less one trailing backslash, so a folder is named one way.
WText WithoutSeparator(const WText& path);

// A path given in double quotes, as a copied path comes, without them. No
// name can hold a double quote, so the quoted text names nothing itself.
WText WithoutQuotes(const WText& given);

// The full path by the system's own rules (GetFullPathNameW), as any Windows
// program takes a typed path: relative parts resolved, a dot or space at the
// end of a name dropped. Empty when it cannot be made.
WText SystemFullPath(const WText& path);

// The \\?\ form of a folder path as given (relative, drive, UNC or already
// in that form), ending in a backslash: the file system then takes every name
// as it is, of any length, trailing spaces and dots included. Empty when the
// path cannot be made full.
WText LongFolderPath(const WText& given);
// The \\?\ form of a file path as given, as LongFolderPath makes it for a
// folder, without the separator at its end. Empty when the path cannot be
// made full or ends in a separator.
WText LongFilePath(const WText& given);
// The \\?\ form of an absolute path (X:\... or \\server\share\...), exactly
// as written, no part of it dropped or changed; empty for any other path.
WText LongAbsolutePath(const WText& path);
// The absolute path without its \\?\ prefix, as a journal keeps it.
WText PlainPath(const WText& longPath);

}  // namespace fixer
