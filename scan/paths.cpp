#include "scan/paths.h"

namespace fixer {

namespace {

// Position of the separator between directory and leaf; a trail byte 0x5C of
// a two-byte character is skipped by the search.
int LastBackslash(const Text& path) { return FindTextReverse(path, "\\", true); }

}  // namespace

Text PathDirectory(const Text& path) {
    int a = LastBackslash(path);
    if (a == -1) return {};
    return TextLeft(path, a);
}

Text PathLeaf(const Text& path) {
    int a = LastBackslash(path);
    if (a == -1) return {};
    return TextRight(path, TextLength(path) - a);
}

Text PathExtension(const Text& path) {
    Text leaf = PathLeaf(path);
    if (leaf.empty()) return {};
    int b = FindTextReverse(leaf, ".", true);
    if (b == -1) return {};
    return TextRight(leaf, TextLength(leaf) - b);
}

Text PathStem(const Text& path) {
    Text leaf = PathLeaf(path);
    int d = FindTextReverse(leaf, ".", true);
    if (d == -1) return leaf;
    return TextLeft(leaf, d - 1);
}

}  // namespace fixer
