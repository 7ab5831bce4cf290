// The scan job and the walk: order, mask, size bounds, stop, pause, links.
#include <windows.h>
#include <gtest/gtest.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scan/files.h"
#include "scan/scan.h"
#include "tests/support/damaged_tree.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {
namespace {

using Rows = std::vector<Row>;

// Lays out folders (entries ending in a backslash) and damaged PDFs below root.
void Lay(const std::string& root, std::initializer_list<const char*> entries) {
    for (std::string e : entries) {
        std::string path = root + "\\" + e;
        if (e.back() == '\\') {
            path.pop_back();
            ASSERT_TRUE(MakeDir(path)) << path;
        } else {
            ASSERT_TRUE(WriteFile(path, DamagedPdf())) << path;
        }
    }
}

bool IsHidden(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

bool Hide(const std::string& path) {
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN) && IsHidden(path);
}

Row Folder(const std::string& path) {
    return {kStatusFolderRepaired, path + "\\"};
}
Row Damaged(const std::string& path) {
    return {kStatusDamaged, path};
}

TEST(Walk, FoldersFirstThenTheirFilesThenSubfoldersDepthFirst) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r,
        {"a.pdf", "one\\", "one\\b.pdf", "one\\deep\\", "one\\deep\\c.pdf", "two\\", "two\\d.pdf"});
    RecordingHost host(r);
    ScanGate gate;
    ScanMain(host, gate);

    Rows head = {Folder(r), Damaged(r + "\\a.pdf")};
    Rows one = {Folder(r + "\\one"), Damaged(r + "\\one\\b.pdf"), Folder(r + "\\one\\deep"),
                Damaged(r + "\\one\\deep\\c.pdf")};
    Rows two = {Folder(r + "\\two"), Damaged(r + "\\two\\d.pdf")};
    Rows oneFirst = head, twoFirst = head;
    oneFirst.insert(oneFirst.end(), one.begin(), one.end());
    oneFirst.insert(oneFirst.end(), two.begin(), two.end());
    twoFirst.insert(twoFirst.end(), two.begin(), two.end());
    twoFirst.insert(twoFirst.end(), one.begin(), one.end());
    Rows rows = host.Rows();
    EXPECT_TRUE(rows == oneFirst || rows == twoFirst) << testing::PrintToString(rows);

    // The status names each folder as given, then each file once dealt with.
    std::vector<std::string> statuses = host.Statuses();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], kStatusScanning);
    EXPECT_EQ(statuses[1], r);
    EXPECT_EQ(statuses[2], r + "\\a.pdf");
    EXPECT_EQ(statuses.back(), kStatusScanDone);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), r + "\\one\\deep"), 1);
    EXPECT_EQ(host.Finished(), 1);
}

// Names of the entries a listing of pattern yields, in its order, that are
// (or are not) folders.
std::vector<std::string> Listed(const std::string& pattern, bool folders) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder == folders && fd.cFileName[0] != '.') names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

TEST(Walk, FilesThenSubfoldersInTheOrderTheFileSystemListsThem) {
    TempDir dir;
    const std::string& r = dir.path();
    // Files and folders interleaved by name, more than a handful of each.
    Lay(r, {"k\\", "k\\1.pdf", "b.pdf", "c\\", "c\\2.pdf", "q.pdf", "a\\", "a\\3.pdf", "z.pdf",
            "m\\", "m\\4.pdf", "d.pdf", "x\\", "x\\5.pdf", "e\\", "e\\6.pdf", "g.pdf"});
    for (const char* mask : {"*.*", "*.pdf"}) {
        SCOPED_TRACE(mask);
        Rows expected = {Folder(r)};
        for (const std::string& f : Listed(r + "\\" + mask, false))
            expected.push_back(Damaged(r + "\\" + f));
        for (const std::string& d : Listed(r + "\\*.*", true)) {
            expected.push_back(Folder(r + "\\" + d));
            for (const std::string& f : Listed(r + "\\" + d + "\\*.*", false))
                expected.push_back(Damaged(r + "\\" + d + "\\" + f));
        }
        ASSERT_EQ(expected.size(), 1u + 5u + 2u * 6u);
        RecordingHost host(r);
        host.mask = mask;
        ScanGate gate;
        ScanMain(host, gate);
        EXPECT_EQ(host.Rows(), expected);
    }
}

TEST(Walk, ClearingScanRunningAmongTheFilesStillResetsEverySubfolder) {
    for (const char* mask : {"*.*", "*.pdf"}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const std::string& r = dir.path();
        // Subfolders listed before, between and after the files.
        Lay(r, {"a\\", "a\\in\\", "a\\f.pdf", "b.pdf", "m\\", "m\\in\\", "m\\f.pdf", "n.pdf",
                "y.pdf", "z\\", "z\\in\\", "z\\f.pdf"});
        bool hidden = true;
        for (const char* d : {"a", "m", "z"})
            hidden = Hide(r + "\\" + d) && Hide(r + "\\" + d + "\\in") && hidden;
        RecordingHost host(r);
        ScanGate gate;
        host.onRow = [&](const std::string& status, const std::string&) {
            if (status == kStatusDamaged) gate.SetRunning(0);
        };
        ScanMain(host, gate);

        Rows rows = host.Rows();
        ASSERT_EQ(rows.size(), 2u) << testing::PrintToString(rows);
        EXPECT_EQ(rows[0], Folder(r));
        EXPECT_EQ(rows[1].first, kStatusDamaged);
        EXPECT_EQ(host.Statuses().back(), kStatusScanDone);
        for (const char* d : {"a", "m", "z"}) {
            std::string sub = r + "\\" + d;
            EXPECT_EQ(ReadFile(sub + "\\f.pdf"), DamagedPdf());
            std::vector<std::string> statuses = host.Statuses();
            EXPECT_EQ(std::count(statuses.begin(), statuses.end(), sub), 0) << sub;
            if (!hidden) continue;
            EXPECT_FALSE(IsHidden(sub)) << sub;
            EXPECT_TRUE(IsHidden(sub + "\\in")) << sub;
        }
        if (!hidden) GTEST_SKIP() << "hidden attributes do not stick on this file system";
    }
}

TEST(Walk, TheMaskPicksFilesOnlyAndDotFoldersAreSkipped) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"x.doc", ".git\\", ".git\\e.pdf", "sub\\", "sub\\y.pdf", "sub\\z.doc"});
    RecordingHost host(r);
    host.mask = "*.pdf";
    ScanGate gate;
    ScanMain(host, gate);
    EXPECT_EQ(host.Rows(), (Rows{Folder(r), Folder(r + "\\sub"), Damaged(r + "\\sub\\y.pdf")}));
    EXPECT_EQ(ReadFile(r + "\\.git\\e.pdf"), DamagedPdf());
}

TEST(Walk, FolderNamesEndingInATrailByte5CAreWalkedInside) {
    TempDir dir;
    const std::string& r = dir.path();
    std::string folder = r + "\\\x81\x5C";  // one two-byte character
    Lay(r, {"\x81\x5C\\", "\x81\x5C\\f.pdf"});
    RecordingHost host(r);
    ScanGate gate;
    ScanMain(host, gate);
    EXPECT_EQ(host.Rows(), (Rows{Folder(r), Folder(folder), Damaged(folder + "\\f.pdf")}));
}

TEST(Walk, OnlyFilesOf10To5481600BytesAreTested) {
    TempDir dir;
    std::string path = dir / "f.pdf";
    ASSERT_TRUE(WriteFile(path, DamagedPdf()));
    const struct {
        std::int64_t size;
        bool tested;
    } cases[] = {{-1, false},          {9, false},       {10, true},
                 {5481600, true},      {5481601, false}, {0x100000000LL + 1000, false},
                 {0x80000000LL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        RecordingHost host(dir.path());
        ScanGate gate;
        Scan scan(host, gate);
        scan.ConsiderFile(W(dir.path() + "\\"), L"f.pdf", c.size);
        EXPECT_EQ(host.Rows().size(), c.tested ? 1u : 0u);
    }
}

TEST(Walk, SizesComeFromTheListingInFull64Bits) {
    TempDir dir;
    const std::string& r = dir.path();
    // 5481600 bytes exactly is tested; 4 GiB + 1000 would read 1000 in 32 bits.
    ASSERT_TRUE(WriteFile(r + "\\max.pdf", DamagedPdf(5481600)));
    std::string huge = r + "\\huge.pdf";
    ASSERT_TRUE(WriteFile(huge, DamagedPdf()));
    HANDLE h = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 0x100000000LL + 1000;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);

    RecordingHost host(r);
    ScanGate gate;
    ScanMain(host, gate);
    EXPECT_EQ(host.Rows(), (Rows{Folder(r), Damaged(r + "\\max.pdf")}));
}

TEST(Walk, NoMaskEndsAtOnceSayingSo) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.pdf", DamagedPdf()));
    RecordingHost host(dir.path());
    host.mask = "";
    host.repair = true;
    ScanGate gate;
    EXPECT_EQ(ScanMain(host, gate).outcome, ScanOutcome::kNoMask);
    EXPECT_EQ(host.Statuses(), (std::vector<std::string>{kStatusScanning, kStatusNoMask}));
    EXPECT_TRUE(host.Rows().empty());
    EXPECT_EQ(host.Finished(), 1) << "the boxes are set back, so the window is not left scanning";
    EXPECT_EQ(ReadFile(dir / "a.pdf"), DamagedPdf());
}

TEST(Walk, AStartFolderThatDoesNotExistEndsAtOnceSayingSo) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "file.pdf", DamagedPdf()));
    for (const std::string& start : {dir / "missing", dir / "file.pdf", std::string()}) {
        SCOPED_TRACE(start);
        RecordingHost host(start);
        host.repair = true;
        ScanGate gate;
        ScanResult result = ScanMain(host, gate);
        EXPECT_EQ(result.outcome, ScanOutcome::kNoFolder);
        EXPECT_EQ(host.Statuses(), (std::vector<std::string>{kStatusScanning, kStatusNoFolder}));
        EXPECT_TRUE(host.Rows().empty());
        EXPECT_EQ(host.Finished(), 1);
    }
    EXPECT_FALSE(Exists(dir / "missing"));
    EXPECT_EQ(ReadFile(dir / "file.pdf"), DamagedPdf());
}

TEST(Walk, AStartFolderInQuotesIsTheFolderInside) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"in\\", "in\\a.pdf"});
    RecordingHost host("\"" + r + "\\in\"");
    ScanGate gate;
    EXPECT_EQ(ScanMain(host, gate).outcome, ScanOutcome::kDone);
    EXPECT_EQ(host.Rows(), (Rows{Folder(r + "\\in"), Damaged(r + "\\in\\a.pdf")}));
}

TEST(Walk, AFolderThatCannotBeListedIsPassedOver) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"closed\\", "closed\\in.pdf", "open\\", "open\\out.pdf"});
    // Deny everyone the listing of the folder.
    std::string closed = r + "\\closed";
    SECURITY_DESCRIPTOR sd;
    ACL* acl = reinterpret_cast<ACL*>(new char[256]);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    InitializeAcl(acl, 256, ACL_REVISION);
    AddAccessDeniedAce(acl, ACL_REVISION, FILE_LIST_DIRECTORY | FILE_READ_DATA, everyone);
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    bool denied = SetFileSecurityA(closed.c_str(), DACL_SECURITY_INFORMATION, &sd);
    WIN32_FIND_DATAA fd;
    HANDLE probe = FindFirstFileA((closed + "\\*.pdf").c_str(), &fd);
    bool listable = probe != INVALID_HANDLE_VALUE;
    if (listable) FindClose(probe);

    RecordingHost host(r);
    ScanGate gate;
    ScanMain(host, gate);

    // Give the folder back so it can be removed: no access list at all.
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    SetFileSecurityA(closed.c_str(), DACL_SECURITY_INFORMATION, &sd);
    FreeSid(everyone);
    delete[] reinterpret_cast<char*>(acl);

    EXPECT_EQ(host.Statuses().back(), kStatusScanDone);
    auto damaged = host.PathsWith(kStatusDamaged);
    EXPECT_EQ(std::count(damaged.begin(), damaged.end(), r + "\\open\\out.pdf"), 1);
    if (!denied || listable)
        GTEST_SKIP() << "the folder stays listable (Wine applies no access lists)";
    EXPECT_EQ(damaged.size(), 1u);
    EXPECT_EQ(ReadFile(closed + "\\in.pdf"), DamagedPdf());
}

TEST(Walk, ClearingScanRunningWindsTheWalkDown) {
    TempDir dir;
    const std::string& r = dir.path();
    // One chain of folders, so the point of the stop is known: a\b\c.
    Lay(r, {"a\\", "a\\f.pdf", "a\\b\\", "a\\b\\g.pdf", "a\\b\\c\\", "a\\b\\c\\h.pdf",
            "a\\b\\c\\d\\", "a\\b\\c\\d\\e\\"});
    std::string b = r + "\\a\\b";
    bool hidden = Hide(b + "\\c") && Hide(b + "\\c\\d") && Hide(b + "\\c\\d\\e");
    RecordingHost host(r);
    ScanGate gate;
    host.onRow = [&](const std::string& status, const std::string& path) {
        if (status == kStatusFolderRepaired && path == b + "\\") gate.SetRunning(0);
    };
    ScanMain(host, gate);

    EXPECT_EQ(host.Rows(),
              (Rows{Folder(r), Folder(r + "\\a"), Damaged(r + "\\a\\f.pdf"), Folder(b)}));
    EXPECT_EQ(ReadFile(b + "\\g.pdf"), DamagedPdf());
    std::vector<std::string> statuses = host.Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), b + "\\c"), 0);
    EXPECT_EQ(statuses.back(), kStatusScanDone);
    EXPECT_EQ(host.Finished(), 1);
    if (!hidden) GTEST_SKIP() << "hidden attributes do not stick on this file system";
    // The folder listing of b still ran: c was reset, but never entered.
    EXPECT_FALSE(IsHidden(b + "\\c"));
    EXPECT_TRUE(IsHidden(b + "\\c\\d"));
}

TEST(Walk, AfterAStopNothingMoreIsWritten) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"one.pdf", "two.pdf", "sub\\", "sub\\three.pdf"});
    bool hidden = Hide(r + "\\sub");

    // Stopped at the start folder's own row: nothing after it at all.
    {
        RecordingHost host(r);
        ScanGate gate;
        host.repair = true;
        host.onRow = [&](const std::string&, const std::string&) { gate.Stop(); };
        ScanMain(host, gate);
        EXPECT_EQ(host.Rows(), (Rows{Folder(r)}));
        EXPECT_EQ(host.Statuses(), (std::vector<std::string>{kStatusScanning, r}));
        EXPECT_EQ(host.Finished(), 0);
        EXPECT_EQ(ReadFile(r + "\\one.pdf"), DamagedPdf());
        EXPECT_EQ(ReadFile(r + "\\two.pdf"), DamagedPdf());
        if (hidden) {
            EXPECT_TRUE(IsHidden(r + "\\sub"));
        }
    }
    // Stopped at the first file repaired: the other files stay as they are.
    {
        RecordingHost host(r);
        ScanGate gate;
        host.repair = true;
        host.onRow = [&](const std::string& status, const std::string&) {
            if (status == kStatusRepaired) gate.Stop();
        };
        ScanMain(host, gate);
        Rows rows = host.Rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].first, kStatusRepaired);
        std::string other = rows[1].second == r + "\\one.pdf" ? r + "\\two.pdf" : r + "\\one.pdf";
        EXPECT_EQ(ReadFile(other), DamagedPdf());
        EXPECT_EQ(ReadFile(r + "\\sub\\three.pdf"), DamagedPdf());
        EXPECT_EQ(host.Statuses(), (std::vector<std::string>{kStatusScanning, r}));
        EXPECT_EQ(host.Finished(), 0);
    }
}

TEST(Walk, APausedGateHoldsTheWalkUntilResumed) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"a.pdf", "sub\\", "sub\\b.pdf"});
    RecordingHost host(r);
    ScanGate gate;
    gate.Pause();
    std::thread worker([&] { ScanMain(host, gate); });
    // (<chrono> does not build with the GBK execution character set.)
    ULONGLONG deadline = GetTickCount64() + 10000;
    while (host.Statuses().empty() && GetTickCount64() < deadline) Sleep(10);
    Sleep(300);
    EXPECT_EQ(host.Statuses(), (std::vector<std::string>{kStatusScanning}));
    EXPECT_TRUE(host.Rows().empty());
    gate.Resume();
    worker.join();
    EXPECT_EQ(host.Rows().size(), 4u);
    EXPECT_EQ(host.Finished(), 1);
}

TEST(Walk, ALinkBackIntoTheTreeIsWalkedOnce) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"a.pdf", "sub\\", "sub\\b.pdf"});
    std::string link = r + "\\sub\\back";
    if (!MakeFolderLink(link, r)) GTEST_SKIP() << "no folder links can be made here";
    struct Unlink {
        std::string path;
        ~Unlink() { RemoveDirectoryA(path.c_str()); }
    } unlink{link};

    RecordingHost host(r);
    ScanGate gate;
    ScanMain(host, gate);
    EXPECT_EQ(host.Rows(), (Rows{Folder(r), Damaged(r + "\\a.pdf"), Folder(r + "\\sub"),
                                 Damaged(r + "\\sub\\b.pdf")}));
    EXPECT_EQ(host.Finished(), 1);
}

TEST(Walk, TwoLinksToOneFolderOutsideTheTreeWalkItOnce) {
    TempDir dir;
    const std::string& r = dir.path();
    Lay(r, {"tree\\", "outside\\", "outside\\o.pdf"});
    std::string tree = r + "\\tree";
    std::string first = tree + "\\first", second = tree + "\\second";
    if (!MakeFolderLink(first, r + "\\outside") || !MakeFolderLink(second, r + "\\outside")) {
        RemoveDirectoryA(first.c_str());
        GTEST_SKIP() << "no folder links can be made here";
    }
    struct Unlink {
        std::vector<std::string> paths;
        ~Unlink() {
            for (const std::string& p : paths) RemoveDirectoryA(p.c_str());
        }
    } unlink{{first, second}};

    RecordingHost host(tree);
    ScanGate gate;
    ScanMain(host, gate);
    auto damaged = host.PathsWith(kStatusDamaged);
    ASSERT_EQ(damaged.size(), 1u) << testing::PrintToString(host.Rows());
    EXPECT_TRUE(damaged[0] == first + "\\o.pdf" || damaged[0] == second + "\\o.pdf");
    EXPECT_EQ(host.Finished(), 1);
}

// A listing that breaks off partway (a share gone away, an unreadable
// directory cluster) leaves the rest of its folder unseen: the folder gets
// one row that says so, and its desktop.ini, wherever the listing would have
// come to it, is still found by its name.
TEST(Walk, AListingBrokenOffSaysSoAndTheSettingsFileIsStillFound) {
    for (const char* mask : {"*.*", "*.pdf"}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const std::string folder = dir / "many";
        ASSERT_TRUE(MakeDir(folder));
        // More entries than the first part of a listing holds; too short to
        // be tested, so that only the folder's own rows come.
        for (int i = 0; i < 1300; ++i)
            ASSERT_TRUE(WriteFile(folder + "\\" + std::string(70, 'x') + std::to_string(i) + ".pdf",
                                  "short"));
        ASSERT_TRUE(WriteFile(folder + "\\desktop.ini", "[.ShellClassInfo]\r\n"));
        ASSERT_TRUE(SetFileAttributesA((folder + "\\desktop.ini").c_str(),
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

        RecordingHost host(folder);
        host.mask = mask;
        ScanGate gate;
        CutListingsShortForTests(true);
        ScanMain(host, gate);
        CutListingsShortForTests(false);
        EXPECT_EQ(host.PathsWith(kStatusReadFailed), std::vector<std::string>{folder + "\\"});
        EXPECT_EQ(host.PathsWith(kStatusIniDeleted),
                  std::vector<std::string>{folder + "\\desktop.ini"});
        EXPECT_FALSE(Exists(folder + "\\desktop.ini"));
        EXPECT_EQ(host.Finished(), 1);
    }
}

// Some file systems answer no query of a folder through its handle (WebDAV,
// a virtual machine's shared folders): there a search lists each folder, and
// the scan finds, repairs and reports what it does anywhere else. No file
// system here is such, so the listing is told the answer of one.
TEST(Walk, WhereNoQueryListsAFolderASearchDoesAndTheScanIsTheSame) {
    struct Result {
        Rows rows;
        std::vector<std::string> tree;
    };
    auto scan = [](bool bySearch) {
        Result result;
        TempDir dir;
        EXPECT_TRUE(LayOutDamagedTree(dir.path()));
        // Long names, enough of them that the listing takes several reads.
        EXPECT_TRUE(MakeDir(dir / "many"));
        for (int i = 0; i < 600; ++i) {
            std::string name = "many\\长" + std::string(70, 'x') + std::to_string(i) + " .pdf";
            EXPECT_TRUE(WriteFile(dir / name, DamagedPdf())) << i;
        }
        AnswerNoFolderQueryForTests(bySearch);
        RecordingHost host(dir.path());
        host.repair = true;
        ScanGate gate;
        ScanMain(host, gate);
        AnswerNoFolderQueryForTests(false);
        for (Row row : host.Rows()) {
            if (row.second.rfind(dir.path(), 0) == 0)
                row.second.replace(0, dir.path().size(), "ROOT");
            result.rows.push_back(row);
        }
        std::sort(result.rows.begin(), result.rows.end());
        // The times a repair sets are its moment's.
        for (std::string line : SnapshotTree(dir.path())) {
            std::size_t at = line.find("|written=");
            if (at != std::string::npos) line.erase(at, line.find('|', at + 1) - at);
            result.tree.push_back(line);
        }
        return result;
    };
    const Result byQuery = scan(false);
    const Result bySearch = scan(true);
    EXPECT_GT(byQuery.rows.size(), 1200u);
    EXPECT_EQ(bySearch.rows, byQuery.rows);
    EXPECT_EQ(bySearch.tree, byQuery.tree);
}

}  // namespace
}  // namespace fixer::test
