// The real fixer-cli.exe, run as a process over trees of real-looking files.
#include <windows.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scan/journal_format.h"
#include "scan/scan.h"
#include "scan/scan_host.h"
#include "tests/support/message_pump.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

struct Result {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
    std::vector<std::vector<std::string>> rows;  // index, status, path
};

std::string CliPath() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1) + "fixer-cli.exe";
}

std::string Quote(const std::string& arg) {
    return "\"" + arg + "\"";
}

// Starts fixer-cli.exe with its output going to the handles given.
bool StartCli(const std::wstring& arguments, HANDLE out, HANDLE err, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring command = W(Quote(CliPath())) + L" " + arguments;
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &si, &pi) != 0;
}

// Starts fixer-cli.exe with its output going into a pipe of the size given
// (0: the system's), its errors too or to this process's own; readOut is
// the pipe's end to read from.
bool StartCliIntoPipe(const std::wstring& arguments, DWORD pipeSize, bool errorsToo,
                      HANDLE& readOut, PROCESS_INFORMATION& pi) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeOut = nullptr;
    if (!CreatePipe(&readOut, &writeOut, &inherit, pipeSize)) return false;
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
    const bool started =
        StartCli(arguments, writeOut, errorsToo ? writeOut : GetStdHandle(STD_ERROR_HANDLE), pi);
    CloseHandle(writeOut);
    if (!started) CloseHandle(readOut);
    return started;
}

// Arguments in UTF-16, so that they may hold what the code page cannot.
Result RunCliW(const std::wstring& arguments) {
    Result result;
    TempDir scratch;
    std::string errPath = scratch / "stderr.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readOut = nullptr, writeOut = nullptr;
    if (!CreatePipe(&readOut, &writeOut, &inherit, 0)) return result;
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
    HANDLE errFile = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    PROCESS_INFORMATION pi{};
    const bool started = StartCli(arguments, writeOut, errFile, pi);
    CloseHandle(writeOut);
    CloseHandle(errFile);
    if (!started) {
        CloseHandle(readOut);
        ADD_FAILURE() << "cannot start " << CliPath();
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readOut, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.out.append(buffer, got);
    CloseHandle(readOut);
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    result.err = ReadFile(errPath);

    std::size_t start = 0;
    while (start < result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        std::string line = result.out.substr(start, end - start);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        result.rows.push_back(fields);
        start = end + 1;
    }
    return result;
}

Result RunCli(const std::string& arguments) {
    return RunCliW(W(arguments));
}

std::set<std::string> PathsWith(const Result& r, const std::string& status) {
    std::set<std::string> out;
    for (const auto& row : r.rows)
        if (row.size() == 3 && row[1] == status) out.insert(row[2]);
    return out;
}

// A tree as the malware leaves it: healthy documents of every type, damaged
// copies with the space before the extension, and a disguised folder.
class DamagedTree {
  public:
    DamagedTree() {
        root = dir / "资料";
        EXPECT_TRUE(MakeDir(root));
        EXPECT_TRUE(MakeDir(root + "\\healthy"));
        EXPECT_TRUE(MakeDir(root + "\\work"));
        EXPECT_TRUE(MakeDir(root + "\\work\\old"));
        int n = 0;
        for (const SampleType& t : SampleTypes()) {
            std::string content = FileContent(t.head, 1500 + 100 * n);
            AddHealthy(root + "\\healthy\\" + t.name + "." + t.extension, content);
            if (t.hasSignature) {
                std::string folder = root + (n % 2 ? "\\work\\" : "\\work\\old\\");
                std::string name = "copy" + std::to_string(n) + "." + t.extension;
                std::string damagedName = "copy" + std::to_string(n) + " ." + t.extension;
                AddDamaged(folder + damagedName, {folder + name, content, t.extension});
            }
            ++n;
        }
        // The malware's space, in a Chinese name.
        std::string report = FileContent(SampleTypes()[0].head, 2222);
        AddDamaged(root + "\\work\\报告 .pdf", {root + "\\work\\报告.pdf", report, "pdf"});

        disguised = root + "\\bin";
        EXPECT_TRUE(MakeDir(disguised));
        ini = disguised + "\\desktop.ini";
        EXPECT_TRUE(WriteFile(
            ini, "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n"));
        SetFileAttributesA(ini.c_str(),
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(disguised.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }

    struct Damaged {
        std::string restoredPath;
        std::string original;
        std::string extension;
    };

    TempDir dir;
    std::string root, disguised, ini;
    std::map<std::string, std::string> healthy;  // path -> content
    std::map<std::string, Damaged> damaged;      // damaged path -> what it was

  private:
    void AddHealthy(const std::string& path, const std::string& content) {
        EXPECT_TRUE(WriteFile(path, content)) << path;
        healthy[path] = content;
    }
    void AddDamaged(const std::string& path, const Damaged& was) {
        EXPECT_TRUE(WriteFile(path, Damage(was.original))) << path;
        damaged[path] = was;
    }
};

TEST(Cli, RepairRestoresEveryDamagedFileAndFolder) {
    DamagedTree tree;
    Result r = RunCli("--repair --all-extensions " + Quote(tree.root));
    EXPECT_EQ(r.exitCode, 1u) << r.err;

    std::set<std::string> expected;
    for (const auto& [path, d] : tree.damaged) {
        SCOPED_TRACE(path);
        expected.insert(path);
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(ReadFile(d.restoredPath), d.original);
    }
    EXPECT_EQ(PathsWith(r, kStatusRepaired), expected);
    for (const auto& [path, content] : tree.healthy) EXPECT_EQ(ReadFile(path), content) << path;
    std::set<std::string> folders;
    for (const char* f : {"", "\\healthy", "\\work", "\\work\\old", "\\bin"})
        folders.insert(tree.root + f + "\\");
    EXPECT_EQ(PathsWith(r, kStatusFolderRepaired), folders);
    EXPECT_EQ(PathsWith(r, kStatusIniDeleted), (std::set<std::string>{tree.ini}));
    EXPECT_FALSE(Exists(tree.ini));
    EXPECT_EQ(GetFileAttributesA(tree.disguised.c_str()) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
    // Rows are numbered from 0 in order.
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        ASSERT_EQ(r.rows[i].size(), 3u);
        EXPECT_EQ(r.rows[i][0], std::to_string(i));
    }

    // Nothing damaged is left.
    Result again = RunCli("--repair --all-extensions " + Quote(tree.root));
    EXPECT_EQ(again.exitCode, 0u);
    EXPECT_TRUE(PathsWith(again, kStatusRepaired).empty());
}

TEST(Cli, WithoutRepairOnlyDamagedFilesAreReportedAndNoContentChanges) {
    DamagedTree tree;
    Result r = RunCli(Quote(tree.root));
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    // The default list leaves out mp3 (and txt).
    std::set<std::string> expected;
    for (const auto& [path, d] : tree.damaged) {
        if (d.extension != "mp3") expected.insert(path);
        // Names are repaired in both modes; the content stays damaged.
        std::string now = Exists(path) ? path : d.restoredPath;
        EXPECT_EQ(ReadFile(now), Damage(d.original)) << path;
    }
    EXPECT_EQ(PathsWith(r, kStatusDamaged), expected);
    EXPECT_TRUE(PathsWith(r, kStatusRepaired).empty());
    for (const auto& [path, content] : tree.healthy) EXPECT_EQ(ReadFile(path), content) << path;
}

TEST(Cli, MaskAndExtensionsNarrowTheFilesTested) {
    DamagedTree tree;
    Result pdfOnly = RunCli("--mask *.pdf --all-extensions " + Quote(tree.root));
    Result listed = RunCli("--extensions pdf,.ZIP " + Quote(tree.root));
    std::set<std::string> pdfs, pdfsAndZips;
    for (const auto& [path, d] : tree.damaged) {
        if (d.extension == "pdf") pdfs.insert(path);
        if (d.extension == "pdf" || d.extension == "zip") pdfsAndZips.insert(path);
    }
    EXPECT_EQ(PathsWith(pdfOnly, kStatusDamaged), pdfs);
    EXPECT_EQ(pdfOnly.exitCode, 1u);
    // The second run sees the names the first one repaired.
    std::set<std::string> renamed;
    for (const std::string& p : pdfsAndZips)
        renamed.insert(tree.damaged[p].extension == "pdf" ? tree.damaged[p].restoredPath : p);
    EXPECT_EQ(PathsWith(listed, kStatusDamaged), renamed);
}

// The counts at the end, on standard error, agree with the rows.
TEST(Cli, ASummaryOfTheRowsEndsEveryScan) {
    DamagedTree tree;
    Result r = RunCli("--repair --no-journal " + Quote(tree.root));
    ASSERT_EQ(r.exitCode, 1u) << r.err;
    auto count = [&](const char* status) {
        int n = 0;
        for (const auto& row : r.rows) n += row.size() == 3 && row[1] == status ? 1 : 0;
        return std::to_string(n);
    };
    const std::string expected = std::string("修复目录 ") + count(kStatusFolderRepaired) +
                                 "，删除病毒文件 " + count(kStatusIniDeleted) + "，修复文件 " +
                                 count(kStatusRepaired) + "，文件被破坏 0，失败 0，修复文件名 " +
                                 count(kStatusNameRepaired) + "\r\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_NE(count(kStatusRepaired), "0");
}

TEST(Cli, ExitCodesAndUsage) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "fine.pdf", PdfContent()));
    Result clean = RunCli("--repair " + Quote(dir.path()));
    EXPECT_EQ(clean.exitCode, 0u) << clean.err;
    EXPECT_EQ(clean.rows.size(), 1u);  // the folder's row
    EXPECT_EQ(ReadFile(dir / "fine.pdf"), PdfContent());

    for (const char* asked : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(asked);
        Result help = RunCli(asked);
        EXPECT_EQ(help.exitCode, 0u);
        EXPECT_NE(help.out.find("--repair"), std::string::npos);
        EXPECT_NE(help.out.find("--extensions"), std::string::npos);
        EXPECT_NE(help.out.find("--no-journal"), std::string::npos);
        // The size bounds, and the most undo reads of a journal and of a record.
        for (const char* bound : {"100 bytes", "5481600 bytes", "256 MiB", "1 MiB"})
            EXPECT_NE(help.out.find(bound), std::string::npos) << bound;
    }
    Result version = RunCli("--version");
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out, "fixer-cli 2.2\n");

    const std::string bad[] = {
        "",                                           // no folder
        Quote(dir / "missing"),                       // no such folder
        Quote(dir / "fine.pdf"),                      // not a folder
        "--frobnicate " + Quote(dir.path()),          // unknown option
        Quote(dir.path()) + " " + Quote(dir.path()),  // two folders
        Quote(dir.path()) + " --mask",                // option without its value
        // An option left without its value takes no other option for it.
        "--mask --dry-run " + Quote(dir.path()),
        "--extensions --dry-run " + Quote(dir.path()),
        "--journal --dry-run " + Quote(dir.path()),
        "--undo --utf8",
        "--extensions , " + Quote(dir.path()),  // an empty list
        "--all-extensions --extensions pdf " + Quote(dir.path()),
        // A mask naming files of another folder.
        "--mask sub\\*.pdf " + Quote(dir.path()),
        "--mask ..\\* " + Quote(dir.path()),
        // A journal path that names a folder.
        "--journal " + Quote(dir / "j\\") + " " + Quote(dir.path()),
        // An undo changes the disk whatever else is asked.
        "--dry-run --undo " + Quote(dir / "j"),
        "--undo " + Quote(dir / "j") + " --mask *.pdf",
        "--undo " + Quote(dir / "j") + " --no-journal",
        // A value given twice: only the last would count, without a word.
        "--mask *.pdf --mask *.doc " + Quote(dir.path()),
        "--extensions pdf --extensions doc " + Quote(dir.path()),
        "--journal " + Quote(dir / "k") + " --journal " + Quote(dir / "j") + " " +
            Quote(dir.path()),
        "--undo " + Quote(dir / "k") + " --undo " + Quote(dir / "j"),
    };
    for (const std::string& args : bad) {
        SCOPED_TRACE(args);
        Result r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2u);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("fixer-cli: "), std::string::npos);
        const std::string why = args == Quote(dir / "fine.pdf")  ? "not a folder"
                                : args == Quote(dir / "missing") ? "no such folder"
                                                                 : "fixer-cli: ";
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists(dir / "missing"));
    EXPECT_FALSE(Exists(dir / "j"));
    EXPECT_FALSE(Exists(dir / "k"));
    EXPECT_EQ(ReadFile(dir / "fine.pdf"), PdfContent());

    // A \ before the closing quote keeps the quote: "D:\" arrives as D:".
    // Ending the argument, the quote is that \; inside it, what followed on
    // the line has joined the folder's name.
    Result drive = RunCli("--dry-run " + Quote(dir.path() + "\\"));
    EXPECT_EQ(drive.exitCode, 0u) << drive.err;
    ASSERT_EQ(drive.rows.size(), 1u);
    EXPECT_EQ(drive.rows[0][2], dir.path() + "\\");
    Result swallowed = RunCli(Quote(dir.path() + "\\") + " --dry-run");
    EXPECT_EQ(swallowed.exitCode, 2u);
    EXPECT_TRUE(swallowed.out.empty());
    EXPECT_NE(swallowed.err.find("no name holds"), std::string::npos) << swallowed.err;

    // A character the code page cannot hold would reach the walk as the
    // wildcard '?' and choose every file.
    ASSERT_TRUE(WriteFile(dir / "b .pdf", DamagedPdf()));
    Result outside = RunCliW(L"--repair --no-journal --mask \uD55C* " + W(Quote(dir.path())));
    EXPECT_EQ(outside.exitCode, 2u);
    EXPECT_TRUE(outside.out.empty());
    EXPECT_EQ(ReadFile(dir / "b .pdf"), DamagedPdf());
}

TEST(Cli, ADamagedFileFoundTellsInTheExitCodeEvenWhenNothingCouldBeChanged) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    ASSERT_TRUE(WriteFile(dir / "tree\\a .pdf", DamagedPdf()));
    // A journal that cannot be written: its folder does not exist. (A folder
    // at the journal's own path is no journal: that stops the run at once.)
    Result r = RunCli("--repair --journal " + Quote(dir / "missing\\scan.journal") + " " +
                      Quote(dir / "tree"));
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    EXPECT_FALSE(PathsWith(r, kStatusNotJournaled).empty());
    EXPECT_TRUE(PathsWith(r, kStatusRepaired).empty());
    EXPECT_EQ(ReadFile(dir / "tree\\a .pdf"), DamagedPdf());
    // The one cause of every such row is said once, with the file.
    EXPECT_NE(r.err.find("the journal " + dir / "missing\\scan.journal" + " could not be written"),
              std::string::npos)
        << r.err;
}

// A damaged PDF under a name the code page may not hold; false on failure.
bool WriteDamagedPdf(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::string damaged = DamagedPdf();
    DWORD n = 0;
    const bool written =
        ::WriteFile(h, damaged.data(), static_cast<DWORD>(damaged.size()), &n, nullptr) &&
        n == damaged.size();
    CloseHandle(h);
    return written;
}

TEST(Cli, RowsInUtf8GiveEveryNameExactly) {
    TempDir dir;
    // "a😀 .pdf", which the code page cannot hold.
    const std::wstring name = L"a\U0001F600 .pdf";
    const std::wstring path = W(dir.path()) + L"\\" + name;
    ASSERT_TRUE(WriteDamagedPdf(path));

    Result ansi = RunCli(Quote(dir.path()));
    EXPECT_EQ(ansi.exitCode, 1u);
    EXPECT_EQ(PathsWith(ansi, kStatusDamaged), (std::set<std::string>{dir / Narrow(name)}));
    // Renamed back by then; the rename's row names the new leaf.
    ASSERT_TRUE(MoveFileW((W(dir.path()) + L"\\a\U0001F600.pdf").c_str(), path.c_str()));
    Result utf8 = RunCli("--utf8 " + Quote(dir.path()));
    EXPECT_EQ(utf8.exitCode, 1u);
    EXPECT_EQ(PathsWith(utf8, ToUtf8(Widen(kStatusDamaged))),
              (std::set<std::string>{ToUtf8(W(dir.path()) + L"\\" + name)}));
    EXPECT_EQ(PathsWith(utf8, ToUtf8(Widen(kStatusNameRepaired))),
              (std::set<std::string>{"a\xF0\x9F\x98\x80.pdf"}));

    // A usage note names what it refuses as exactly, --utf8 before or after.
    const std::wstring folder = W(Quote(dir.path()));
    for (const std::wstring& args :
         {L"--utf8 " + folder + L" x\U0001F600", folder + L" x\U0001F600 --utf8",
          std::wstring(L"--x\U0001F600 --utf8")}) {
        Result refused = RunCliW(args);
        EXPECT_EQ(refused.exitCode, 2u);
        EXPECT_NE(refused.err.find("x\xF0\x9F\x98\x80"), std::string::npos) << refused.err;
    }
}

// A console shows characters, not bytes: bytes written to one are read by
// its own output code page, which need not be the one they are in, and every
// name is shown garbled. The program runs in a console of the test's own,
// which the test then reads.
TEST(Cli, RowsShowEveryNameAsTheyShouldInAConsoleOfAnyCodePage) {
    struct Case {
        const char* option;
        UINT codePage;
        std::wstring name;
    };
    const Case cases[] = {
        // "À .pdf": the ANSI code page cannot hold À, and a best fit would
        // show "A"; --utf8 gives it exactly.
        {"--utf8", 936, L"\u00C0 .pdf"},
        // After "chcp 65001", ANSI bytes would be read as UTF-8.
        {"", 65001, L"\u6D4B\u8BD5 .pdf"},
        {"--utf8", 65001, L"\u00C0 .pdf"},
    };
    const UINT inputWas = GetConsoleCP(), outputWas = GetConsoleOutputCP();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.codePage));
        TempDir dir;
        ASSERT_TRUE(WriteDamagedPdf(W(dir.path()) + L"\\" + c.name));

        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
        SetConsoleOutputCP(c.codePage);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring command =
            W(Quote(CliPath())) + L" " + W(c.option) + L" --dry-run " + W(Quote(dir.path()));
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &si, &pi) != 0;
        if (started) {
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        HANDLE screen =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        std::wstring shown;
        if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
            shown.resize(static_cast<std::size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1));
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()),
                                        COORD{0, 0}, &got);
            shown.resize(got);
        }
        if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
        FreeConsole();
        AttachConsole(ATTACH_PARENT_PROCESS);
        SetConsoleCP(inputWas);
        SetConsoleOutputCP(outputWas);
        ASSERT_TRUE(started);
        EXPECT_NE(shown.find(c.name), std::wstring::npos) << ToUtf8(shown);
        // The summary is shown as the characters it is, too.
        EXPECT_NE(shown.find(L"\u6587\u4EF6\u88AB\u7834\u574F 1"), std::wstring::npos)
            << ToUtf8(shown);
    }
}

TEST(Cli, RowsThatCannotBeWrittenAreSaidToBeLostAndTheScanGoesOn) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    ASSERT_TRUE(WriteFile(dir / "tree\\a .pdf", DamagedPdf()));
    // Standard output a handle that cannot be written, as a full disk or a
    // reader gone leaves it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = dir / "stdout.txt";
    ASSERT_TRUE(WriteFile(outPath, ""));
    HANDLE writeOut = CreateFileA(outPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writeOut, INVALID_HANDLE_VALUE);
    const std::string errPath = dir / "stderr.txt";
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    PROCESS_INFORMATION pi{};
    const bool started =
        StartCli(L"--repair --no-journal " + W(Quote(dir / "tree")), writeOut, err, pi);
    CloseHandle(writeOut);
    CloseHandle(err);
    ASSERT_TRUE(started);
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 1u);
    const std::string said = ReadFile(errPath);
    EXPECT_NE(said.find("rows cannot be written"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(dir / "tree\\a.pdf"), PdfContent());
}

// With --utf8 the notes on standard error are UTF-8 too, so the command that
// undoes the scan names its journal exactly; a journal whose name ends in a
// space is the file written and undone, not the look-alike without it.
TEST(Cli, TheJournalIsTheFileNamedAndTheUndoCommandNamesItExactly) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    ASSERT_TRUE(WriteFile(dir / "tree\\a .pdf", DamagedPdf()));
    struct Case {
        std::wstring leaf;
        const wchar_t* utf8;
    };
    for (const Case& c : {Case{L"j\U0001F600.journal", L"--utf8 "}, Case{L"j.journal ", L""},
                          Case{L"j.journal.", L""}}) {
        SCOPED_TRACE(ToUtf8(c.leaf));
        const std::wstring journal = W(dir.path()) + L"\\" + c.leaf;
        Result scan = RunCliW(std::wstring(c.utf8) + L"--repair --journal \"" + journal + L"\" " +
                              W(Quote(dir / "tree")));
        EXPECT_EQ(scan.exitCode, 1u);
        const std::string hint =
            "fixer-cli --undo \"" + (*c.utf8 ? ToUtf8(journal) : Narrow(journal)) + "\"\r\n";
        EXPECT_NE(scan.err.find(hint), std::string::npos) << scan.err;
        // Only the exact name exists.
        EXPECT_FALSE(Exists(dir / "j.journal"));
        const std::wstring exact = L"\\\\?\\" + journal;
        EXPECT_NE(GetFileAttributesW(exact.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadFile(dir / "tree\\a.pdf"), PdfContent());

        Result undo = RunCliW(std::wstring(c.utf8) + L"--undo \"" + journal + L"\"");
        EXPECT_EQ(undo.exitCode, 0u) << undo.err;
        EXPECT_EQ(ReadFile(dir / "tree\\a .pdf"), DamagedPdf());
        DeleteFileW(exact.c_str());
    }
}

// A journal named on a device or a pipe is no journal: refused at once, and
// never read, as a read from one can wait for ever.
TEST(Cli, AJournalOnADeviceOrAPipeIsRefusedWithoutWaitingOnIt) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "tree"));
    ASSERT_TRUE(WriteFile(dir / "tree\\a .pdf", DamagedPdf()));
    const std::string pipe = "\\\\.\\pipe\\fixer-test-" + std::to_string(GetCurrentProcessId());
    const std::string tree = " " + Quote(dir / "tree");
    for (const std::string& args :
         {"--repair --journal \\\\.\\NUL" + tree, "--repair --journal " + pipe + tree,
          std::string("--undo \\\\.\\NUL"), "--undo " + pipe}) {
        SCOPED_TRACE(args);
        // The other end never writes. Should the run wait on it, the pipe is
        // closed after a while, which ends the wait, and the test fails.
        HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool waited = false;
        std::thread watch([&] {
            waited = WaitForSingleObject(ran, 30000) == WAIT_TIMEOUT;
            CloseHandle(server);
        });
        Result r = RunCli(args);
        SetEvent(ran);
        watch.join();
        CloseHandle(ran);
        EXPECT_FALSE(waited) << "the run waited on the device";
        EXPECT_EQ(r.exitCode, 2u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        const char* said = args.rfind("--undo", 0) == 0 ? "not a journal that can be read"
                                                        : "nothing was scanned or changed";
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "tree\\a .pdf"), DamagedPdf());
    }
}

// Every row that says something could not be done is counted as a failure
// in the summary; a file too short to be tested is not opened for nothing.
TEST(Cli, TheSummaryCountsEveryFailureRow) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "bin"));
    const std::string ini = dir / "bin\\desktop.ini";
    ASSERT_TRUE(WriteFile(ini, "[.ShellClassInfo]\r\n"));
    ASSERT_TRUE(WriteFile(dir / "short .pdf", std::string(49, 'y')));
    // Held without sharing by another program.
    HANDLE heldIni = CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::string shortFile = dir / "short .pdf";
    HANDLE heldShort =
        CreateFileA(shortFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldIni, INVALID_HANDLE_VALUE);
    ASSERT_NE(heldShort, INVALID_HANDLE_VALUE);
    Result r = RunCli("--repair --no-journal --all-extensions " + Quote(dir.path()));
    CloseHandle(heldIni);
    CloseHandle(heldShort);
    EXPECT_EQ(PathsWith(r, kStatusIniDeleteFailed), (std::set<std::string>{ini}));
    EXPECT_TRUE(PathsWith(r, kStatusReadFailed).empty()) << r.out;
    EXPECT_NE(r.err.find("，失败 1，"), std::string::npos) << r.err;
    EXPECT_EQ(r.exitCode, 0u);
}

TEST(Cli, AScanOrAnUndoWhileAScanRunsIsRefused) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "done"));
    ASSERT_TRUE(WriteFile(dir / "done\\b.pdf", DamagedPdf()));
    const std::string journal = dir / "done.journal";
    ASSERT_EQ(RunCli("--repair --journal " + Quote(journal) + " " + Quote(dir / "done")).exitCode,
              1u);
    ASSERT_EQ(ReadFile(dir / "done\\b.pdf"), PdfContent());
    ASSERT_TRUE(WriteFile(dir / "a.pdf", DamagedPdf()));
    // What a running scan holds, wherever it runs.
    HANDLE running = CreateMutexW(nullptr, TRUE, kScanMutexName);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    Result r = RunCli("--repair " + Quote(dir.path()));
    Result undo = RunCli("--undo " + Quote(journal));
    // The running scan's own journal, which it holds open for writing, is
    // busy too, not unreadable.
    HANDLE writing = CreateFileA(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    Result own = RunCli("--undo " + Quote(journal));
    CloseHandle(writing);
    ReleaseMutex(running);
    CloseHandle(running);
    EXPECT_EQ(own.exitCode, 4u) << own.err;
    EXPECT_EQ(undo.exitCode, 4u);
    EXPECT_TRUE(undo.out.empty()) << undo.out;
    EXPECT_NE(undo.err.find("nothing was undone"), std::string::npos) << undo.err;
    EXPECT_EQ(ReadFile(dir / "done\\b.pdf"), PdfContent());
    EXPECT_EQ(r.exitCode, 4u);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("another scan or an undo is running"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "a.pdf"), DamagedPdf());
}

// At a log-off Windows ends a program as soon as its window has answered
// WM_ENDSESSION: by then the scan must have stopped between two files, so
// that no file has its head given back but not its name.
TEST(Cli, TheSessionEndingStopsTheScanBetweenTwoFiles) {
    TempDir dir;
    struct Spaced {
        std::string damaged, repaired;
    };
    std::vector<Spaced> files;
    for (int f = 0; f < 80; ++f) {
        const std::string folder = dir / ("f" + std::to_string(f));
        ASSERT_TRUE(MakeDir(folder));
        for (int i = 0; i < 50; ++i) {
            const std::string stem = folder + "\\doc" + std::to_string(i);
            files.push_back({stem + " .pdf", stem + ".pdf"});
            ASSERT_TRUE(WriteFile(files.back().damaged, DamagedPdf()));
        }
    }
    HANDLE readOut = nullptr;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartCliIntoPipe(
        W("--repair --journal " + Quote(dir / "scan.journal") + " " + Quote(dir.path())), 0, true,
        readOut, pi));
    std::atomic<int> repairedRows{0};
    std::thread reader([&] {
        std::string out;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(readOut, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            out.append(buffer, got);
            int rows = 0;
            for (std::size_t at = 0; (at = out.find("\t修复\t", at)) != std::string::npos; ++at)
                ++rows;
            repairedRows = rows;
        }
    });
    HWND session = nullptr;
    for (int i = 0; i < 3000 && (repairedRows < 20 || !session); ++i) {
        session = TopWindowOf(pi.dwProcessId, "FixerCliSession", false);
        Sleep(5);
    }
    ASSERT_NE(session, nullptr) << "no window hears of the session's end";
    EXPECT_TRUE(SendMessageA(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    SendMessageA(session, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    reader.join();
    CloseHandle(readOut);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    int repaired = 0;
    for (const Spaced& file : files) {
        if (GetFileAttributesA(file.damaged.c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(ReadFile(file.damaged), DamagedPdf()) << file.damaged;
        } else {
            EXPECT_EQ(ReadFile(file.repaired), PdfContent()) << file.repaired;
            ++repaired;
        }
    }
    EXPECT_GE(repaired, 20);
    EXPECT_LT(repaired, static_cast<int>(files.size())) << "the scan ended before the session";
}

// A reader that takes no more rows holds the writer inside its row. The row
// of a head written back comes before the file gets its name back, so a
// session ending then must still find the scan between two files.
TEST(Cli, TheSessionEndingStopsTheScanBetweenTwoFilesWhileNoOneReadsTheRows) {
    TempDir dir;
    const std::string damaged = dir / "tree\\doc .pdf";
    ASSERT_TRUE(MakeDir(dir / "tree"));
    ASSERT_TRUE(WriteFile(damaged, DamagedPdf()));
    HANDLE readOut = nullptr;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartCliIntoPipe(
        W("--repair --journal " + Quote(dir / "scan.journal") + " " + Quote(dir / "tree")), 1,
        false, readOut, pi));
    // Read up to the start of the head's row, then no further.
    std::string out;
    const std::string headRow = std::string("\t") + kStatusRepaired + "\t";
    char c = 0;
    DWORD got = 0;
    while (out.find(headRow) == std::string::npos && ::ReadFile(readOut, &c, 1, &got, nullptr) &&
           got == 1)
        out += c;
    ASSERT_NE(out.find(headRow), std::string::npos) << out;
    HWND session = nullptr;
    for (int i = 0; i < 2000 && !session; ++i) {
        session = TopWindowOf(pi.dwProcessId, "FixerCliSession", false);
        Sleep(5);
    }
    ASSERT_NE(session, nullptr);
    SendMessageA(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageA(session, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // Windows may end the program as soon as WM_ENDSESSION has been answered.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(readOut);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (Exists(damaged)) {
        EXPECT_EQ(ReadFile(damaged), DamagedPdf()) << "a sound head under the damaged name";
    } else {
        EXPECT_EQ(ReadFile(dir / "tree\\doc.pdf"), PdfContent());
    }
}

// The bytes a process has to itself.
std::size_t PrivateBytesOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

// An undo of a journal of millions of unreadable lines, its rows going to an
// output no one reads: the rows waiting for it must not fill the memory.
TEST(Cli, AnUndoWhoseRowsNoOneReadsKeepsFewOfThemWaiting) {
    TempDir dir;
    constexpr std::size_t kLines = 1 << 20;
    const std::string journal = dir / "blank.journal";
    ASSERT_TRUE(
        WriteFile(journal, std::string(kJournalFirstLine) + "\r\n" + std::string(kLines, '\n')));
    HANDLE readOut = nullptr;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartCliIntoPipe(W("--undo " + Quote(journal)), 65536, false, readOut, pi));
    // The first row read, then none for a while.
    char buffer[65536];
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(readOut, buffer, 1, &got, nullptr));
    const std::size_t start = PrivateBytesOf(pi.hProcess);
    std::size_t most = start;
    for (int i = 0; i < 40; ++i) {
        Sleep(100);
        most = std::max(most, PrivateBytesOf(pi.hProcess));
    }
    // A row waiting takes some 100 bytes; all of them would take 100 MB.
    EXPECT_LT(most - start, 32u << 20);
    // Read again, the rows go on coming. Writing them all out takes minutes
    // here: the journal has nothing to undo, so the undo is ended.
    std::size_t lines = 0;
    for (const DWORD reading = GetTickCount(); GetTickCount() - reading < 1000;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(readOut, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) {
            Sleep(10);
        } else if (::ReadFile(readOut, buffer, sizeof buffer, &got, nullptr)) {
            lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
        }
    }
    EXPECT_GT(lines, 100u);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(readOut);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace
}  // namespace fixer::test
