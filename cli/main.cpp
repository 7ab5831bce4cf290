// fixer-cli: one scan of one folder tree from the command line, on the same
// engine as the window program. Rows go to standard output, one a line.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "scan/journal.h"
#include "scan/options.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/summary.h"
#include "scan/undo.h"

// Masks such as *.pdf reach the program as typed, never expanded by the C
// runtime into the names of the current folder.
extern "C" {
int _dowildcard = 0;
}

namespace fixer {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitDamageFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 3;
constexpr int kExitBusy = 4;

const char kUsage[] =
    "Usage: fixer-cli [options] DIR\n"
    "       fixer-cli [--utf8] --undo JOURNAL\n"
    "       fixer-cli --version\n"
    "\n"
    "Walks the folder tree below DIR and undoes what the recycle-bin malware\n"
    "did: every folder gets its attributes reset and loses its desktop.ini,\n"
    "files whose first 100 bytes were inverted are reported (or restored with\n"
    "--repair), and damaged files lose the space added to their names. Files\n"
    "under 100 bytes or over 5481600 bytes are not tested. Any name and any\n"
    "path length the file system holds is walked.\n"
    "\n"
    "Options:\n"
    "  --mask M            files tested in each folder (default *.*), a\n"
    "                      pattern of names without \\, / or :;\n"
    "                      folders are always entered, except those whose\n"
    "                      names begin with .\n"
    "  --repair            restore damaged files (default: only report them)\n"
    "  --all-extensions    test files of every extension\n"
    "  --extensions LIST   test only these extensions, e.g. pdf,doc,jpg\n"
    "                      (default: pdf bmp PDF DOC RAR zip 7z jpg gif png\n"
    "                      rmvb avi mkv ppt xls); an extension that is part\n"
    "                      of one listed passes too (df for pdf). Never\n"
    "                      tested: files without an extension, or with one\n"
    "                      that is part of .exe.dll.sys.com.scr.ocx (c, s, ll)\n"
    "  --dry-run           walk and test everything and print the rows the scan\n"
    "                      would give, changing nothing on disk: no folder, no\n"
    "                      desktop.ini, no head, no name; keeps no journal\n"
    "  --verbose           show each folder and file on standard error\n"
    "  --utf8              write lines in UTF-8, every name exactly, instead\n"
    "                      of the ANSI code page (where a character it cannot\n"
    "                      hold shows as ?), on standard error too\n"
    "  --journal FILE      record every change in FILE before making it, so\n"
    "                      --undo can take it back; a change that cannot be\n"
    "                      recorded is not made. An existing journal is\n"
    "                      appended to; a file that is not a journal stops\n"
    "                      the run at once (exit code 2). Without this option\n"
    "                      the journal goes where the window program keeps\n"
    "                      its own: %LOCALAPPDATA%\\Corvane\\Fixer\\journals\\\n"
    "  --no-journal        keep no journal: the scan cannot be undone\n"
    "  --undo FILE         take back every change the journal FILE records,\n"
    "                      newest first, leaving alone what was changed since\n"
    "                      or made anew under the same name. A journal larger\n"
    "                      than 256 MiB is not read, nor a desktop.ini record\n"
    "                      larger than 1 MiB, the most a scan saves.\n"
    "                      One line per change: INDEX<TAB>STATUS<TAB>PATH;\n"
    "                      exit code 0 all undone, 1 some left in place,\n"
    "                      2 the journal cannot be read, 4 a scan or undo\n"
    "                      was running, so nothing was undone. Takes no\n"
    "                      other option but --utf8\n"
    "  --help, -h, /?      show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Each finding is one line on standard output: INDEX<TAB>STATUS<TAB>PATH,\n"
    "in the ANSI code page (or UTF-8 with --utf8), ending in a line feed. At\n"
    "the end, a summary of what the scan did and the journal that undoes it go\n"
    "to standard error.\n"
    "\n"
    "Exit codes: 0 no damaged file found, 1 at least one damaged file found\n"
    "(reported, repaired, or not changed because it could not be written or\n"
    "recorded), 2 bad usage or DIR is not a folder, 3 interrupted (Ctrl+C)\n"
    "before the walk was over, 4 another scan or an undo was running (no two\n"
    "of them run at once), so this one did not start.\n";

struct Options {
    Text mask = kDefaultMask;
    WText directory;
    bool repair = false;
    bool filterOn = true;
    Text extensions = kDefaultExtensionList;
    bool verbose = false;
    bool utf8 = false;
    bool help = false;
    bool version = false;
    bool noJournal = false;
    bool dryRun = false;
    WText journal;
    WText undo;
};

// A console shows characters, not bytes: bytes written to one are read by
// its own output code page, which need not be the one they are in (936 on a
// Chinese Windows for --utf8 lines, 65001 after "chcp 65001" for ANSI ones),
// and every name is shown garbled; Windows 7 counts UTF-8 bytes as
// characters written, so a whole line would look cut short. A console is
// given the characters themselves: exact ones for --utf8, and those the ANSI
// code page holds otherwise, as a file would get them.
bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

bool WriteConsoleText(HANDLE h, const WText& text) {
    for (std::size_t at = 0; at < text.size();) {
        // A console takes a limited buffer in one call; never half of a pair.
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
        if (part > 1 && at + part < text.size() && text[at + part - 1] >= 0xD800 &&
            text[at + part - 1] <= 0xDBFF)
            --part;
        DWORD written = 0;
        if (!WriteConsoleW(h, text.data() + at, part, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

WText ForConsole(const Options& options, const WText& text) {
    return options.utf8 ? text : Widen(Narrow(text));
}

// A line of status and path as --utf8 or the ANSI code page asks, written
// straight to the handle so that a failed write is seen. Rows that cannot be
// written (a full disk, a reader gone) are said to be lost, once; the run
// goes on, and its summary and journal still tell what it did.
void PrintLine(const Options& options, int index, const Text& status, const WText& path) {
    static bool lostSaid = false;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    static const bool toConsole = IsConsole(out);
    bool whole = false;
    if (toConsole) {
        whole = WriteConsoleText(out, Widen(std::to_string(index)) + L"\t" + Widen(status) + L"\t" +
                                          ForConsole(options, path) + L"\n");
    } else {
        const Text line = std::to_string(index) + "\t" +
                          (options.utf8 ? ToUtf8(Widen(status)) + "\t" + ToUtf8(path)
                                        : status + "\t" + Narrow(path)) +
                          "\n";
        DWORD written = 0;
        whole = WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                written == line.size();
    }
    if (!whole && !lostSaid) {
        lostSaid = true;
        std::fprintf(stderr,
                     "fixer-cli: rows cannot be written to standard output; they are lost\n");
    }
}

// A line on standard error as --utf8 or the ANSI code page asks, so a name
// it gives (the journal to undo with) can be used as it is printed.
void PrintNote(const Options& options, const WText& line) {
    static const bool toConsole = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
    if (toConsole) {
        WriteConsoleText(GetStdHandle(STD_ERROR_HANDLE), ForConsole(options, line) + L"\n");
        return;
    }
    const Text text = options.utf8 ? ToUtf8(line) : Narrow(line);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Writes the rows to a pipe or a console on a thread of its own. A write to
// an output that no one reads (a pipe whose reader stalled, a console held
// by a selection) waits there, never in the scan or undo that made the row,
// so a console closed or a session ending finds the scan free to stop
// between two files. Only once a great many rows wait does the scan or undo
// wait for them too, so that a journal of millions of unreadable lines
// cannot fill the memory. A file on a disk takes its rows as they come,
// sparing each row the hand-over.
class RowWriter {
  public:
    explicit RowWriter(const Options& options) : options_(options) {
        if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK)
            thread_ = CreateThread(nullptr, 0, Loop, this, 0, nullptr);
    }
    ~RowWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void Post(int index, const Text& status, const WText& path) {
        // To a file, or without a thread of its own, it writes as it is told.
        if (!thread_) {
            PrintLine(options_, index, status, path);
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return rows_.size() < kMostRowsWaiting; });
            rows_.push_back({index, status, path});
        }
        changed_.notify_all();
    }

    // Returns once every row posted is written, or has failed to be.
    void Drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return rows_.empty() && !writing_; });
    }

  private:
    static constexpr std::size_t kMostRowsWaiting = 65536;

    struct Row {
        int index;
        Text status;
        WText path;
    };

    static DWORD WINAPI Loop(void* self) {
        static_cast<RowWriter*>(self)->WriteRows();
        return 0;
    }

    void WriteRows() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !rows_.empty(); });
            if (rows_.empty()) return;
            Row row = std::move(rows_.front());
            rows_.pop_front();
            writing_ = true;
            lock.unlock();
            PrintLine(options_, row.index, row.status, row.path);
            lock.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    const Options& options_;
    HANDLE thread_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Row> rows_;
    bool writing_ = false;
    bool closing_ = false;
};

// Prints rows as the engine reports them; counts the damaged files.
class ConsoleHost : public ScanHost {
  public:
    ConsoleHost(const Options& options, RowWriter& rows) : options_(options), rows_(rows) {}

    const ScanSummary& Summary() const { return summary_; }

    Text SelectedMask() override { return options_.mask; }
    Text DirectoryText() override { return Narrow(options_.directory); }
    WText DirectoryPath() override { return options_.directory; }
    bool ExtensionFilterOn() override { return options_.filterOn; }
    Text ExtensionList() override { return options_.extensions; }
    bool RepairOn() override { return options_.repair; }

    // A folder or file is named after the rows before it, as it always was;
    // the walk names one only between two files, where it may wait.
    void SetStatus(const Text& text) override {
        if (!options_.verbose) return;
        rows_.Drain();
        PrintNote(options_, Widen(text));
    }
    // Named once per file: converted only when it is shown.
    void SetStatusExact(const WText& path) override {
        if (!options_.verbose) return;
        rows_.Drain();
        PrintNote(options_, path);
    }
    bool ShowsEachFile() override { return options_.verbose; }

    void AddResultRow(const Text& status, const Text& path) override {
        AddResultRowExact(status, Widen(path));
    }
    void AddResultRowExact(const Text& status, const WText& path) override {
        rows_.Post(index_++, status, path);
        summary_.Count(status);
    }

    void ScanFinished() override {}

  private:
    const Options& options_;
    RowWriter& rows_;
    int index_ = 0;
    ScanSummary summary_;
};

// "pdf, .doc,jpg" -> "pdf\r\ndoc\r\njpg\r\n", the form the list box holds.
bool ParseExtensions(const Text& list, Text& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == Text::npos) comma = list.size();
        Text item = list.substr(start, comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty() && item.front() == '.') item.erase(0, 1);
        if (!item.empty()) out += item + "\r\n";
        start = comma + 1;
    }
    return !out.empty();
}

bool IsOption(const WText& arg) {
    static const wchar_t* const kOptions[] = {
        L"--",        L"--help",           L"-h",           L"/?",        L"--version",
        L"--utf8",    L"--undo",           L"--no-journal", L"--dry-run", L"--repair",
        L"--verbose", L"--all-extensions", L"--mask",       L"--journal", L"--extensions"};
    for (const wchar_t* option : kOptions)
        if (arg == option) return true;
    return false;
}

// No name holds a quote. A path typed as "D:\" (Explorer copies a drive's
// path so) arrives as D:" because a \ before a quote escapes it: a quote
// that ends the argument stands for that \, and one inside it has let
// whatever followed on the line into the path, which is refused.
// A path wholly in quotes of its own is left as it is: the scan takes a
// folder pasted so.
bool MendEscapedQuote(WText& path) {
    const std::size_t quote = path.find(L'"');
    if (quote == WText::npos) return true;
    if (quote == 0 && path.size() > 2 && path.find(L'"', 1) == path.size() - 1) return true;
    if (quote + 1 != path.size()) return false;
    path.back() = L'\\';
    return true;
}

const wchar_t kQuoteInPath[] =
    L"no name holds \" (a \\ just before a closing quote keeps the quote, and what "
    L"follows joins the path): ";

// Empty when the arguments are good; otherwise what is wrong with them.
// The arguments arrive in UTF-16, so a folder or journal of any name can be
// given; options and masks are read in the ANSI code page.
WText ParseArguments(int argc, wchar_t** argv, Options& options) {
    bool haveExtensions = false;
    bool onlyOperands = false;
    // The first option that only a scan takes, which an undo refuses.
    std::string scanOption;
    // Options that take a value: given twice, only the last would count,
    // without a word (a second journal undone instead of the first).
    std::set<std::string> valued;
    for (int i = 1; i < argc; ++i) {
        std::string arg = Narrow(argv[i]);
        if (!onlyOperands &&
            (arg == "--undo" || arg == "--journal" || arg == "--mask" || arg == "--extensions") &&
            !valued.insert(arg).second)
            return Widen(arg) + L" can be given only once";
        // An option whose value was left out must not swallow the next
        // option: a --dry-run taken for a mask would let the scan change the
        // disk. A file so named can still be given as .\--dry-run.
        auto nextIsOption = [&] { return i + 1 < argc && IsOption(argv[i + 1]); };
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || nextIsOption()) return false;
            out = Narrow(argv[++i]);
            return true;
        };
        auto path = [&](WText& out) {
            if (i + 1 >= argc || nextIsOption()) return false;
            out = argv[++i];
            return true;
        };
        const bool option = !onlyOperands && arg.size() > 1 && arg[0] == '-';
        if (option && scanOption.empty() && arg != "--undo" && arg != "--utf8" && arg != "--")
            scanOption = arg;
        if (!onlyOperands && (arg == "--help" || arg == "-h" || arg == "/?")) {
            options.help = true;
        } else if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.directory.empty() || arg.empty())
                return arg.empty() ? L"the folder is empty"
                                   : L"only one folder can be given: " + WText(argv[i]);
            options.directory = argv[i];
            if (!MendEscapedQuote(options.directory)) return kQuoteInPath + WText(argv[i]);
        } else if (arg == "--") {
            onlyOperands = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--utf8") {
            options.utf8 = true;
        } else if (arg == "--undo") {
            if (!path(options.undo) || options.undo.empty()) return Widen(arg) + L" needs a file";
            if (!MendEscapedQuote(options.undo)) return kQuoteInPath + WText(argv[i]);
        } else if (arg == "--no-journal") {
            options.noJournal = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--repair") {
            options.repair = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--all-extensions") {
            options.filterOn = false;
        } else if (arg == "--mask") {
            if (!value(options.mask) || options.mask.empty()) return L"--mask needs a value";
            // The mask chooses files by name: a character the code page
            // cannot hold would come through as the wildcard '?', and a
            // separator would list another folder's names where this one's
            // files are acted on.
            const WText given = argv[i];
            if (Widen(options.mask) != given)
                return L"--mask can hold only characters of the ANSI code page (use ? for others)";
            if (given.find_first_of(L"\\/:") != WText::npos)
                return L"--mask is a pattern of file names, without \\, / or :";
        } else if (arg == "--journal") {
            if (!path(options.journal) || options.journal.empty())
                return Widen(arg) + L" needs a file";
            if (!MendEscapedQuote(options.journal)) return kQuoteInPath + WText(argv[i]);
        } else if (arg == "--extensions") {
            std::string list;
            if (!value(list)) return L"--extensions needs a value";
            if (!ParseExtensions(list, options.extensions))
                return L"--extensions needs at least one extension";
            haveExtensions = true;
        } else {
            return L"unknown option: " + WText(argv[i]);
        }
    }
    if (options.help || options.version) return {};
    if (!options.undo.empty()) {
        if (!options.directory.empty()) return L"--undo takes a journal alone, no folder";
        // An undo changes the disk whatever else is asked: a --dry-run or a
        // --mask given with it must not look as if it narrowed the undo.
        if (!scanOption.empty()) return L"--undo takes no " + Widen(scanOption) + L" (only --utf8)";
        return {};
    }
    if (options.noJournal && !options.journal.empty())
        return L"--journal and --no-journal exclude each other";
    if (options.dryRun && !options.journal.empty())
        return L"--dry-run changes nothing, so it keeps no --journal";
    // Nothing a dry run does needs undoing.
    if (options.dryRun) options.noJournal = true;
    if (haveExtensions && !options.filterOn)
        return L"--extensions and --all-extensions exclude each other";
    if (options.directory.empty()) return L"no folder given";
    return {};
}

// Lives as long as the process, so the console's own thread may still stop
// it at any moment.
ScanGate g_gate;

// Set once the scan is over and its journal closed, or the undo is over.
HANDLE g_scanOver = nullptr;
// An undo, not a scan, is at work.
std::atomic<bool> g_undoing{false};

// How long a closing console waits for the scan to stop; the system ends the
// process after its own few seconds in any case.
constexpr DWORD kCloseWaitMs = 10000;

// A scan cut short between a file's head and its name would leave a sound
// file under the damaged name, which no later scan renames: before the
// process may be ended, the scan is stopped between two files and waited for.
void StopScanAndWait() {
    g_gate.Stop();
    if (g_scanOver) WaitForSingleObject(g_scanOver, kCloseWaitMs);
}

// Ctrl+C ends the scan between two files, never inside a write. A console
// closed, or a session ending, ends the process as soon as this returns.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (g_undoing)
                std::fprintf(stderr, "fixer-cli: the undo is let finish; it ends by itself\n");
            g_gate.Stop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            StopScanAndWait();
            return FALSE;
        default:
            return FALSE;
    }
}

// A console program that loads user32 (this one does, through shell32) hears
// of a log-off or shutdown only through its top-level windows, never through
// its console handler: a hidden one listens for it.
constexpr wchar_t kSessionWindowClass[] = L"FixerCliSession";

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam) StopScanAndWait();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI SessionWatch(void*) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SessionWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSessionWindowClass;
    if (!RegisterClassW(&windowClass)) return 0;
    if (!CreateWindowExW(0, kSessionWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         windowClass.hInstance, nullptr)) {
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

int Run() {
    FailDiskErrorsQuietly();
    // Rows end in a line feed alone, whatever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return kExitUsage;
    struct Free {
        wchar_t** argv;
        ~Free() { LocalFree(argv); }
    } free{argv};
    Options options;
    const WText error = ParseArguments(argc, argv, options);
    if (!error.empty()) {
        // Written as --utf8 asks wherever it stands: the parse stopped at the
        // bad argument, which the note names exactly where it can.
        for (int i = 1; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i)
            options.utf8 = options.utf8 || std::wcscmp(argv[i], L"--utf8") == 0;
        PrintNote(options, L"fixer-cli: " + error + L"\nTry fixer-cli --help.");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (options.version) {
        std::printf("fixer-cli %s\n", kProgramVersion);
        return kExitClean;
    }
    // Ctrl+C stops a scan between two files; an undo is let finish (a file
    // renamed back but not yet given its head would stay so). A console
    // closed or a session ending waits for either.
    g_scanOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // Left to run: it ends with the process.
    if (HANDLE watch = CreateThread(nullptr, 0, SessionWatch, nullptr, 0, nullptr))
        CloseHandle(watch);
    if (!options.undo.empty()) {
        g_undoing = true;
        RowWriter rows(options);
        int result = kUndoIncomplete;
        try {
            result = UndoJournal(LongFilePath(options.undo), [&rows](const UndoRow& row) {
                rows.Post(row.index, row.status, row.path);
            });
        } catch (const std::bad_alloc&) {
            // What was undone stays undone, and its rows are written; the
            // rest is left, and the exit code says so.
            std::fprintf(stderr, "fixer-cli: out of memory; the undo stopped before its end\n");
        }
        if (g_scanOver) SetEvent(g_scanOver);
        rows.Drain();
        if (result == kUndoUnreadable)
            PrintNote(options, L"fixer-cli: " + options.undo + L": not a journal that can be read");
        if (result == kUndoBusy) {
            std::fprintf(stderr,
                         "fixer-cli: a scan or another undo is running; nothing was undone\n");
            return kExitBusy;
        }
        return result;
    }

    // Every run that may change something can be undone, from here or from
    // the window program, unless the user asks for none.
    if (!options.noJournal && options.journal.empty()) options.journal = DefaultJournalPath();
    // The journal is the file named, as exactly as the folder is: a name
    // ending in a space or a dot, or of any length, is not changed by the
    // system's path rules into another one.
    const WText journalPath = options.noJournal ? WText() : LongFilePath(options.journal);
    // (No default journal could be made: the scan then runs and every change
    // is refused, as with any journal that cannot be written.)
    if (!options.noJournal && !options.journal.empty() && journalPath.empty()) {
        PrintNote(options, L"fixer-cli: " + options.journal +
                               L": not the path of a file; nothing was scanned or changed");
        return kExitUsage;
    }
    // From here on paths name the disk as the scan sees it, the journal's
    // too, which its undo reads so.
    WholeDiskView wholeDisk;
    // Running on would change nothing (the journal refuses the file, so every
    // change is refused) and still look like a scan: say so at once instead.
    if (!options.noJournal && JournalFileKindOf(journalPath) == JournalFileKind::kOther) {
        PrintNote(options, L"fixer-cli: " + options.journal +
                               L": not a journal; nothing was scanned or changed");
        return kExitUsage;
    }

    RowWriter rows(options);
    ConsoleHost host(options, rows);
    Journal journal(journalPath);
    ScanResult result = ScanMain(host, g_gate, options.noJournal ? nullptr : &journal,
                                 options.dryRun ? ScanMode::kDryRun : ScanMode::kRepair);
    journal.Close();
    if (g_scanOver) SetEvent(g_scanOver);
    rows.Drain();
    switch (result.outcome) {
        case ScanOutcome::kNoFolder: {
            const DWORD attrs = GetFileAttributesW(LongFilePath(options.directory).c_str());
            const bool file =
                attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
            PrintNote(options, L"fixer-cli: " + options.directory +
                                   (file ? L": a file, not a folder" : L": no such folder"));
            return kExitUsage;
        }
        case ScanOutcome::kNoMask:
            std::fprintf(stderr, "fixer-cli: no file mask; nothing was scanned\n");
            return kExitUsage;
        case ScanOutcome::kBusy:
            std::fprintf(stderr,
                         "fixer-cli: another scan or an undo is running; this one did not start\n");
            return kExitBusy;
        case ScanOutcome::kStopped:
            std::fprintf(stderr, "fixer-cli: interrupted; the tree was not walked to the end\n");
            break;
        case ScanOutcome::kDone:
            break;
    }
    PrintNote(options, Widen(SummaryText(host.Summary())));
    if (options.dryRun) std::fprintf(stderr, "fixer-cli: dry run: nothing on disk was changed\n");
    if (host.Summary().notJournaled > 0) {
        PrintNote(options,
                  journalPath.empty()
                      ? WText(L"fixer-cli: no journal could be made in "
                              L"%LOCALAPPDATA%\\Corvane\\Fixer\\journals\\, so the changes "
                              L"marked 未记录,未修改 were not made (--journal FILE names another "
                              L"file, --no-journal keeps none)")
                      : L"fixer-cli: the journal " + PlainPath(journalPath) +
                            L" could not be written, so the changes marked 未记录,未修改 were not "
                            L"made");
    }
    if (journal.Written()) {
        // The full path, so the command works from any folder.
        PrintNote(options, Widen("可撤销本次扫描的修改: fixer-cli --undo \"") +
                               PlainPath(journalPath) + L"\"");
    }
    if (result.outcome == ScanOutcome::kStopped) return kExitInterrupted;
    return result.damageFound ? kExitDamageFound : kExitClean;
}

}  // namespace
}  // namespace fixer

int main() {
    return fixer::Run();
}
