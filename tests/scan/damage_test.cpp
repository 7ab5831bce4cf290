// The damage test and the head repair, on real files.
#include <gtest/gtest.h>
#include <windows.h>

#include "scan/options.h"
#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Signatures, EachKnownHeadIsHealthyAndItsInverseDamaged) {
    const std::vector<std::string> signatures = {
        "Rar!", "PK", "7z", "RIFF", "%PDF", "\xFF\xD8\xFF\xE0", "\xD0\xCF", "FWS", "ID3", "[", "FLV",
        "CNW", "\x89PNG", std::string("\x30\x26\xB2\x75", 4), ".RMF", "GIF8",
        std::string("BM\x36\x10\0\0\0\0\0\0", 10),
        "\x1A\x45\xDF\xA3", "\xFF\xD8\xFF\xE1", "\xFF\xD8\xFF\xDB"};
    for (const std::string& s : signatures) {
        SCOPED_TRACE(testing::PrintToString(s));
        Bytes head = B(FileContent(s, 100));
        EXPECT_FALSE(IsUnrecognisedHeader(head));
        EXPECT_FALSE(IsDamagedHeader(head));
        EXPECT_TRUE(IsDamagedHeader(InvertBytes(head)));
        EXPECT_EQ(InvertBytes(InvertBytes(head)), head);
    }
}

TEST(Signatures, HeadsMatchingNeitherWayAreNotDamaged) {
    // Unrecognised both ways: a file of an unknown type is never touched.
    for (const std::string& s : {std::string("Minutes of the meeting"), std::string("MZ\x90"),
                                 std::string("Ra"), std::string()}) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_TRUE(IsUnrecognisedHeader(B(s)));
        EXPECT_FALSE(IsDamagedHeader(B(s)));
    }
    // Texts whose inverse merely starts with "BM" (讲 is BD B2 in GBK) are no
    // inverted bitmaps: a bitmap's reserved bytes 6 to 9 are 0.
    for (const std::string& s : {std::string("讲座通知：本周五下午三点"), std::string("BM\x10\x20xyzw")}) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_FALSE(IsDamagedHeader(B(FileContent(s, 100))));
    }
    // A signature cut short is no match.
    EXPECT_TRUE(IsUnrecognisedHeader(B("\xFF\xD8")));
    EXPECT_TRUE(IsUnrecognisedHeader(B("B")));
}

bool OpensForWriting(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Whether a lock another handle holds on the first 100 bytes stops a read
// (or a write) of them through a handle of our own.
bool LockKeepsOut(const std::string& path, DWORD access) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[100] = {};
    DWORD n = 0;
    bool done = access == GENERIC_READ ? ::ReadFile(h, buffer, 100, &n, nullptr) && n == 100
                                       : ::ReadFile(h, buffer, 100, &n, nullptr) && n == 100 &&
                                             SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
                                             ::WriteFile(h, buffer, 100, &n, nullptr) && n == 100;
    CloseHandle(h);
    return !done;
}

class DamageTest : public testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& content) {
        std::string path = dir / name;
        EXPECT_TRUE(WriteFile(path, content));
        return path;
    }
    std::vector<Row> Check(const std::string& path) {
        Scan scan(host, gate);
        scan.CheckAndRepairFile(W(path));
        return host.Rows();
    }

    TempDir dir;
    RecordingHost host{dir.path()};
    ScanGate gate;
};

TEST_F(DamageTest, RepairRestoresTheHeadAndNothingElse) {
    for (bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        RecordingHost h(dir.path());
        h.repair = repair;
        std::string original = PdfContent(5000);
        std::string path = Put(repair ? "on.pdf" : "off.pdf", Damage(original));
        Scan scan(h, gate);
        scan.CheckAndRepairFile(W(path));
        EXPECT_EQ(h.Rows(), (std::vector<Row>{{repair ? kStatusRepaired : kStatusDamaged, path}}));
        EXPECT_EQ(ReadFile(path), repair ? original : Damage(original));
    }
}

TEST_F(DamageTest, HealthyFilesOfEveryTypeStayByteForByte) {
    host.repair = true;
    host.filterOn = false;
    for (const SampleType& t : SampleTypes()) {
        SCOPED_TRACE(t.name);
        std::string content = FileContent(t.head, 1000);
        std::string path = Put("healthy ." + t.extension, content);
        EXPECT_TRUE(Check(path).empty());
        EXPECT_EQ(ReadFile(path), content);
    }
}

TEST_F(DamageTest, ExtensionsDecideWhatIsTested) {
    struct Case {
        const char* extension;
        bool filterOn;
        bool tested;
    } cases[] = {
        {"exe", false, false}, {"EXE", false, false}, {"scr", false, false}, {"x", false, false},
        {"ex", false, false},  {"", false, false},    {"docx", false, true}, {"txt", false, true},
        {"pdf", true, true},   {"PDF", true, true},   {"doc", true, true},   {"df", true, true},
        {"docx", true, false}, {"txt", true, false},  {"exe", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.filterOn ? " with the list" : " without it"));
        RecordingHost h(dir.path());
        h.filterOn = c.filterOn;
        std::string name = "f" + std::to_string(n++) + (*c.extension ? "." : "") + c.extension;
        std::string path = Put(name, DamagedPdf());
        Scan scan(h, gate);
        scan.CheckAndRepairFile(W(path));
        EXPECT_EQ(h.Rows().size(), c.tested ? 1u : 0u);
    }
}

TEST_F(DamageTest, ShortFilesAreLeftAlone) {
    host.repair = true;
    std::string content = DamagedPdf(99);
    std::string path = Put("short .pdf", content);
    EXPECT_TRUE(Check(path).empty());
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DamageTest, FilesThatCannotBeOpenedOrWrittenAreReportedNeverChanged) {
    host.repair = true;
    // Held by another program without sharing: not even its head is read.
    std::string locked = Put("locked.pdf", DamagedPdf());
    HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Check(locked), (std::vector<Row>{{kStatusReadFailed, locked}}));
    CloseHandle(h);
    EXPECT_EQ(ReadFile(locked), DamagedPdf());

    // Open for writing in another program: judged, reported, left as it is,
    // in either mode.
    for (bool repair : {true, false}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        std::string busy = Put(repair ? "busy-on.pdf" : "busy-off.pdf", DamagedPdf());
        HANDLE writer = CreateFileA(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        RecordingHost other(dir.path());
        other.repair = repair;
        Scan scan(other, gate);
        scan.CheckAndRepairFile(W(busy));
        EXPECT_EQ(other.Rows(),
                  (std::vector<Row>{{repair ? kStatusRepairFailed : kStatusDamaged, busy}}));
        CloseHandle(writer);
        EXPECT_EQ(ReadFile(busy), DamagedPdf());
    }

    // Read-only: reported as not repaired; its name is still given back, as
    // in a scan that only reports.
    std::string readOnly = Put("ro .pdf", DamagedPdf());
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    if (!OpensForWriting(readOnly)) {
        RecordingHost other(dir.path());
        other.repair = true;
        Scan scan(other, gate);
        scan.CheckAndRepairFile(W(readOnly));
        EXPECT_EQ(other.Rows(), (std::vector<Row>{{kStatusRepairFailed, readOnly},
                                                  {kStatusNameRepaired, "ro.pdf"}}));
        EXPECT_EQ(ReadFile(dir / "ro.pdf"), DamagedPdf());
    }

    // Listed, then removed before it was opened: nothing is created and
    // nothing is said.
    RecordingHost quiet(dir.path());
    Scan scan(quiet, gate);
    scan.ConsiderFile(W(dir.path() + "\\"), L"gone.pdf", 400);
    EXPECT_FALSE(Exists(dir / "gone.pdf"));
    EXPECT_TRUE(quiet.Rows().empty());
    if (OpensForWriting(readOnly)) GTEST_SKIP() << "read-only files open for writing here (Wine run as root)";
}

TEST_F(DamageTest, AHeadThatCannotBeReadIsNotJudged) {
    host.repair = true;
    std::string content = DamagedPdf();
    std::string path = Put("held .pdf", content);
    // Another program locks the head: reading it fails.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(other, 0, 0, 100, 0));
    if (!LockKeepsOut(path, GENERIC_READ)) {
        UnlockFile(other, 0, 0, 100, 0);
        CloseHandle(other);
        GTEST_SKIP() << "byte-range locks do not stop other handles here (Wine)";
    }
    EXPECT_EQ(Check(path), (std::vector<Row>{{kStatusReadFailed, path}}));
    UnlockFile(other, 0, 0, 100, 0);
    CloseHandle(other);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DamageTest, AWriteThatFailsIsReportedAsFailed) {
    host.repair = true;
    std::string content = DamagedPdf();
    std::string path = Put("shared .pdf", content);
    // A shared lock lets others read the head but not write it.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &at));
    if (!LockKeepsOut(path, GENERIC_WRITE)) {
        UnlockFileEx(other, 0, 100, 0, &at);
        CloseHandle(other);
        GTEST_SKIP() << "byte-range locks do not stop other handles here (Wine)";
    }
    std::vector<Row> rows = Check(path);
    UnlockFileEx(other, 0, 100, 0, &at);
    CloseHandle(other);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], Row(kStatusRepairFailed, path));
    EXPECT_EQ(ReadFile(dir / "shared.pdf"), content);
}

}  // namespace
}  // namespace fixer::test
