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
// Names and paths as the file system holds them (UTF-16): what the engine
// acts on. Text is only what the user sees of them, or types.
using WText = std::wstring;

int TextLength(const Text& t);
Text TextLeft(const Text& t, int n);
Text TextRight(const Text& t, int n);
int FindText(const Text& haystack, const Text& needle, bool ignoreCase);
int FindTextReverse(const Text& haystack, const Text& needle, bool ignoreCase);
Text ToLowerText(const Text& t);

// The ANSI text of a name, for display only: a character the code page cannot
// hold becomes '?', never a look-alike, so a shown name is never mistaken for
// another file's.
Text Narrow(const WText& w);
// The same in the code page given (Narrow's is the ANSI one).
Text InCodePage(const WText& w, unsigned codePage);
WText Widen(const Text& t);
Text ToUtf8(const WText& w);
// False when the bytes are not well-formed UTF-8.
bool FromUtf8(const Text& t, WText& w);
// A Windows name is any run of 16-bit units, a surrogate without its partner
// among them. These write such a unit as the three bytes its code point would
// take in UTF-8 and read it back, so a name survives exactly; every other
// text is plain UTF-8 either way. FromWtf8 is false for anything else,
// a pair written as two such units included (a pair has one form).
Text ToWtf8(const WText& w);
bool FromWtf8(const Text& t, WText& w);
// The spaces a damaged name may end in: U+0020 and the ideographic U+3000.
inline bool IsNameSpace(wchar_t c) {
    return c == L' ' || c == L'\u3000';
}
// Cuts the run of those spaces at the end.
WText TrimTrailingSpaces(const WText& t);

Bytes TextToBytes(const Text& t);
Bytes BytesLeft(const Bytes& b, int n);
int BytesLength(const Bytes& b);
bool BytesEqual(const Bytes& a, const Bytes& b);

}  // namespace fixer
