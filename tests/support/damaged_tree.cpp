#include "tests/support/damaged_tree.h"

#include <windows.h>

#include <vector>

#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace fixer::test {

namespace {

constexpr DWORD kDisguise = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

const char kRecycleIni[] = "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n";
const char kOwnIni[] =
    "[.ShellClassInfo]\r\nIconResource=C:\\Windows\\system32\\imageres.dll,-3\r\n"
    "LocalizedResourceName=\xCE\xD2\xB5\xC4\xCE\xC4\xB5\xB5\r\n";  // 我的文档

struct Entry {
    std::string path;  // relative to the root
    std::string content;
    DWORD attrs;
};

}  // namespace

bool LayOutDamagedTree(const std::string& root) {
    const std::string bin = "\xBB\xD8\xCA\xD5\xD5\xBE";  // 回收站
    const std::string trail = "\x95\x5C";                // a character whose second byte is 0x5C
    const std::vector<std::string> folders = {
        bin,
        bin + "\\" + trail,
        bin + "\\deep",
        "plain",
    };
    const std::vector<Entry> files = {
        {"desktop.ini", kOwnIni, FILE_ATTRIBUTE_HIDDEN},
        {"healthy.pdf", PdfContent(500), FILE_ATTRIBUTE_ARCHIVE},
        {"notes.txt", FileContent("Minutes of the meeting.\r\n", 300), FILE_ATTRIBUTE_ARCHIVE},
        {bin + "\\desktop.ini", kRecycleIni, kDisguise},
        {bin + "\\\xB1\xA8\xB8\xE6 .pdf", DamagedPdf(700), FILE_ATTRIBUTE_HIDDEN},  // 报告 .pdf
        {bin + "\\ro .pdf", DamagedPdf(300), FILE_ATTRIBUTE_READONLY},
        {bin + "\\healthy .pdf", PdfContent(300), FILE_ATTRIBUTE_ARCHIVE},
        // Deleted under any case, and given back under its own.
        {bin + "\\" + trail + "\\DeskTop.INI", kRecycleIni, kDisguise},
        {bin + "\\" + trail + "\\" + trail + "  .doc",
         Damage(FileContent(SampleTypes()[1].head, 900)), FILE_ATTRIBUTE_ARCHIVE},
        {bin + "\\deep\\desktop.ini", "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {bin + "\\deep\\x .rar", Damage(FileContent(SampleTypes()[3].head, 200)),
         FILE_ATTRIBUTE_SYSTEM},
        {"plain\\a.jpg", FileContent(SampleTypes()[7].head, 400), FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const std::string& f : folders)
        if (!MakeDir(root + "\\" + f)) return false;
    int n = 0;
    for (const Entry& e : files) {
        std::string path = root + "\\" + e.path;
        if (!WriteFile(path, e.content) || !SetTimes(path, PastTime(n), PastTime(n + 1)) ||
            !SetFileAttributesA(path.c_str(), e.attrs))
            return false;
        n += 2;
    }
    // Folders last, deepest first, so nothing made inside them moves their times.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
        std::string path = root + "\\" + *f;
        if (!SetTimes(path, PastTime(n), PastTime(n + 1))) return false;
        n += 2;
    }
    for (const std::string& f : {bin, bin + "\\" + trail, bin + "\\deep"})
        if (!SetFileAttributesA((root + "\\" + f).c_str(), kDisguise)) return false;
    return true;
}

}  // namespace fixer::test
