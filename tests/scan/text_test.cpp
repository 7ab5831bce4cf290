#include "scan/text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

namespace fixer {
namespace {

// "誠" is D5 5C in GBK: its trail byte is the code of a backslash.
const Text kTrail5C = "\xD5\x5C";
// "癆" (B0 41) and "癮" (B0 61) differ only in a trail byte that looks like a
// capital and a small letter.
const Text kLaoWithA = "\xB0\x41";
const Text kYinWithSmallA = "\xB0\x61";

TEST(GbkLiterals, SourceTextBecomesGbkBytes) {
    EXPECT_EQ(Text("誠"), kTrail5C);
    EXPECT_EQ(Text("　"), "\xA1\xA1");
    EXPECT_EQ(TextLength("修复目录"), 8);
}

struct FindCase {
    Text haystack;
    Text needle;
    bool ignoreCase;
    int first;
    int last;
};

TEST(FindText, FirstAndLastMatchOnCharacterStarts) {
    const FindCase cases[] = {
        {"", "", false, -1, -1},
        {"a", "", false, 1, 1},
        {"", "a", false, -1, -1},
        {"ab", "abc", false, -1, -1},
        {".exe.dll.sys.com.scr.ocx", "ex", false, 2, 2},
        {".exe.dll.sys.com.scr.ocx", ".", false, 1, 21},
        {"----------修复目录", "--", false, 1, 9},
        {"c:\\", "\\", true, 3, 3},
        {"report.PDF", "pdf", true, 8, 8},
        {"report.PDF", "pdf", false, -1, -1},
        // The 5C inside a two-byte character is never a backslash.
        {"C:\\d\\" + kTrail5C, "\\", true, 3, 5},
        {kTrail5C + "\\", "\\", false, 3, 3},
        {kTrail5C, "\\", false, -1, -1},
        // A match may not begin on a trail byte.
        {"\x81"
         "aa",
         "a", false, 3, 3},
        // A lead byte at the very end is still a place to try.
        {"ab\x81", "\x81", false, 3, 3},
        // Whole two-byte characters are found where they start.
        {"x" + kTrail5C + "y" + kTrail5C, kTrail5C, false, 2, 5},
        // Case folding touches single-byte letters only, never a trail byte.
        {kLaoWithA, kYinWithSmallA, true, -1, -1},
        {"X" + kLaoWithA, "x" + kLaoWithA, true, 1, 1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE("haystack \"" + c.haystack + "\" needle \"" + c.needle + "\"");
        EXPECT_EQ(FindText(c.haystack, c.needle, c.ignoreCase), c.first);
        EXPECT_EQ(FindTextReverse(c.haystack, c.needle, c.ignoreCase), c.last);
    }
}

TEST(TextCuts, CountRawBytesAndClampToTheText) {
    struct Case {
        Text t;
        int n;
        Text left;
        Text right;
    };
    const Case cases[] = {
        {"abc", 10, "abc", "abc"},
        {"abc", 2, "ab", "bc"},
        {"abc", 0, "", ""},
        {"abc", -1, "", ""},
        {"", 3, "", ""},
        // A cut may split a two-byte character.
        {"C:\\" + kTrail5C, 1, "C", "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.t + "\" n=" + std::to_string(c.n));
        EXPECT_EQ(TextLeft(c.t, c.n), c.left);
        EXPECT_EQ(TextRight(c.t, c.n), c.right);
    }
}

TEST(ToLowerText, FoldsAsciiCapitalsOnly) {
    const std::pair<Text, Text> cases[] = {
        {"DOC", "doc"},
        {"", ""},
        {"Mixed.PDF 1@[Z]", "mixed.pdf 1@[z]"},
        {kLaoWithA + "Z", kLaoWithA + "z"},
        {"\xC0\x5A"
         "A",
         "\xC0\x5A"
         "a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ToLowerText(in), out) << in;
}

TEST(TrimTrailingSpaces, CutsTheFinalRunOfSpaceCharacters) {
    const std::pair<WText, WText> cases[] = {
        {L"a  ", L"a"},
        {L"a\u3000", L"a"},
        {L"a\u3000 ", L"a"},
        {L"a \u3000 ", L"a"},
        {L"   ", L""},
        {L"", L""},
        {L" a", L" a"},
        {L"a b", L"a b"},
        {L"a\t", L"a\t"},
        {L"a\r\n", L"a\r\n"},
        // No-break and other spaces are not the malware's.
        {L"a\u00A0", L"a\u00A0"},
        {L"\u8AA0 ", L"\u8AA0"},
        {L"\U0001F600 ", L"\U0001F600"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimTrailingSpaces(in), out) << Narrow(in);
}

TEST(Conversions, NameBeyondTheCodePageShowsAsQuestionMarksNeverALookAlike) {
    // Shown as it is in the code page: GBK names byte for byte.
    EXPECT_EQ(Narrow(L"\u4FEE\u590D.pdf"), "修复.pdf");
    EXPECT_EQ(Widen("修复.pdf"), L"\u4FEE\u590D.pdf");
    // A best-fit conversion would turn À into A and name another file.
    EXPECT_EQ(Narrow(L"\u00C0 .pdf"), "? .pdf");
    EXPECT_EQ(Narrow(L"\U0001F600.pdf"), "??.pdf");
    // Where the ANSI code page is UTF-8 (an option of Windows 10 and later),
    // every name is shown whole; Windows refuses that code page a best-fit
    // flag, and a conversion passing one would show every name as nothing.
    EXPECT_EQ(InCodePage(L"\u00C0\U0001F600 .pdf", 65001), "\xC3\x80\xF0\x9F\x98\x80 .pdf");
    EXPECT_EQ(InCodePage(L"\u00C0 .pdf", 936), "? .pdf");
    EXPECT_EQ(ToUtf8(L"\u00C0\U0001F600"), "\xC3\x80\xF0\x9F\x98\x80");
    WText back;
    ASSERT_TRUE(FromUtf8("\xC3\x80\xF0\x9F\x98\x80", back));
    EXPECT_EQ(back, L"\u00C0\U0001F600");
    EXPECT_FALSE(FromUtf8("\xC3", back));
    EXPECT_FALSE(FromUtf8("\xED\xA0\x80", back));  // a lone surrogate
}

TEST(Conversions, EveryRunOfUnitsSurvivesAsWtf8InOneFormOnly) {
    const std::pair<WText, Text> kept[] = {
        {L"", ""},
        {L"a.pdf", "a.pdf"},
        {L"\u00C0\u4FEE\U0001F600", "\xC3\x80\xE4\xBF\xAE\xF0\x9F\x98\x80"},
        {L"a\xD800", "a\xED\xA0\x80"},
        {L"\xDFFF.pdf", "\xED\xBF\xBF.pdf"},
        // A trail before a lead is no pair: two units alone.
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {L"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const auto& [units, bytes] : kept) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(ToWtf8(units), bytes);
        WText back;
        ASSERT_TRUE(FromWtf8(bytes, back));
        EXPECT_EQ(back, units);
    }
    // Where the text is whole, it is UTF-8 as the system writes it.
    EXPECT_EQ(ToWtf8(L"\u62A5\u544A \U00020000.pdf"), ToUtf8(L"\u62A5\u544A \U00020000.pdf"));
    const Text refused[] = {
        "\xED\xA0\x80\xED\xB0\x80",  // a pair written as two units alone
        "\xC3",                      // cut short
        "\xE4\xBF",                  // cut short
        "\xC0\x80",                  // too long a form
        "\xE0\x80\x80",              // too long a form
        "\xF0\x8F\xBF\xBF",          // too long a form
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "\x80",                      // no lead
        "\xFF",                      // no such byte
        "\xC3\x28",                  // no trail
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        WText back;
        EXPECT_FALSE(FromWtf8(refused[i], back)) << "case " << i;
    }
}

TEST(Bytes, LengthsCutsAndEquality) {
    EXPECT_EQ(TextToBytes("PK"), (Bytes{'P', 'K'}));
    EXPECT_EQ(BytesLength(TextToBytes("")), 0);
    EXPECT_EQ(BytesLength(TextToBytes("修复")), 4);

    const Bytes one{'R'};
    EXPECT_EQ(BytesLeft(one, 4), one);
    EXPECT_FALSE(BytesEqual(BytesLeft(one, 4), TextToBytes("Rar!")));
    EXPECT_TRUE(BytesEqual(BytesLeft(TextToBytes("Rar!\x1A"), 4), TextToBytes("Rar!")));
    EXPECT_TRUE(BytesLeft(one, 0).empty());
    EXPECT_TRUE(BytesLeft(one, -5).empty());
    EXPECT_TRUE(BytesEqual(Bytes{}, Bytes{}));
    EXPECT_FALSE(BytesEqual(Bytes{}, Bytes{0}));
    EXPECT_FALSE(BytesEqual(TextToBytes("PK"), TextToBytes("Pk")));
}

}  // namespace
}  // namespace fixer
