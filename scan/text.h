// Texts are byte strings in the ANSI code page (GBK here). Lengths and
// positions count bytes, positions are 1-based and -1 means "not found".
// Searching, case folding and trimming step over two-byte characters (a lead
// byte of 0x80 or above plus whatever byte follows it); the left/right cuts
// count raw bytes and may split such a pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixer {

using Text = std::string;
using Bytes = std::vector<std::uint8_t>;

int TextLength(const Text& t);
Text TextLeft(const Text& t, int n);
Text TextRight(const Text& t, int n);
int FindText(const Text& haystack, const Text& needle, bool ignoreCase);
int FindTextReverse(const Text& haystack, const Text& needle, bool ignoreCase);
Text ToLowerText(const Text& t);
// Cuts the run of spaces (0x20 or the ideographic space A1 A1) at the end.
Text TrimTrailingSpaces(const Text& t);

Bytes TextToBytes(const Text& t);
Bytes BytesLeft(const Bytes& b, int n);
int BytesLength(const Bytes& b);
bool BytesEqual(const Bytes& a, const Bytes& b);

}  // namespace fixer
