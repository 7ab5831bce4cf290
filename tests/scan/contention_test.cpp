// Others at work on the same files: a program writing a file while it is
// repaired, and a second scan while one runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

// Version v of a document: its head and its body both carry the number, so
// a file whose head came from one version and body from another shows.
std::string Version(int v) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%06d", v);
    std::string head = "%PDF-1.4 version " + std::string(tag);
    head.resize(100, '.');
    std::string body;
    while (body.size() < 300) body += "body of version " + std::string(tag) + "\n";
    return head + body;
}

// The version the head says and the one the body says, the head read
// through its inversion when it is damaged.
std::pair<std::string, std::string> Versions(std::string file) {
    if (file.size() < 130) return {"short", "short"};
    if (file[0] != '%') file = Damage(file);
    return {file.substr(17, 6), file.substr(100 + 16, 6)};
}

// Writes whole new damaged versions in two calls (head, then body) through
// its own handle, the way a program saving a file would, retrying while the
// scan holds the file.
void Writer(const std::string& path, int versions, std::atomic<int>& written) {
    for (int v = 1; v <= versions; ++v) {
        const std::string content = Damage(Version(v));
        HANDLE h = INVALID_HANDLE_VALUE;
        while ((h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr)) == INVALID_HANDLE_VALUE)
            Sleep(0);
        DWORD n = 0;
        ::WriteFile(h, content.data(), 100, &n, nullptr);
        Sleep(0);
        ::WriteFile(h, content.data() + 100, static_cast<DWORD>(content.size() - 100), &n, nullptr);
        CloseHandle(h);
        written = v;
    }
}

TEST(Contention, AFileBeingWrittenIsNeverMixedWithItsRestoredHead) {
    TempDir dir;
    const std::string path = dir / "saved.pdf";
    ASSERT_TRUE(WriteFile(path, Damage(Version(0))));
    RecordingHost host(dir.path());
    host.repair = true;
    ScanGate gate;
    std::atomic<int> written{0};
    constexpr int kVersions = 150;
    std::thread writer(Writer, path, kVersions, std::ref(written));
    int checks = 0;
    while (written < kVersions) {
        Scan scan(host, gate);
        scan.CheckAndRepairFile(W(path));
        ++checks;
    }
    writer.join();
    auto [head, body] = Versions(ReadFile(path));
    EXPECT_EQ(head, body) << "after " << checks << " checks";
    // Each check either restored the file whole or said it could not.
    for (const Row& row : host.Rows()) {
        EXPECT_TRUE(row.first == kStatusRepaired || row.first == kStatusRepairFailed ||
                    row.first == kStatusReadFailed)
            << row.first;
        EXPECT_EQ(row.second, path);
    }
    // Left alone, the last version is restored whole.
    Scan scan(host, gate);
    scan.CheckAndRepairFile(W(path));
    EXPECT_EQ(ReadFile(path), Version(kVersions));
}

TEST(Contention, ASecondScanWhileOneRunsIsRefusedAndTouchesNothing) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.pdf", DamagedPdf()));
    RecordingHost first(dir.path());
    ScanGate firstGate;
    // Paused on its way in: it holds the run, and has listed nothing yet.
    firstGate.Pause();
    std::thread running([&] { ScanMain(first, firstGate); });
    while (first.Statuses().empty()) Sleep(1);

    RecordingHost second(dir.path());
    second.repair = true;
    ScanGate secondGate;
    ScanResult refused = ScanMain(second, secondGate);
    EXPECT_EQ(refused.outcome, ScanOutcome::kBusy);
    EXPECT_EQ(second.Statuses(), (std::vector<std::string>{kStatusScanBusy}));
    EXPECT_TRUE(second.Rows().empty());
    EXPECT_EQ(second.Finished(), 1);
    EXPECT_EQ(ReadFile(dir / "a.pdf"), DamagedPdf());

    firstGate.Resume();
    running.join();
    EXPECT_EQ(first.PathsWith(kStatusDamaged), (std::vector<std::string>{dir / "a.pdf"}));
    // Once it is over, the next one runs.
    RecordingHost third(dir.path());
    EXPECT_EQ(ScanMain(third, secondGate).outcome, ScanOutcome::kDone);
}

}  // namespace
}  // namespace fixer::test
