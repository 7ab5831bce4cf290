// What a scan did, counted from its rows: the few numbers a person wants at
// the end of a scan instead of reading thousands of rows. The console and the
// window count the same way and say it in the same words.
#pragma once

#include "scan/text.h"

namespace fixer {

// The program's version, as its version resource gives it.
inline constexpr const char* kProgramVersion = "2.2";

struct ScanSummary {
    int foldersReset = 0;     // ----------修复目录
    int settingsDeleted = 0;  // ----------删除病毒文件
    int filesRestored = 0;    // 修复
    int damagedReported = 0;  // 文件被破坏
    int failures = 0;         // every row of a change tried and not made, or not judged
    int namesRepaired = 0;    // ----------修复文件名
    // Of the failures, the changes not made because the journal could not
    // take their records (未记录,未修改): one cause, said once at the end.
    int notJournaled = 0;

    // Counts one row by its status; rows of no scan status count nowhere.
    void Count(const Text& status);
    // Changes made on disk, which an undo could take back.
    int Changes() const { return foldersReset + settingsDeleted + filesRestored + namesRepaired; }
};

// One line: every count, with its name, in a fixed order.
Text SummaryText(const ScanSummary& summary);

// Whether a file can be taken for a journal: kMissing (no file, or an empty
// one: a journal is begun there), kJournal (it starts with the journal's
// first line), or kOther (anything else: a scan must not write to it).
enum class JournalFileKind { kMissing, kJournal, kOther };
JournalFileKind JournalFileKindOf(const WText& path);

}  // namespace fixer
