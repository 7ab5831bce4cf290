// The text of a journal (scan/journal.h): its version line, one record a
// line, and how every field of a record is written and read back.
//
// One record a line, fields separated by a TAB:
//   [fixer-journal 2]
//   attr    PATH  OLD-WORD  NEW-WORD  FILE-ID
//   delete  PATH  ATTRS  CREATED  ACCESSED  WRITTEN
//           DIR-CREATED  DIR-ACCESSED  DIR-WRITTEN  DIR-ID  BYTES
//   head    PATH  SIZE  CREATED  ACCESSED  WRITTEN  FILE-ID  OLD-HEAD  NEW-HEAD
//   head-done  PATH  WRITTEN
//   rename  OLD-PATH  NEW-PATH  FILE-ID  SIZE  HEAD  DIR-CREATED  DIR-ACCESSED  DIR-WRITTEN
// (delete is one line, shown on two here.) Paths are absolute and exact:
// their UTF-16 names in UTF-8 (a surrogate without its partner, which a
// Windows name may hold, as the three bytes of its code point), every byte
// outside 0x21..0x7E and '%' written as %XX; attribute words are 0x-hex;
// byte runs are plain hex; times are UTC, YYYY-MM-DDTHH:MM:SS.FFFFFFFZ (the
// year in five digits from 10000 on), "-" for one that no date names (left
// as it is by undo), or "-" thrice when unknown; FILE-ID and DIR-ID are VOLUME:INDEX in hex, or "-"
// (DIR-ID: the folder that held the file).
// The times of delete and head are the file's before the change, put back
// by undo. head-done follows a head once the head is written and its file
// closed (a close may stamp the time again), with the last-write time the
// scan left; it belongs to the nearest head record of that path before it.
// Undo leaves a head whose file has another last-write time now, as written
// again since even with the same size and head. A scan killed in between,
// and scans before head-done was added, left none: such a head undoes on
// identity, size and head alone. A reader that knows no head-done takes it
// for an unreadable line and acts on nothing for it, so the version stays 2.
// Journals of version 1 (paths in the ANSI code page, no FILE-ID on attr and
// head, no DIR-ID, no head-done) are still read.
#pragma once

#include <windows.h>

#include <cstdint>

#include "scan/identity.h"
#include "scan/text.h"

namespace fixer {

// The first line of every journal. It begins with '[' so that the damage
// test always takes a journal that lies inside a scanned tree for a healthy
// file.
inline constexpr const char* kJournalFirstLine = "[fixer-journal 2]";
inline constexpr const char* kJournalFirstLineV1 = "[fixer-journal 1]";

// Whether the bytes are the start of a first line (with its "\r\n") and no
// more: a journal cut short by a crash while its first line was written,
// which records nothing. Nothing at all counts too.
bool IsFirstLineCutShort(const Text& bytes);

// The largest file a delete record holds: a desktop.ini is a few hundred
// bytes, and one larger than this is left in place, unrecorded. Undo refuses
// a delete record larger than a scan writes.
inline constexpr std::int64_t kMaxSavedFileSize = 1 << 20;
// The largest journal undo reads. A scan writes no record that would take its
// journal past it (the change is refused, as for a full disk), so that every
// journal it leaves can be undone.
inline constexpr std::int64_t kMaxJournalBytes = std::int64_t{256} << 20;

// The parts of a record, as written and as read back.
struct FileTimes {
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    bool known = false;
};

struct JournalRecord {
    enum class Kind { kAttributes, kDelete, kHead, kRename, kHeadDone } kind = Kind::kAttributes;
    WText path;     // the path changed (\\?\ form); the old path of a rename
    WText newPath;  // rename only
    DWORD oldAttrs = 0;
    DWORD newAttrs = 0;      // attr only: the word the change sets
    std::int64_t size = 0;   // head and rename: of the file as the change leaves it
    FileTimes times;         // delete and head: of the file before the change
    FileTimes dirTimes;      // delete and rename: of the folder holding it
    FileId id;               // attr, head and rename: of the entry; delete: of its folder
    Bytes oldBytes;          // delete: the whole file; head: the bytes overwritten
    Bytes newBytes;          // head: the bytes written; rename: the file's head
    FILETIME leftWritten{};  // head-done: the last-write time the head's writing left
};

Text FormatRecord(const JournalRecord& record);
// False when the line is not a whole, well-formed record of that version
// (1 or 2) with absolute paths.
bool ParseRecord(const Text& line, JournalRecord& record, int version = 2);

// Percent-encoding of paths, so any byte a name can hold survives a line.
Text EncodePath(const Text& path);
bool DecodePath(const Text& field, Text& path);

}  // namespace fixer
