// A write-ahead journal of every change a scan makes on disk. Before a
// change, the scan asks the journal to record it; the record holds what the
// change is about to destroy (an attribute word, a whole desktop.ini, the
// bytes of a head, an old name) and what the change will leave, and it is on
// disk (flushed) before the call returns. A change whose record could not be
// written is not made. Undo (scan/undo.h) reads the journal back.
//
// The file is plain text, one record a line, fields separated by a TAB:
//   [fixer-journal 2]
//   attr    PATH  OLD-WORD  NEW-WORD  FILE-ID
//   delete  PATH  ATTRS  CREATED  ACCESSED  WRITTEN  DIR-CREATED  DIR-ACCESSED  DIR-WRITTEN  DIR-ID
//   BYTES head    PATH  SIZE  CREATED  ACCESSED  WRITTEN  FILE-ID  OLD-HEAD  NEW-HEAD rename
//   OLD-PATH  NEW-PATH  FILE-ID  SIZE  HEAD  DIR-CREATED  DIR-ACCESSED  DIR-WRITTEN
// Paths are absolute and exact: their UTF-16 names in UTF-8, every byte
// outside 0x21..0x7E and '%' written as %XX; attribute words are 0x-hex; byte
// runs are plain hex; times are UTC, YYYY-MM-DDTHH:MM:SS.FFFFFFFZ, or "-"
// when unknown; FILE-ID and DIR-ID are VOLUME:INDEX in hex, or "-" (DIR-ID:
// the folder that held the file). Journals of version 1 (paths in the ANSI
// code page, no FILE-ID on attr and head, no DIR-ID) are still read.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "scan/files.h"
#include "scan/text.h"

namespace fixer {

// The first line of every journal. It begins with '[' so that the damage
// test always takes a journal that lies inside a scanned tree for a healthy
// file.
inline constexpr const char* kJournalFirstLine = "[fixer-journal 2]";
inline constexpr const char* kJournalFirstLineV1 = "[fixer-journal 1]";

// The largest file a delete record holds: a desktop.ini is a few hundred
// bytes, and one larger than this is left in place, unrecorded. Undo refuses
// a delete record larger than a scan writes.
inline constexpr std::int64_t kMaxSavedFileSize = 1 << 20;

// The attribute bits SetFileAttributesA can set; undo restores these.
inline constexpr DWORD kRestorableAttrs = 0x3127;

// What the journal says about a change it was asked to record.
enum class JournalEntry {
    kRecorded,  // durable on disk: make the change
    kNoChange,  // the change would change nothing, or its target is gone: skip it
    kFailed,    // not recorded: do not make the change
};

// The parts of a record, as written and as read back.
struct FileTimes {
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    bool known = false;
};

struct FileId {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    bool operator==(const FileId& other) const {
        return known && other.known && volume == other.volume && index == other.index;
    }
};

struct JournalRecord {
    enum class Kind { kAttributes, kDelete, kHead, kRename } kind = Kind::kAttributes;
    WText path;     // the path changed (\\?\ form); the old path of a rename
    WText newPath;  // rename only
    DWORD oldAttrs = 0;
    DWORD newAttrs = 0;     // attr only: the word the change sets
    std::int64_t size = 0;  // head and rename: of the file as the change leaves it
    FileTimes times;        // delete and head: of the file
    FileTimes dirTimes;     // delete and rename: of the folder holding it
    FileId id;              // attr, head and rename: of the entry; delete: of its folder
    Bytes oldBytes;         // delete: the whole file; head: the bytes overwritten
    Bytes newBytes;         // head: the bytes written; rename: the file's head
};

Text FormatRecord(const JournalRecord& record);
// False when the line is not a whole, well-formed record of that version
// (1 or 2) with absolute paths.
bool ParseRecord(const Text& line, JournalRecord& record, int version = 2);

// Percent-encoding of paths, so any byte a name can hold survives a line.
Text EncodePath(const Text& path);
bool DecodePath(const Text& field, Text& path);

// The folder holding the entry a path names, as a path that opens it.
WText ParentFolder(const WText& path);
// Times and identity read through a handle opened on the entry itself.
FileTimes TimesOf(HANDLE h);
FileId IdOf(HANDLE h);
// The attribute word and identity of an open entry; false when unknown.
bool WordAndIdOf(HANDLE h, DWORD& attrs, FileId& id);
FileTimes TimesOfPath(const WText& path);  // files and folders alike
FileId IdOfPath(const WText& path);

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
    JournalEntry HoldRename(const WText& oldPath, const WText& newPath);
    // kRecorded, kFailed, or kNoChange when nothing was held.
    JournalEntry WriteHeldRecords();
    // Before DeleteFileAt (path): the file's bytes, attributes and times.
    JournalEntry Delete(const WText& path);
    // Before writing newHead at the start of the open file, over oldHead.
    JournalEntry Head(const WText& path, const FileHandle& file, const Bytes& oldHead,
                      const Bytes& newHead);
    // Before RenameFile (oldPath, newPath).
    JournalEntry Rename(const WText& oldPath, const WText& newPath);

  private:
    // The record of a rename, read from the file; kRecorded when it is ready.
    JournalEntry RenameRecord(const WText& oldPath, const WText& newPath, JournalRecord& r);
    void HoldRecord(const JournalRecord& record);
    JournalEntry Append(const JournalRecord& record);
    // Writes whole lines, then flushes them.
    JournalEntry AppendLines(const Text& lines, int count);
    bool Open();

    WText path_;
    FileHandle file_;
    bool broken_ = false;
    int records_ = 0;
    // The version line that must precede the next record, when the file
    // holds records of an older version.
    Text versionLine_;
    // The last attribute record: the walk resets a folder several times in a
    // row, and once recorded and made, the same reset changes nothing more.
    WText lastAttrPath_;
    DWORD lastAttrTarget_ = 0;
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
