// A write-ahead journal of every change a scan makes on disk. Before a
// change, the scan asks the journal to record it; the record holds what the
// change is about to destroy (an attribute word, a whole desktop.ini, the
// bytes of a head, an old name) and what the change will leave, and it is on
// disk (flushed) before the call returns. A change whose record could not be
// written is not made. Undo (scan/undo.h) reads the journal back. The text
// of the file, line by line, is in scan/journal_format.h.
#pragma once

#include <windows.h>

#include <utility>

#include "scan/files.h"
#include "scan/identity.h"
#include "scan/journal_format.h"
#include "scan/text.h"

namespace fixer {

// The attribute bits SetFileAttributesA can set; undo restores these.
inline constexpr DWORD kRestorableAttrs = 0x3127;

// What the journal says about a change it was asked to record.
enum class JournalEntry {
    kRecorded,  // durable on disk: make the change
    kNoChange,  // the change would change nothing, or its target is gone: skip it
    kFailed,    // not recorded: do not make the change
    // The entry could not be read whole for its record (another program
    // holds it, or it is larger than a record keeps): the change is not
    // made, and it is the change that failed, not the journal.
    kUnreadable,
};

// The folder holding the entry a path names, as a path that opens it.
WText ParentFolder(const WText& path);
// The file a delete's record saves, open to be read whole with no one writing
// it, and its information; null when no record can save it (held by a
// writer, a folder, larger than a record keeps).
FileHandle OpenToSave(const WText& path, BY_HANDLE_FILE_INFORMATION& info);
// The file a rename's record reads and RenameOpenFile then renames: the entry
// itself, as a rename by name takes it (a link, never its target), shared
// with no one who would delete or rename it; null when it cannot be had so.
FileHandle OpenToRename(const WText& path);
// Times read through a handle opened on the entry itself.
FileTimes TimesOf(HANDLE h);
FileTimes TimesOfPath(const WText& path);  // files and folders alike

// The journal a scan writes. Nothing is created until the first record, so
// a scan that changes nothing leaves no file. An existing journal is
// appended to, never truncated, so an earlier scan can still be undone; a
// file that is not a journal is never written to. Used by one thread.
class Journal {
  public:
    explicit Journal(WText path) : path_(std::move(path)) {}
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const WText& Path() const { return path_; }
    // True once a record is on disk.
    bool Written() const { return records_ > 0; }
    // Lets go of the file (undo refuses a journal still open for writing);
    // a later record opens it again and appends.
    void Close() { file_.Close(); }

    // Before SetFileAttributesOf (path, attrs).
    JournalEntry Attributes(const WText& path, int attrs);
    // The same, with the word and identity the caller has just read from the
    // entry.
    JournalEntry Attributes(const WText& path, DWORD old, int attrs, const FileId& id);
    // Records held to go out with the next record written: one write and
    // one flush for them all. WriteHeldRecords says whether they are on disk, writing
    // them alone if no record took them along; only then may their changes
    // be made. A held record whose change is never made (the scan stopped
    // first) is harmless: undo finds the entry as it was and leaves it.
    // A reset to attrs that the caller is about to make, with the word it
    // has just read.
    void HoldAttributes(const WText& path, DWORD old, int attrs, const FileId& id);
    // A rename: as Rename, but held (kRecorded) rather than written.
    JournalEntry HoldRename(const WText& oldPath, const WText& newPath, const Bytes& head,
                            FileHandle& file);
    // kRecorded, kFailed, or kNoChange when nothing was held.
    JournalEntry WriteHeldRecords();
    // Before DeleteFileAt (path): the file's bytes, attributes and times.
    JournalEntry Delete(const WText& path);
    // Before writing newHead at the start of the open file, over oldHead.
    JournalEntry Head(const WText& path, const FileHandle& file, const Bytes& oldHead,
                      const Bytes& newHead);
    // Before renaming oldPath to newPath, with RenameOpenFile through `file`,
    // which holds the file from its record on (kRecorded only), letting no
    // one else rename, replace or delete it: the file renamed is the one
    // recorded. Its head must still be `head`, the one the scan judged or
    // wrote; a file that is no longer that one is not renamed (kNoChange).
    JournalEntry Rename(const WText& oldPath, const WText& newPath, const Bytes& head,
                        FileHandle& file);
    // Once the head recorded last is written and its file closed: the
    // last-write time that left, so undo can tell the file written again
    // since, even to the same size and head. kNoChange when path is not that
    // head's, or another file has taken it meanwhile.
    JournalEntry HeadDone(const WText& path);

  private:
    // The record of a rename, read from the file; kRecorded when it is ready.
    JournalEntry RenameRecord(const WText& oldPath, const WText& newPath, const Bytes& head,
                              JournalRecord& r, FileHandle& file);
    void HoldRecord(const JournalRecord& record);
    JournalEntry Append(const JournalRecord& record);
    // Writes whole lines, then flushes them.
    JournalEntry AppendLines(const Text& lines, int count);
    bool Open();

    WText path_;
    FileHandle file_;
    bool broken_ = false;
    int records_ = 0;
    // The bytes in the file while it is open.
    std::int64_t size_ = 0;
    // The version line that must precede the next record, when the file
    // holds records of an older version.
    Text versionLine_;
    // The last attribute record: the walk resets a folder several times in a
    // row, and once recorded and made, the same reset changes nothing more.
    WText lastAttrPath_;
    DWORD lastAttrTarget_ = 0;
    // The head recorded last, until its head-done is written.
    WText lastHeadPath_;
    FileId lastHeadId_;
    // Lines of held records not written yet, and how many.
    Text held_;
    int heldCount_ = 0;
    // What became of the held lines that the last record took along.
    JournalEntry heldResult_ = JournalEntry::kNoChange;
};

// Where the window program keeps the journal of a scan starting now:
// %LOCALAPPDATA%\Corvane\Fixer\journals\scan-YYYYMMDD-HHMMSS-mmm.journal
// (local time), with the folders created. Empty when no such folder can be
// had; a Journal with an empty path records nothing, so nothing is changed.
WText DefaultJournalPath();

}  // namespace fixer
