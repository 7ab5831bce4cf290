#include "scan/summary.h"

#include <windows.h>

#include <string>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/scan_host.h"

namespace fixer {

void ScanSummary::Count(const Text& status) {
    if (status == kStatusFolderRepaired) {
        ++foldersReset;
    } else if (status == kStatusIniDeleted) {
        ++settingsDeleted;
    } else if (status == kStatusRepaired) {
        ++filesRestored;
    } else if (status == kStatusDamaged) {
        ++damagedReported;
    } else if (status == kStatusNameRepaired) {
        ++namesRepaired;
    } else if (status == kStatusRepairFailed || status == kStatusReadFailed ||
               status == kStatusNameRepairFailed || status == kStatusNotJournaled ||
               status == kStatusFolderRepairFailed || status == kStatusIniDeleteFailed) {
        ++failures;
        if (status == kStatusNotJournaled) ++notJournaled;
    }
}

Text SummaryText(const ScanSummary& s) {
    auto item = [](const char* name, int count) {
        return Text(name) + " " + std::to_string(count);
    };
    return item("修复目录", s.foldersReset) + "，" + item("删除病毒文件", s.settingsDeleted) +
           "，" + item("修复文件", s.filesRestored) + "，" + item("文件被破坏", s.damagedReported) +
           "，" + item("失败", s.failures) + "，" + item("修复文件名", s.namesRepaired);
}

JournalFileKind JournalFileKindOf(const WText& path) {
    FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsNull()) {
        const DWORD error = GetLastError();
        // No such file yet (a missing folder too: the journal then fails at
        // its first record, and the scan changes nothing).
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return JournalFileKind::kMissing;
        // A folder, a file held without sharing: nothing a scan may write to.
        return JournalFileKind::kOther;
    }
    // A device or a pipe is no journal, and a read from one can wait for
    // ever (a serial port, a pipe whose other end says nothing).
    if (GetFileType(h.Get()) != FILE_TYPE_DISK) return JournalFileKind::kOther;
    const Text first = Text(kJournalFirstLine) + "\r\n";
    Text head(first.size(), '\0');
    DWORD got = 0;
    if (!ReadFile(h.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr))
        return JournalFileKind::kOther;
    // Nothing yet, or a first line a crash cut short: nothing recorded.
    head.resize(got);
    if (IsFirstLineCutShort(head)) return JournalFileKind::kMissing;
    // A journal of the first version is appended to as well.
    return got == first.size() && (head == first || head == Text(kJournalFirstLineV1) + "\r\n")
               ? JournalFileKind::kJournal
               : JournalFileKind::kOther;
}

}  // namespace fixer
