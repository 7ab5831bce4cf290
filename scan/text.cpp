#include "scan/text.h"

#include <windows.h>
// <commdlg.h>, which <windows.h> brings in, makes FindText a macro of its
// own; here the name is the text search of scan/text.h.
#undef FindText

#include <algorithm>
#include <cstdint>

namespace fixer {

namespace {

bool IsLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the needle with the haystack bytes at pos. Folding applies only to
// bytes that start a character of the needle: a trail byte such as 0x41 or
// 0x61 is part of a two-byte character, and folding it would make two
// different characters equal. A match starts on a character boundary of the
// haystack and the lead bytes compare exactly, so both sides stay in step.
bool MatchesAt(const Text& haystack, std::size_t pos, const Text& needle, bool ignoreCase) {
    std::size_t i = 0;
    while (i < needle.size()) {
        char h = haystack[pos + i];
        char n = needle[i];
        if (IsLeadByte(n)) {
            if (h != n) return false;
            ++i;
            if (i < needle.size() && haystack[pos + i] != needle[i]) return false;
            ++i;
            continue;
        }
        if (ignoreCase ? FoldAscii(h) != FoldAscii(n) : h != n) return false;
        ++i;
    }
    return true;
}

// The scan both searches share: matches are tried only where a character
// starts; the first match ends the scan unless every match is wanted.
int SearchText(const Text& haystack, const Text& needle, bool ignoreCase, bool wantLast) {
    if (needle.empty()) return haystack.empty() ? -1 : 1;
    int found = -1;
    std::size_t pos = 0;
    while (haystack.size() - pos >= needle.size()) {
        if (MatchesAt(haystack, pos, needle, ignoreCase)) {
            found = static_cast<int>(pos) + 1;
            if (!wantLast) return found;
        }
        if (IsLeadByte(haystack[pos])) {
            if (pos + 1 >= haystack.size()) break;
            pos += 2;
        } else {
            pos += 1;
        }
        if (pos >= haystack.size()) break;
    }
    return found;
}

}  // namespace

int TextLength(const Text& t) {
    return static_cast<int>(t.size());
}

Text TextLeft(const Text& t, int n) {
    if (n <= 0) return {};
    return t.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), t.size()));
}

Text TextRight(const Text& t, int n) {
    if (n <= 0) return {};
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), t.size());
    return t.substr(t.size() - count);
}

int FindText(const Text& haystack, const Text& needle, bool ignoreCase) {
    return SearchText(haystack, needle, ignoreCase, false);
}

int FindTextReverse(const Text& haystack, const Text& needle, bool ignoreCase) {
    return SearchText(haystack, needle, ignoreCase, true);
}

Text ToLowerText(const Text& t) {
    Text out = t;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsLeadByte(out[i])) {
            ++i;  // the trail byte belongs to the character and stays as it is
        } else {
            out[i] = FoldAscii(out[i]);
        }
    }
    return out;
}

namespace {

Text FromWide(const WText& w, UINT codePage, DWORD flags) {
    if (w.empty()) return {};
    const int length = static_cast<int>(w.size());
    int n = WideCharToMultiByte(codePage, flags, w.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    Text out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, w.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

Text InCodePage(const WText& w, unsigned codePage) {
    // UTF-8, which Windows may take for its ANSI code page (the "UTF-8 for
    // worldwide language support" option), holds every character and takes
    // no best-fit flag: Windows fails every conversion that passes one.
    return FromWide(w, codePage, codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS);
}

Text Narrow(const WText& w) {
    return InCodePage(w, GetACP());
}

Text ToUtf8(const WText& w) {
    return FromWide(w, CP_UTF8, 0);
}

WText Widen(const Text& t) {
    if (t.empty()) return {};
    const int length = static_cast<int>(t.size());
    int n = MultiByteToWideChar(CP_ACP, 0, t.data(), length, nullptr, 0);
    if (n <= 0) return {};
    WText out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, t.data(), length, out.data(), n);
    return out;
}

bool FromUtf8(const Text& t, WText& w) {
    w.clear();
    if (t.empty()) return true;
    const int length = static_cast<int>(t.size());
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, t.data(), length, nullptr, 0);
    if (n <= 0) return false;
    w.assign(static_cast<std::size_t>(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, t.data(), length, w.data(), n) == n;
}

Text ToWtf8(const WText& w) {
    Text out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::uint32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool FromWtf8(const Text& t, WText& w) {
    w.clear();
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(t[i]);
        std::size_t length;
        std::uint32_t c, least;
        if (lead < 0x80) {
            length = 1, c = lead, least = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(t[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            w += static_cast<wchar_t>(0xD800 + (c >> 10));
            w += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            // A lead surrogate written alone and a trail one right after it
            // would be a pair in a second form. (A lead unit is the last one
            // so far only when it was written alone.)
            if (c >= 0xDC00 && c <= 0xDFFF && !w.empty() && w.back() >= 0xD800 &&
                w.back() <= 0xDBFF)
                return false;
            w += static_cast<wchar_t>(c);
        }
        i += length;
    }
    return true;
}

WText TrimTrailingSpaces(const WText& t) {
    std::size_t end = t.size();
    while (end > 0 && IsNameSpace(t[end - 1])) --end;
    return t.substr(0, end);
}

Bytes TextToBytes(const Text& t) {
    return Bytes(t.begin(), t.end());
}

Bytes BytesLeft(const Bytes& b, int n) {
    if (n <= 0) return {};
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), b.size());
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count));
}

int BytesLength(const Bytes& b) {
    return static_cast<int>(b.size());
}

bool BytesEqual(const Bytes& a, const Bytes& b) {
    return a == b;
}

}  // namespace fixer
