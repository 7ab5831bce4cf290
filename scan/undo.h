// Takes back the changes a journal (scan/journal.h) records, newest first.
// Each change is undone only while its target is still what the scan left
// (the head it wrote, the size, the last-write time where the journal kept
// it, the new name, the attribute bits it set);
// anything the user changed since is left alone and reported. A record
// whose change was never made (a scan stopped between the two) finds the
// old state in place and counts as nothing to undo, and so does every change
// of a journal undone before: undoing twice changes nothing the second time.
#pragma once

#include <functional>

#include "scan/text.h"

namespace fixer {

// Row statuses of an undo.
inline constexpr const char* kUndoDone = "已撤销";
inline constexpr const char* kUndoNothing = "无需撤销";
inline constexpr const char* kUndoChangedSince = "已被改动,未撤销";
inline constexpr const char* kUndoMissing = "找不到,未撤销";
inline constexpr const char* kUndoNameTaken = "原名已被占用,未撤销";
inline constexpr const char* kUndoFailed = "撤销失败";
inline constexpr const char* kUndoBadRecord = "记录无法读取";

// Exit codes of an undo.
inline constexpr int kUndoAllDone = 0;     // every change undone or nothing to undo
inline constexpr int kUndoIncomplete = 1;  // at least one change left in place
inline constexpr int kUndoUnreadable = 2;  // no journal could be read at that path
inline constexpr int kUndoBusy = 4;        // a scan or another undo was running: nothing undone

struct UndoRow {
    int index = 0;  // the record's line in the journal, the first version line being 0
    Text status;
    WText path;  // the path the change was made to; the old name of a rename
};

// Undoes every record of the journal, newest first, reporting one row each
// (a head-done line is no change of its own, and gets none).
int UndoJournal(const WText& journalPath, const std::function<void(const UndoRow&)>& report);

// The rows of an undo counted by what became of their changes.
struct UndoCounts {
    int done = 0;
    int nothing = 0;
    int left = 0;
    void Count(const Text& status);
    // "已撤销 N，无需撤销 M，未撤销 K"
    Text Summary() const;
};

}  // namespace fixer
