#include "scan/paths.h"

#include <windows.h>
#include <gtest/gtest.h>

namespace fixer {
namespace {

TEST(PathFunctions, SplitAtTheLastBackslashAndTheLastDot) {
    struct Case {
        WText path, directory, leaf, extension, stem;
    };
    const Case cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt", L"txt", L"b"},
        {L"C:\\a\\noext", L"C:\\a\\", L"noext", L"", L"noext"},
        {L"C:\\a\\", L"C:\\a\\", L"", L"", L""},
        {L"C:\\a\\x.", L"C:\\a\\", L"x.", L"", L"x"},
        {L"C:\\a\\.pdf", L"C:\\a\\", L".pdf", L"pdf", L""},
        {L"C:\\a\\b c .tar.gz", L"C:\\a\\", L"b c .tar.gz", L"gz", L"b c .tar"},
        {L"C:\\a\\\u6587\u4EF6  .pdf", L"C:\\a\\", L"\u6587\u4EF6  .pdf", L"pdf",
         L"\u6587\u4EF6  "},
        {L"C:\\d.x\\file", L"C:\\d.x\\", L"file", L"", L"file"},
        {L"c:\\", L"c:\\", L"", L"", L""},
        // No backslash at all: every part is empty, the stem too.
        {L"b.txt", L"", L"", L"", L""},
        {L"", L"", L"", L"", L""},
        // 誠, whose GBK trail byte is 0x5C, is one character like any other.
        {L"C:\\a\\\u8AA0", L"C:\\a\\", L"\u8AA0", L"", L"\u8AA0"},
        {L"C:\\\u8AA0\\f.txt", L"C:\\\u8AA0\\", L"f.txt", L"txt", L"f"},
        // Beyond the code page, and a name ending in a space and a dot.
        {L"\\\\?\\C:\\\U0001F600\\a\U00020000 .pdf", L"\\\\?\\C:\\\U0001F600\\",
         L"a\U00020000 .pdf", L"pdf", L"a\U00020000 "},
        {L"C:\\a\\x .", L"C:\\a\\", L"x .", L"", L"x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(PathDirectory(c.path), c.directory);
        EXPECT_EQ(PathLeaf(c.path), c.leaf);
        EXPECT_EQ(PathExtension(c.path), c.extension);
        EXPECT_EQ(PathStem(c.path), c.stem);
    }
}

TEST(PathFunctions, APathInQuotesLosesThemAndNothingElseDoes) {
    const std::pair<WText, WText> cases[] = {
        {L"\"C:\\a b\\\"", L"C:\\a b\\"},
        {L"\"C:\\x \"", L"C:\\x "},
        {L"C:\\a", L"C:\\a"},
        {L" \"C:\\a\" ", L" \"C:\\a\" "},
        {L"\"C:\\a", L"\"C:\\a"},
        {L"\"a\"b\"", L"\"a\"b\""},
        {L"\"\"", L"\"\""},
        {L"\"", L"\""},
        {L"", L""},
    };
    for (const auto& [given, want] : cases) EXPECT_EQ(WithoutQuotes(given), want) << ToUtf8(given);
}

TEST(PathFunctions, LongFormsNameThePathExactly) {
    const std::pair<WText, WText> absolute[] = {
        {L"C:\\a \\b.", L"\\\\?\\C:\\a \\b."},
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        {L"\\\\?\\UNC\\s\\h\\x", L"\\\\?\\UNC\\s\\h\\x"},
        // Relative paths are never taken: they would name whatever the
        // current folder holds.
        {L"a\\b", L""},
        {L"C:a", L""},
        {L"\\a", L""},
        {L"\\\\server", L""},
        {L"\\\\?\\a", L""},
        {L"", L""},
    };
    for (const auto& [in, out] : absolute) {
        EXPECT_EQ(LongAbsolutePath(in), out) << Narrow(in);
        // The journal's form of it gives it back as written.
        if (!out.empty() && in.rfind(L"\\\\?\\", 0) != 0) {
            EXPECT_EQ(PlainPath(out), in);
        }
    }

    // A folder as given keeps its trailing spaces and gets its separator.
    EXPECT_EQ(LongFolderPath(L"C:\\a "), L"\\\\?\\C:\\a \\");
    EXPECT_EQ(LongFolderPath(L"C:\\a\\"), L"\\\\?\\C:\\a\\");
    EXPECT_EQ(LongFolderPath(L"\\\\s\\h\\d"), L"\\\\?\\UNC\\s\\h\\d\\");
    wchar_t current[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    WText here = current;
    if (here.back() != L'\\') here += L'\\';
    EXPECT_EQ(LongFolderPath(L"."), L"\\\\?\\" + here);
    // Names ending in dots are kept too: the system's resolution would drop
    // a single one, and name a look-alike beside it. "." and ".." are still
    // resolved, and slashes become separators.
    const std::pair<const wchar_t*, WText> kept[] = {
        {L"C:\\d\\X.", L"\\\\?\\C:\\d\\X.\\"},
        {L"C:\\d\\X.\\", L"\\\\?\\C:\\d\\X.\\"},
        {L"C:/d/./e../f \\..\\g.", L"\\\\?\\C:\\d\\e..\\g.\\"},
        {L"C:\\..\\d\\\\e", L"\\\\?\\C:\\d\\e\\"},
        {L"C:", L"\\\\?\\C:\\"},
        {L"\\\\s\\h\\d.\\..\\e.", L"\\\\?\\UNC\\s\\h\\e.\\"},
        {L"rel.", L"\\\\?\\" + here + L"rel.\\"},
        // The device form of a drive's folder or a share is that folder.
        {L"\\\\.\\C:\\d\\X.", L"\\\\?\\C:\\d\\X.\\"},
        {L"\\\\.\\C:/d/../e", L"\\\\?\\C:\\e\\"},
        {L"\\\\.\\unc\\s\\h\\d", L"\\\\?\\UNC\\s\\h\\d\\"},
        // What a journal could not name again is no folder to walk.
        {L"\\\\.\\COM1", L""},
        {L"\\\\.\\pipe\\x", L""},
        {L"\\\\?\\GLOBALROOT\\Device\\Null", L""},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", L""},
        {L"\\\\.\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\d", L""},
        // Two separators begin a share's path: without a server and a share
        // it names no folder, never one of the current drive.
        {L"\\\\", L""},
        {L"//", L""},
        {L"\\\\server", L""},
        {L"\\\\server\\\\share", L""},
        {L"\\\\\\d", L""},
        {L"\\\\..", L""},
    };
    for (const auto& [given, want] : kept) EXPECT_EQ(LongFolderPath(given), want) << ToUtf8(given);
    EXPECT_EQ(LongFolderPath(L""), L"");
    // A file's path the same way, without the separator; one ending in a
    // separator names no file.
    const std::pair<const wchar_t*, WText> files[] = {
        {L"C:\\d\\j.journal ", L"\\\\?\\C:\\d\\j.journal "},
        {L"C:\\d\\..\\j.", L"\\\\?\\C:\\j."},
        {L"j", L"\\\\?\\" + here + L"j"},
        {L"C:\\d\\", L""},
        {L"", L""},
    };
    for (const auto& [given, want] : files) EXPECT_EQ(LongFilePath(given), want) << ToUtf8(given);
}

}  // namespace
}  // namespace fixer
