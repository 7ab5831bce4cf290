#include "scan/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "scan/identity.h"
#include "tests/support/temp_dir.h"

namespace fixer {
namespace {

using test::Exists;
using test::IsWine;
using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::W;

bool Put(const Text& path, const Text& bytes) {
    return test::WriteFile(path, bytes);
}

bool SetAttrs(const Text& path, DWORD attrs) {
    return SetFileAttributesA(path.c_str(), attrs);
}

Text ToText(const Bytes& b) {
    return Text(b.begin(), b.end());
}

TEST(Attributes, ReadMaskedAndWrittenWithoutTheDirectoryBit) {
    TempDir dir;
    const Text file = dir / "f.txt";
    ASSERT_TRUE(Put(file, "x"));

    EXPECT_TRUE(SetFileAttributesOf(W(file), kAttrReadOnly | kAttrHidden | kAttrSystem));
    EXPECT_EQ(GetFileAttributesOf(W(file)) & ~kAttrArchive,
              kAttrReadOnly | kAttrHidden | kAttrSystem);

    // The directory bit is dropped, so a file never asks to become a folder.
    EXPECT_TRUE(SetFileAttributesOf(W(file), kAttrDirectory | kAttrHidden));
    EXPECT_EQ(GetFileAttributesOf(W(file)) & ~kAttrArchive, kAttrHidden);

    // A plain file reads FILE_ATTRIBUTE_NORMAL (0x80), which the mask removes.
    EXPECT_TRUE(SetFileAttributesOf(W(file), 0));
    EXPECT_EQ(GetFileAttributesOf(W(file)) & ~kAttrArchive, 0);

    const Text sub = dir / "sub";
    ASSERT_TRUE(MakeDir(sub));
    ASSERT_TRUE(SetAttrs(sub, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesOf(W(sub)) & ~kAttrArchive,
              kAttrDirectory | kAttrHidden | kAttrSystem);
    EXPECT_TRUE(SetFileAttributesOf(W(sub), kAttrArchive));
    if (IsWine()) {
        // Wine never shows the archive bit on a directory.
        EXPECT_EQ(GetFileAttributesOf(W(sub)) & ~kAttrArchive, kAttrDirectory);
    } else {
        EXPECT_EQ(GetFileAttributesOf(W(sub)), kAttrDirectory | kAttrArchive);
    }

    EXPECT_EQ(GetFileAttributesOf(W(dir / "missing")), -1);
    EXPECT_EQ(GetFileAttributesOf(W("")), -1);
    EXPECT_FALSE(SetFileAttributesOf(W(dir / "missing"), kAttrArchive));
}

TEST(FileSizeOf, SizeOfTheNamedEntryOrMinusOne) {
    TempDir dir;
    ASSERT_TRUE(Put(dir / "f.bin", Text(1234, 'z')));
    ASSERT_TRUE(Put(dir / "empty", ""));
    EXPECT_EQ(FileSizeOf(W(dir / "f.bin")), 1234);
    EXPECT_EQ(FileSizeOf(W(dir / "empty")), 0);
    EXPECT_EQ(FileSizeOf(W(dir / "missing")), -1);
    EXPECT_EQ(FileSizeOf(W(dir / "nodir\\f.bin")), -1);
    EXPECT_EQ(FileSizeOf(W("")), -1);
}

// Sizes past 2 GiB and 4 GiB must come out whole: a file of 4 GiB + 1000 bytes
// read as 1000 bytes would pass the size window of the damage test.
TEST(FileSizeOf, LargeFilesKeepTheirFullSize) {
    TempDir dir;
    const std::int64_t sizes[] = {3LL << 30, (4LL << 30) + 1000};
    for (std::int64_t size : sizes) {
        SCOPED_TRACE(size);
        const Text path = dir / "big.bin";
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        end.QuadPart = size;
        bool grown = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        CloseHandle(h);
        if (!grown) GTEST_SKIP() << "this file system cannot hold a sparse file of that size";

        EXPECT_EQ(FileSizeOf(W(path)), size);
        FileHandle open = OpenFileForUpdate(W(path));
        ASSERT_FALSE(open.IsNull());
        EXPECT_EQ(FileLength(open), size);
        open.Close();
        FileFinder finder;
        EXPECT_EQ(finder.FindFirst(W(path), FindFilter::Files()), L"big.bin");
        EXPECT_EQ(finder.LastSize(), size);
        finder.Close();
        ASSERT_TRUE(DeleteFileAt(W(path)));
    }
}

TEST(OpenFileForUpdate, ReadsAndWritesInPlaceWithoutTruncating) {
    TempDir dir;
    const Text path = dir / "doc.bin";
    const Text content("0123456789\0\xFF", 12);
    ASSERT_TRUE(Put(path, content));

    FileHandle h = OpenFileForUpdate(W(path));
    ASSERT_FALSE(h.IsNull());
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(h.Get(), &flags));
    EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
    EXPECT_EQ(FileLength(h), 12);

    // Others may read the file while it is open, but not write to it.
    auto openedBy = [&](DWORD access) {
        HANDLE other = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (other == INVALID_HANDLE_VALUE) return false;
        CloseHandle(other);
        return true;
    };
    EXPECT_TRUE(openedBy(GENERIC_READ));
    EXPECT_FALSE(openedBy(GENERIC_WRITE));

    EXPECT_EQ(ToText(ReadBytes(h, 4)), "0123");
    EXPECT_EQ(ToText(ReadBytes(h, 100)), content.substr(4));  // short read at the end
    EXPECT_TRUE(ReadBytes(h, 100).empty());                   // at the end of the file
    EXPECT_TRUE(ReadBytes(h, 0).empty());
    EXPECT_TRUE(ReadBytes(h, -1).empty());

    SeekToStart(h);
    EXPECT_TRUE(WriteBytes(h, TextToBytes("AB")));
    EXPECT_EQ(ToText(ReadBytes(h, 2)), "23");  // the position moved past what was written
    EXPECT_TRUE(WriteBytes(h, Bytes{}));
    EXPECT_TRUE(FlushFile(h));
    EXPECT_EQ(FileLength(h), 12);
    CloseFile(h);
    EXPECT_TRUE(h.IsNull());
    CloseFile(h);  // closing twice is harmless

    EXPECT_EQ(ReadFile(path), "AB" + content.substr(2));
    // Closed for real: nothing holds the file any longer.
    HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
}

TEST(OpenFileForUpdate, FailedOpensGiveTheNullHandleAndCreateNothing) {
    TempDir dir;
    ASSERT_TRUE(Put(dir / "ro.txt", "read only"));
    ASSERT_TRUE(SetAttrs(dir / "ro.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(Put(dir / "held.txt", "held"));
    HANDLE holder = CreateFileA((dir / "held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(MakeDir(dir / "folder"));

    const Text paths[] = {"",
                          dir / "missing.txt",
                          dir / "nodir\\missing.txt",
                          dir / "ro.txt",
                          dir / "held.txt",
                          dir / "folder"};
    // Wine keeps read-only in the Unix permissions, which root ignores.
    HANDLE probe = CreateFileA((dir / "ro.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool readOnlyWritable = probe != INVALID_HANDLE_VALUE;
    if (readOnlyWritable) CloseHandle(probe);
    for (const Text& path : paths) {
        SCOPED_TRACE(path);
        if (path == dir / "ro.txt" && readOnlyWritable && IsWine()) {
            std::printf("skipped: Wine run as root opens read-only files for writing\n");
            continue;
        }
        FileHandle h = OpenFileForUpdate(W(path));
        EXPECT_TRUE(h.IsNull());
        EXPECT_EQ(FileLength(h), -1);
        EXPECT_TRUE(ReadBytes(h, 10).empty());
        SeekToStart(h);
        EXPECT_FALSE(WriteBytes(h, TextToBytes("x")));
        EXPECT_FALSE(FlushFile(h));
        CloseFile(h);
    }
    CloseHandle(holder);

    // A file that vanished after it was listed is not brought back empty.
    EXPECT_FALSE(Exists(dir / "missing.txt"));
    EXPECT_EQ(ReadFile(dir / "ro.txt"), "read only");
    EXPECT_EQ(ReadFile(dir / "held.txt"), "held");
}

TEST(OpenFileForReading, AFileBeingWrittenIsReadButNotOpenedForUpdate) {
    TempDir dir;
    const Text path = dir / "busy.pdf";
    ASSERT_TRUE(Put(path, "content"));
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(OpenFileForUpdate(W(path)).IsNull());
    FileHandle reader = OpenFileForReading(W(path));
    ASSERT_FALSE(reader.IsNull());
    EXPECT_EQ(ToText(ReadBytes(reader, 7)), "content");
    EXPECT_FALSE(WriteBytes(reader, TextToBytes("x")));
    CloseHandle(writer);
    EXPECT_TRUE(OpenFileForReading(W(dir / "missing")).IsNull());
}

TEST(FileHandle, MovingHandsOverTheOneOpenHandle) {
    TempDir dir;
    ASSERT_TRUE(Put(dir / "f", "abc"));
    FileHandle a = OpenFileForUpdate(W(dir / "f"));
    ASSERT_FALSE(a.IsNull());
    HANDLE raw = a.Get();
    FileHandle b(std::move(a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(b.Get(), raw);
    FileHandle c = OpenFileForUpdate(W(dir / "f"));
    c = std::move(b);  // c's first handle is closed, b's taken over
    EXPECT_EQ(c.Get(), raw);
    EXPECT_EQ(ToText(ReadBytes(c, 3)), "abc");
    EXPECT_TRUE(FileHandle(INVALID_HANDLE_VALUE).IsNull());
}

TEST(RenameAndDelete, NeverReplaceAnExistingFile) {
    TempDir dir;
    ASSERT_TRUE(Put(dir / "old .pdf", "damaged"));
    ASSERT_TRUE(Put(dir / "old.pdf", "healthy"));
    EXPECT_FALSE(RenameFile(W(dir / "old .pdf"), W(dir / "old.pdf")));
    EXPECT_EQ(ReadFile(dir / "old .pdf"), "damaged");
    EXPECT_EQ(ReadFile(dir / "old.pdf"), "healthy");

    // A name whose last character has the trail byte 5C.
    const Text gbkName = dir / "誠.pdf";
    EXPECT_TRUE(RenameFile(W(dir / "old .pdf"), W(gbkName)));
    EXPECT_FALSE(Exists(dir / "old .pdf"));
    EXPECT_EQ(ReadFile(gbkName), "damaged");
    FileFinder finder;
    EXPECT_EQ(finder.FindFirst(W(gbkName), FindFilter::Files()), L"誠.pdf");

    EXPECT_FALSE(RenameFile(W(dir / "missing"), W(dir / "other")));
    EXPECT_FALSE(Exists(dir / "other"));

    EXPECT_TRUE(DeleteFileAt(W(gbkName)));
    EXPECT_FALSE(Exists(gbkName));
    EXPECT_FALSE(DeleteFileAt(W(gbkName)));
}

std::set<Text> ListAll(FileFinder& finder, const Text& pattern, FindFilter filter) {
    std::set<Text> names;
    for (WText n = finder.FindFirst(W(pattern), filter); !n.empty(); n = finder.FindNext(filter)) {
        EXPECT_TRUE(names.insert(Narrow(n)).second) << Narrow(n) << " listed twice";
    }
    return names;
}

TEST(FileFinder, FiltersEntriesByKindAndAttributes) {
    TempDir dir;
    ASSERT_TRUE(Put(dir / "a.txt", "a"));
    ASSERT_TRUE(Put(dir / "h.txt", "hh"));
    ASSERT_TRUE(Put(dir / "s.txt", "sss"));
    ASSERT_TRUE(Put(dir / "r.txt", "rrrr"));
    ASSERT_TRUE(SetAttrs(dir / "h.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetAttrs(dir / "s.txt", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetAttrs(dir / "r.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeDir(dir / "d"));
    ASSERT_TRUE(MakeDir(dir / "hd"));
    ASSERT_TRUE(MakeDir(dir / "sd"));
    ASSERT_TRUE(SetAttrs(dir / "hd", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetAttrs(dir / "sd", FILE_ATTRIBUTE_SYSTEM));
    const Text all = dir / "*";

    FileFinder finder;
    EXPECT_EQ(ListAll(finder, all, FindFilter::Files()),
              (std::set<Text>{"a.txt", "h.txt", "s.txt", "r.txt"}));
    EXPECT_EQ(ListAll(finder, all, FindFilter::Mask(kAttrDirectory)),
              (std::set<Text>{".", "..", "d", "hd", "sd"}));
    EXPECT_EQ(ListAll(finder, all, FindFilter::Mask(kAttrHidden)), (std::set<Text>{"h.txt", "hd"}));
    EXPECT_EQ(ListAll(finder, dir / "*.txt", FindFilter::Mask(kAttrSystem | kAttrReadOnly)),
              (std::set<Text>{"s.txt", "r.txt"}));

    // The size and attributes belong to the entry just returned.
    const Text sizes[] = {"a.txt", "h.txt", "s.txt", "r.txt"};
    for (WText n = finder.FindFirst(W(all), FindFilter::Files()); !n.empty();
         n = finder.FindNext(FindFilter::Files())) {
        std::int64_t expected = 0;
        for (int i = 0; i < 4; ++i) {
            if (W(sizes[i]) == n) expected = i + 1;
        }
        EXPECT_EQ(finder.LastSize(), expected) << Narrow(n);
        EXPECT_EQ(finder.LastAttributes() & FILE_ATTRIBUTE_DIRECTORY, 0u) << Narrow(n);
    }
    // Once the listing has ended the finder holds nothing.
    EXPECT_EQ(finder.FindNext(FindFilter::Files()), L"");
}

TEST(FileFinder, StartsOverAndEndsCleanly) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "empty"));
    ASSERT_TRUE(Put(dir / "one.doc", "1"));
    ASSERT_TRUE(Put(dir / "two.doc", "2"));

    FileFinder finder;
    EXPECT_EQ(finder.FindNext(FindFilter::Files()), L"");  // no search yet
    EXPECT_EQ(finder.FindFirst(W(dir / "missing\\*"), FindFilter::Files()), L"");
    EXPECT_EQ(finder.FindFirst(W(""), FindFilter::Files()), L"");
    // Only "." and ".." inside, and neither is a file.
    EXPECT_EQ(finder.FindFirst(W(dir / "empty\\*"), FindFilter::Files()), L"");
    EXPECT_EQ(finder.FindFirst(W(dir / "empty\\*"), FindFilter::Mask(kAttrHidden)), L"");

    // A second FindFirst drops the search in progress and starts again.
    WText first = finder.FindFirst(W(dir / "*.doc"), FindFilter::Files());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(finder.FindFirst(W(dir / "*.doc"), FindFilter::Files()), first);
    EXPECT_FALSE(finder.FindNext(FindFilter::Files()).empty());
    EXPECT_EQ(finder.FindNext(FindFilter::Files()), L"");
    EXPECT_EQ(finder.FindNext(FindFilter::Files()), L"");

    // An exact name yields the bare entry name, never a path.
    EXPECT_EQ(finder.FindFirst(W(dir / "one.doc"), FindFilter::Files()), L"one.doc");
    finder.Close();
    EXPECT_EQ(finder.FindNext(FindFilter::Files()), L"");
}

TEST(FindFilter, PassesByDirectoryBitOrSharedMaskBits) {
    struct Case {
        FindFilter filter;
        DWORD attributes;
        bool passes;
    };
    const Case cases[] = {
        {FindFilter::Files(), FILE_ATTRIBUTE_NORMAL, true},
        {FindFilter::Files(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
        {FindFilter::Files(), FILE_ATTRIBUTE_DIRECTORY, false},
        {FindFilter::Files(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, false},
        {FindFilter::Mask(kAttrDirectory), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, true},
        {FindFilter::Mask(kAttrDirectory), FILE_ATTRIBUTE_ARCHIVE, false},
        {FindFilter::Mask(kAttrHidden | kAttrSystem), FILE_ATTRIBUTE_SYSTEM, true},
        // Bits outside 0x37 never count, on either side.
        {FindFilter::Mask(0x80), FILE_ATTRIBUTE_NORMAL, false},
        {FindFilter::Mask(0x400 | kAttrDirectory), FILE_ATTRIBUTE_REPARSE_POINT, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.Passes(c.attributes), c.passes)
            << "filesOnly " << c.filter.filesOnly << " mask " << c.filter.mask << " attributes "
            << c.attributes;
    }
}

TEST(FileIdentity, AnIndexTheFileSystemCannotGiveEqualsNothing) {
    struct Case {
        DWORD high, low;
        bool known;
    };
    const Case cases[] = {
        {0, 0, false},                    // every entry alike (some network file systems)
        {0xFFFFFFFF, 0xFFFFFFFF, false},  // no index for this entry
        {0, 0x1234, true},
        {0xFFFFFFFF, 0xFFFFFFFE, true},
    };
    for (const Case& c : cases) {
        BY_HANDLE_FILE_INFORMATION info{};
        info.dwVolumeSerialNumber = 0x5EED;
        info.nFileIndexHigh = c.high;
        info.nFileIndexLow = c.low;
        const FileId id = IdOf(info);
        EXPECT_EQ(id.known, c.known) << std::hex << c.high << ":" << c.low;
        // Two entries with the same such index are two entries, as far as
        // anyone can tell: never the same one.
        EXPECT_EQ(id == IdOf(info), c.known) << std::hex << c.high << ":" << c.low;
    }
}

TEST(RunDirectory, IsTheProgramFolderWithoutTrailingBackslash) {
    const WText& run = RunDirectory();
    ASSERT_FALSE(run.empty());
    EXPECT_NE(run.back(), L'\\');
    EXPECT_NE(GetFileAttributesW((run + L"\\scan_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(&RunDirectory(), &run);  // computed once
}

TEST(IniText, RoundTripsAndMissingPiecesReadEmpty) {
    TempDir dir;
    const WText ini = W(dir / "a.ini");
    EXPECT_EQ(ReadIniText(ini, "a", "资助"), "");
    EXPECT_FALSE(Exists(dir / "a.ini"));

    ASSERT_TRUE(WriteIniText(ini, "a", "资助", "1"));
    EXPECT_EQ(ReadIniText(ini, "a", "资助"), "1");
    EXPECT_EQ(ReadIniText(ini, "a", "other"), "");
    EXPECT_EQ(ReadIniText(ini, "b", "资助"), "");
    EXPECT_EQ(ReadIniText(L"", "a", "资助"), "");
    EXPECT_EQ(ReadIniText(ini, "", "资助"), "");
    EXPECT_EQ(ReadIniText(ini, "a", ""), "");
    EXPECT_FALSE(WriteIniText(L"", "a", "资助", "1"));
    EXPECT_FALSE(WriteIniText(ini, "a", "", "1"));

    // A value longer than the buffer is cut to it, less the closing zero.
    ASSERT_TRUE(WriteIniText(ini, "a", "long", Text(12000, 'v')));
    EXPECT_EQ(ReadIniText(ini, "a", "long"), Text(10239, 'v'));
}

TEST(IniText, LivesInAFolderTheCodePageCannotNameInItsOwnBytes) {
    // A program unpacked into such a folder keeps its settings beside it,
    // not in a look-alike folder or nowhere.
    TempDir dir;
    const WText folder = W(dir.path()) + L"\\\U0001F600\u00C0";
    ASSERT_TRUE(MakeDir(folder));
    const WText ini = folder + L"\\a.ini";
    ASSERT_TRUE(WriteIniText(ini, "a", "资助", "1"));
    EXPECT_EQ(ReadIniText(ini, "a", "资助"), "1");
    EXPECT_EQ(ReadFile(ini), "[a]\r\n资助=1\r\n");  // the same bytes as ever
}

}  // namespace
}  // namespace fixer
