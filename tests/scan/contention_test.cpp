// Others at work on the same files: a program writing a file while it is
// repaired, and a second scan while one runs.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

// Version v of a document: its head and its body both carry the number, so
// a file whose head came from one version and body from another is told
// from either.
std::string Version(int v) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%06d", v);
    std::string head = "%PDF-1.4 version " + std::string(tag);
    head.resize(100, '.');
    std::string body;
    while (body.size() < 300) body += "body of version " + std::string(tag) + "\n";
    return head + body;
}

// Another program saving the file at the worst moment: after the scan has
// read and judged the head, before it writes it back. It runs on a thread of
// its own with a handle of its own, and saves a whole new version, or is
// kept out.
class SavedWhileRepaired : public RecordingHost {
  public:
    SavedWhileRepaired(const std::string& dir, std::string file, std::string content)
        : RecordingHost(dir), file_(std::move(file)), content_(std::move(content)) {
        repair = true;
    }
    bool RepairOn() override {
        std::thread other([this] {
            HANDLE h = CreateFileA(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) return;
            DWORD n = 0;
            saved =
                ::WriteFile(h, content_.data(), static_cast<DWORD>(content_.size()), &n, nullptr) &&
                SetEndOfFile(h);
            CloseHandle(h);
        });
        other.join();
        return repair;
    }
    bool saved = false;

  private:
    std::string file_, content_;
};

TEST(Contention, AFileBeingWrittenIsNeverMixedWithItsRestoredHead) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string saved;  // what the other program saves
    };
    const Case cases[] = {
        {"a new version", Damage(Version(2))},
        {"a version cut short", Version(3).substr(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "saved.pdf";
        ASSERT_TRUE(WriteFile(path, Damage(Version(1))));
        SavedWhileRepaired host(dir.path(), path, c.saved);
        ScanGate gate;
        Scan scan(host, gate);
        scan.CheckAndRepairFile(W(path));
        // Kept out until the scan let go of the file: the scan restored the
        // head it judged, over the content it judged.
        EXPECT_FALSE(host.saved);
        EXPECT_EQ(ReadFile(path), Version(1));
        EXPECT_EQ(host.Rows(), (std::vector<Row>{{kStatusRepaired, path}}));
    }
}

// Another program saving a file of its own under a damaged file's name, as
// programs save: to a new file, then moved over the old name. It starts
// once the scan has judged the damaged file and tries until the name is its
// own or the scan has let go of the name.
class ReplacedOnceJudged : public RecordingHost {
  public:
    ReplacedOnceJudged(const std::string& dir, bool repairOn) : RecordingHost(dir) {
        repair = repairOn;
    }
    ~ReplacedOnceJudged() override { Stop(); }
    void Replace(std::string file, std::string content) {
        file_ = std::move(file);
        content_ = std::move(content);
    }
    bool RepairOn() override {
        Stop();
        done_ = false;
        other_ = std::thread([this] {
            const std::string saved = file_ + ".saving";
            if (!WriteFile(saved, content_)) return;
            while (!done_) {
                if (MoveFileExA(saved.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
            }
            DeleteFileA(saved.c_str());
        });
        return repair;
    }
    void Stop() {
        done_ = true;
        if (other_.joinable()) other_.join();
    }

  private:
    std::string file_, content_;
    std::atomic<bool> done_{true};
    std::thread other_;
};

TEST(Contention, AFileSavedUnderADamagedNameMeanwhileIsNeverRenamed) {
    for (bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair on" : "report only");
        TempDir dir;
        Journal journal(W(dir / "scan.journal"));
        ReplacedOnceJudged host(dir.path(), repair);
        ScanGate gate;
        Scan scan(host, gate);
        scan.SetJournal(&journal);
        for (int i = 0; i < 20; ++i) {
            const std::string damaged = dir / ("doc" + std::to_string(i) + " .pdf");
            const std::string repairedName = dir / ("doc" + std::to_string(i) + ".pdf");
            ASSERT_TRUE(WriteFile(damaged, Damage(Version(i))));
            host.Replace(damaged, Version(1000 + i));
            scan.CheckAndRepairFile(W(damaged));
            host.Stop();
            // The name the scan gives holds the file it judged, never the
            // one saved meanwhile, which keeps the name it was saved under.
            if (Exists(repairedName))
                EXPECT_EQ(ReadFile(repairedName), repair ? Version(i) : Damage(Version(i))) << i;
            else
                EXPECT_EQ(ReadFile(damaged), Version(1000 + i)) << i;
        }
    }
}

// Once a rename is recorded, no one else can put a file under the old name
// until the scan has renamed the one recorded.
TEST(Contention, ARecordedRenameHoldsItsFileUntilItIsRenamed) {
    TempDir dir;
    const std::string damaged = dir / "doc .pdf", repairedName = dir / "doc.pdf",
                      saving = dir / "other.saving";
    ASSERT_TRUE(WriteFile(damaged, Version(1)));
    ASSERT_TRUE(WriteFile(saving, Version(2)));
    Journal journal(W(dir / "scan.journal"));
    FileHandle file;
    const std::string head = Version(1).substr(0, 100);
    ASSERT_EQ(journal.Rename(W(damaged), W(repairedName), Bytes(head.begin(), head.end()), file),
              JournalEntry::kRecorded);
    EXPECT_FALSE(MoveFileExA(saving.c_str(), damaged.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileA(damaged.c_str()));
    ASSERT_TRUE(RenameOpenFile(file, W(repairedName)));
    file.Close();
    EXPECT_EQ(ReadFile(repairedName), Version(1));
    EXPECT_FALSE(Exists(damaged));

    // A file other than the one the scan judged is not recorded, nor held.
    ASSERT_TRUE(MoveFileExA(saving.c_str(), damaged.c_str(), 0));
    EXPECT_EQ(
        journal.Rename(W(damaged), W(dir / "doc2.pdf"), Bytes(head.begin(), head.end()), file),
        JournalEntry::kNoChange);
    EXPECT_TRUE(file.IsNull());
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
