// Names and paths the code page cannot name: long paths, characters beyond
// GBK, look-alikes a best-fit conversion would pick, names ending in spaces
// and dots. The walk acts on the exact name it listed, whatever it is.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/paths.h"
#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

// The \\?\ form, so the test lays out what the ANSI calls could not.
WText Long(const std::string& path) {
    return LongAbsolutePath(W(path));
}

bool PutW(const WText& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(h);
    return ok;
}

std::string GetW(const WText& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string out(1 << 16, '\0');
    DWORD got = 0;
    ::ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(h);
    out.resize(got);
    return out;
}

bool There(const WText& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every kind of name the issue met, each a damaged PDF of its own content:
// the name it has, and the name it must end up with.
struct Named {
    WText folder;  // below the root, "" or ending in a backslash
    WText name;
    WText repaired;
};

const std::vector<Named>& Names() {
    static const std::vector<Named> names = {
        {L"", L"a\U0001F600.pdf", L"a\U0001F600.pdf"},     // emoji
        {L"", L"\uD55C\uAD6D .pdf", L"\uD55C\uAD6D.pdf"},  // Hangul, a trailing space
        {L"", L"\U00020000x .pdf", L"\U00020000x.pdf"},    // CJK Extension B
        {L"", L"e\u0301 .pdf", L"e\u0301.pdf"},            // a combining mark
        {L"", L"\u00C0 .pdf", L"\u00C0.pdf"},              // best fit would make it "A"
        {L"", L"\u8AA0\u3000 .pdf", L"\u8AA0.pdf"},        // GBK trail byte 0x5C, ideographic space
        {L"dots.\\", L"in .pdf", L"in.pdf"},               // a folder ending in a dot
        {L"space \\", L"x\u00A0 .pdf", L"x\u00A0.pdf"},    // ...in a space; a no-break space stays
    };
    return names;
}

TEST(ExactNames, EveryDamagedFileIsRestoredUnderItsExactNameAtAnyDepth) {
    TempDir dir;
    const WText root = Long(dir.path()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW((root + L"dots.").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"space ").c_str(), nullptr));
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < Names().size(); ++i) {
        contents.push_back(PdfContent(300 + i));
        ASSERT_TRUE(PutW(root + Names()[i].folder + Names()[i].name, Damage(contents.back()))) << i;
    }
    // What a best-fit conversion of "À .pdf" would name: healthy, and left so.
    ASSERT_TRUE(PutW(root + L"A .pdf", PdfContent(333)));

    // A disguised folder far past 260 characters, with a damaged file.
    WText deep = root;
    while (deep.size() < 320) {
        deep += L"folder-with-a-long-name-" + std::to_wstring(deep.size()) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_TRUE(PutW(deep + L"desktop.ini", "[.ShellClassInfo]\r\n"));
    ASSERT_TRUE(SetFileAttributesW(deep.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const std::string deepContent = PdfContent(444);
    ASSERT_TRUE(PutW(deep + L"report .pdf", Damage(deepContent)));

    RecordingHost host(dir.path());
    host.repair = true;
    ScanGate gate;
    ScanResult result = ScanMain(host, gate);
    EXPECT_EQ(result.outcome, ScanOutcome::kDone);
    EXPECT_TRUE(result.damageFound);

    for (std::size_t i = 0; i < Names().size(); ++i) {
        const Named& n = Names()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(GetW(root + n.folder + n.repaired), contents[i]);
        if (n.repaired != n.name) {
            EXPECT_FALSE(There(root + n.folder + n.name));
        }
    }
    EXPECT_EQ(GetW(root + L"A .pdf"), PdfContent(333));
    EXPECT_FALSE(There(root + L"A.pdf"));
    EXPECT_EQ(GetW(deep + L"report.pdf"), deepContent);
    EXPECT_FALSE(There(deep + L"desktop.ini"));
    EXPECT_EQ(GetFileAttributesW(deep.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);

    // Rows show the names as the code page can: GBK names byte for byte,
    // others with '?', and never a row for a file that was not there.
    const auto repaired = host.PathsWith(kStatusRepaired);
    EXPECT_EQ(repaired.size(), Names().size() + 1);
    auto has = [&](const std::string& path) {
        return std::find(repaired.begin(), repaired.end(), path) != repaired.end();
    };
    EXPECT_TRUE(has(dir / "誠　 .pdf"));
    EXPECT_TRUE(has(dir / Narrow(L"\u00C0 .pdf")));
    EXPECT_TRUE(has(dir / Narrow(L"space \\x\u00A0 .pdf")));
    EXPECT_TRUE(has(Narrow(PlainPath(deep)) + "report .pdf"));
    const auto renamed = host.PathsWith(kStatusNameRepaired);
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), "誠.pdf"), renamed.end());
    EXPECT_TRUE(host.PathsWith(kStatusReadFailed).empty());
    EXPECT_TRUE(host.PathsWith(kStatusRepairFailed).empty());
    const auto folders = host.PathsWith(kStatusFolderRepaired);
    EXPECT_NE(std::find(folders.begin(), folders.end(), Narrow(PlainPath(deep))), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), dir / "dots.\\"), folders.end());
    EXPECT_EQ(host.PathsWith(kStatusIniDeleted),
              (std::vector<std::string>{Narrow(PlainPath(deep)) + "desktop.ini"}));
}

TEST(ExactNames, AStartFolderEndingInASpaceOrADotOrGivenAsLongFormIsWalked) {
    TempDir dir;
    const std::string spaced = dir / "start ";
    ASSERT_TRUE(CreateDirectoryW(Long(spaced).c_str(), nullptr));
    ASSERT_TRUE(PutW(Long(spaced + "\\a .pdf"), DamagedPdf()));
    // Without the space: another folder, which must not be the one walked.
    ASSERT_TRUE(MakeDir(dir / "start"));
    ASSERT_TRUE(WriteFile(dir / "start\\b.pdf", DamagedPdf()));

    RecordingHost host(spaced);
    ScanGate gate;
    ScanMain(host, gate);
    EXPECT_EQ(host.Rows(), (std::vector<Row>{{kStatusFolderRepaired, spaced + "\\"},
                                             {kStatusDamaged, spaced + "\\a .pdf"},
                                             {kStatusNameRepaired, "a.pdf"}}));
    EXPECT_EQ(host.Statuses()[1], spaced);
    EXPECT_TRUE(There(Long(spaced + "\\a.pdf")));

    // The \\?\ form given by hand is shown as given.
    const std::string longForm = "\\\\?\\" + dir.path();
    RecordingHost again(longForm);
    ScanMain(again, gate);
    const auto damaged = again.PathsWith(kStatusDamaged);
    const std::vector<std::string> both = {longForm + "\\start\\b.pdf",
                                           longForm + "\\start \\a.pdf"};
    EXPECT_TRUE(damaged == both || damaged == std::vector<std::string>(both.rbegin(), both.rend()))
        << testing::PrintToString(damaged);

    // Ending in a dot, with or without its separator, beside "start": the
    // dotted one is walked, and only it.
    const std::string dotted = dir / "start.";
    ASSERT_TRUE(CreateDirectoryW(Long(dotted).c_str(), nullptr));
    ASSERT_TRUE(PutW(Long(dotted + "\\c.pdf"), DamagedPdf()));
    for (const std::string& given : {dotted, dotted + "\\"}) {
        SCOPED_TRACE(given);
        RecordingHost dots(given);
        ScanMain(dots, gate);
        EXPECT_EQ(dots.PathsWith(kStatusDamaged), (std::vector<std::string>{dotted + "\\c.pdf"}));
    }
}

// A path can reach some 16 000 folders deep. Were each folder a call, such a
// tree would overflow the scan's stack and end the program: a thousand
// levels of one-letter names already take the best part of a thread's stack.
// So the stack the scan uses at the bottom of a deep tree must be no more
// than at its top.
TEST(ExactNames, TheStackAScanUsesDoesNotGrowWithTheDepthOfTheTree) {
    constexpr int kDepth = 200;
    constexpr std::uintptr_t kMargin = 16 * 1024;
    for (const char* mask : {"*.*", "*.pdf"}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        WText deep = Long(dir.path()) + L"\\";
        for (int i = 0; i < kDepth; ++i) {
            deep += L"d\\";
            ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << i;
        }
        const std::string content = PdfContent(555);
        ASSERT_TRUE(PutW(deep + L"bottom .pdf", Damage(content)));

        RecordingHost host(dir.path());
        host.mask = mask;
        host.repair = true;
        std::uintptr_t top = 0, bottom = 0;
        host.onRow = [&](const std::string& status, const std::string&) {
            const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            if (top == 0) top = here;
            if (status == kStatusRepaired) bottom = here;
        };
        ScanGate gate;
        ScanMain(host, gate);

        EXPECT_EQ(host.PathsWith(kStatusFolderRepaired).size(), kDepth + 1u);
        EXPECT_EQ(host.PathsWith(kStatusRepaired).size(), 1u);
        EXPECT_EQ(host.PathsWith(kStatusNameRepaired), std::vector<std::string>{"bottom.pdf"});
        EXPECT_EQ(GetW(deep + L"bottom.pdf"), content);
        ASSERT_FALSE(host.Statuses().empty());
        EXPECT_EQ(host.Statuses().back(), kStatusScanDone);
        ASSERT_NE(bottom, 0u);
        // The stack grows down.
        EXPECT_LT(top - std::min(top, bottom), kMargin) << "bytes below the top's row";
    }
}

}  // namespace
}  // namespace fixer::test
