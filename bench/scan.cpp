// Runs one whole scan in this process, as the console front end does in its
// default report mode (mask "*.*", the default extension list, repair off),
// with a host that only keeps the last status and counts the rows, so what
// is timed is the engine and the calls it makes.
//
//   bench-scan.exe [--mask M] [--all-extensions] [--journal FILE] [--profile [--files N]] DIR
//
// Prints "scan <seconds> status_writes=<n> rows=<n> damaged=<n> ..." and,
// with --profile, a table of the file-system calls the scan made.
#include "scan/scan.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/profile.h"
#include "scan/journal.h"
#include "scan/options.h"
#include "scan/scan_host.h"

namespace {

class CountingHost : public fixer::ScanHost {
  public:
    fixer::Text mask = fixer::kDefaultMask;
    fixer::Text dir;
    bool filterOn = true;

    fixer::Text SelectedMask() override { return mask; }
    fixer::Text DirectoryText() override { return dir; }
    bool ExtensionFilterOn() override { return filterOn; }
    fixer::Text ExtensionList() override { return fixer::kDefaultExtensionList; }
    bool RepairOn() override { return false; }
    void SetStatus(const fixer::Text& text) override {
        status = text;
        ++statusWrites;
    }
    void AddResultRow(const fixer::Text& kind, const fixer::Text&) override { ++rows[kind]; }
    void ScanFinished() override { finished = true; }

    fixer::Text status;
    long statusWrites = 0;
    std::map<fixer::Text, long> rows;
    bool finished = false;
};

}  // namespace

int main(int argc, char** argv) {
    CountingHost host;
    bool profile = false;
    long files = 0;  // files in the tree, for the per-file figures
    fixer::Text journalFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mask") == 0 && i + 1 < argc)
            host.mask = argv[++i];
        else if (std::strcmp(argv[i], "--all-extensions") == 0)
            host.filterOn = false;
        else if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--journal") == 0 && i + 1 < argc)
            journalFile = argv[++i];
        else
            host.dir = argv[i];
    }
    if (host.dir.empty()) {
        std::fprintf(stderr,
                     "usage: bench-scan [--mask M] [--all-extensions] [--journal FILE] [--profile "
                     "[--files N]] DIR\n");
        return 2;
    }
    std::string untouched;
    if (profile) untouched = bench::Profile::Install();

    fixer::ScanGate gate;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    fixer::Journal journal(fixer::Widen(journalFile));
    fixer::ScanMain(host, gate, journalFile.empty() ? nullptr : &journal);
    QueryPerformanceCounter(&t1);
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);

    long total = 0;
    for (const auto& [kind, n] : host.rows) total += n;
    auto count = [&](const char* kind) {
        auto it = host.rows.find(kind);
        return it == host.rows.end() ? 0L : it->second;
    };
    std::printf(
        "scan %.6f status_writes=%ld rows=%ld folders=%ld ini_deleted=%ld damaged=%ld names=%ld "
        "finished=%d\n",
        seconds, host.statusWrites, total, count(fixer::kStatusFolderRepaired),
        count(fixer::kStatusIniDeleted), count(fixer::kStatusDamaged),
        count(fixer::kStatusNameRepaired), host.finished ? 1 : 0);
    if (profile) {
        bench::Profile::Print(stdout, files, seconds);
        std::printf("kernel32 imports not counted: %s\n", untouched.c_str());
    }
    std::fflush(stdout);
    return host.finished ? 0 : 1;
}
