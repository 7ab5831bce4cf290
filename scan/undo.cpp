#include "scan/undo.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "scan/files.h"
#include "scan/journal.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/scan_lock.h"

namespace fixer {

namespace {

bool Exists(const WText& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Another entry now has the path: the one the scan changed is gone.
bool Replaced(const FileId& recorded, const FileId& now) {
    return recorded.known && now.known && !(now == recorded);
}

// Works on files and folders alike, read-only ones included.
void RestoreTimes(const WText& path, const FileTimes& times) {
    if (!times.known) return;
    FileHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.IsNull()) SetFileTime(h.Get(), &times.created, &times.accessed, &times.written);
}

bool SetWord(const WText& path, DWORD attrs) {
    attrs &= kRestorableAttrs;
    // FILE_ATTRIBUTE_NORMAL is how "no attribute at all" is asked for.
    return SetFileAttributesW(path.c_str(), attrs ? attrs : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool ReadAt(HANDLE h, std::size_t count, Bytes& bytes) {
    bytes.assign(count, 0);
    DWORD got = 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return false;
    if (count == 0) return true;
    if (!ReadFile(h, bytes.data(), static_cast<DWORD>(count), &got, nullptr)) return false;
    bytes.resize(got);
    return true;
}

bool WriteAt(HANDLE h, const Bytes& bytes) {
    LARGE_INTEGER start{};
    DWORD written = 0;
    return SetFilePointerEx(h, start, nullptr, FILE_BEGIN) &&
           (bytes.empty() ||
            (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size())) &&
           FlushFileBuffers(h);
}

// The files this undo put back in place of deleted ones, with the identity
// each has now: an attribute record of the deleted file applies to them,
// whichever case of the name it was made under.
using Recreated = std::map<WText, FileId, FileNameLess>;

// The name a head's file had before a rename of the same journal, older than
// the head, gave it the name the head was written under (a scan that only
// reported renamed it, a later one with repair wrote its head), and the
// renamed file's identity.
struct EarlierName {
    WText path;
    FileId id;
};

// A file this undo renamed back: its identity under the name it had, and
// under the one it has again.
struct MovedBack {
    FileId before, after;
};

// A file the undo left under the name a rename gave it, and why.
struct KeptName {
    FileId id;
    const char* status;
};

// What the records read so far (the newer ones) tell about older ones.
struct Later {
    Recreated recreated;
    // By the name each has again.
    std::map<WText, MovedBack, FileNameLess> movedBack;
    // By the name each had before.
    std::map<WText, KeptName, FileNameLess> keptNewName;
    // The head-done lines not yet matched with their head, by path.
    std::map<WText, FILETIME, FileNameLess> headsDone;
    // By line: the last-write time a rename's file had from its head's
    // writing, for a rename that followed one.
    std::map<std::size_t, FILETIME> renamesLeft;
    // By line: a rename whose file had a head written before it, which its
    // undo is to put back next.
    std::set<std::size_t> renamesOfHeads;
    // By line: a head written under a name an older rename gave its file.
    std::map<std::size_t, EarlierName> headsRenamed;
    // By the name each had before: a file whose head, written under the name
    // a rename gave it, was left as the scan wrote it. Its rename leaves the
    // name too, for the same reason: a sound head under the damaged name
    // would stay so for good, since no scan takes the file for damaged.
    std::map<WText, KeptName, FileNameLess> headsKept;
};

// Whether the entry under the path now is another than the one recorded. A
// file this undo has just renamed back may have another identity under the
// name: FAT makes it from where the name lies in its folder, and a longer
// name can move it. It is still the file the record was made for.
bool ReplacedSince(const FileId& recorded, const FileId& now, const WText& path,
                   const Later& later) {
    if (!Replaced(recorded, now)) return false;
    auto moved = later.movedBack.find(path);
    return moved == later.movedBack.end() || !(moved->second.before == recorded) ||
           !(moved->second.after == now);
}

// An older record of a file the undo left under its new name is not undone
// for the same reason as its rename, not for want of the file: the status
// of the rename, or null when the record is of another file.
const char* KeptUnderNewName(const JournalRecord& r, const Later& later) {
    auto kept = later.keptNewName.find(r.path);
    if (kept == later.keptNewName.end() || Replaced(kept->second.id, r.id)) return nullptr;
    return kept->second.status;
}

const char* UndoAttributes(const JournalRecord& r, const Later& later) {
    // Whatever is under the name now is not the file the word was recorded
    // for, even where the record names no identity (version 1, or a word
    // with nothing to hide that a scan keeps none for).
    if (const char* kept = KeptUnderNewName(r, later)) return kept;
    DWORD now = GetFileAttributesW(r.path.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return kUndoMissing;
    if ((now & kRestorableAttrs) == (r.oldAttrs & kRestorableAttrs)) return kUndoNothing;
    // Only on the entry the scan changed, never on one made anew under its
    // name since. A link's word is its own, and so is the identity recorded.
    if (r.id.known) {
        FileId id = IdOfEntry(r.path);
        auto back = later.recreated.find(r.path);
        if (ReplacedSince(r.id, id, r.path, later) &&
            (back == later.recreated.end() || !(back->second == id)))
            return kUndoMissing;
    }
    // Archive is set by the system on every write, so only read-only, hidden
    // and system tell whether someone changed the word since. No time tells:
    // setting a word changes none, and a folder's last-write time moves with
    // every entry made or removed in it, the scan's own delete of its
    // desktop.ini among them.
    if ((now & 7) != (r.newAttrs & 7)) return kUndoChangedSince;
    return SetWord(r.path, r.oldAttrs) ? kUndoDone : kUndoFailed;
}

const char* UndoDelete(const JournalRecord& r, Recreated& recreated) {
    DWORD now = GetFileAttributesW(r.path.c_str());
    // A file there now is only compared, never written over, so its times
    // would decide nothing.
    if (now != INVALID_FILE_ATTRIBUTES) {
        if (now & FILE_ATTRIBUTE_DIRECTORY) return kUndoChangedSince;
        FileHandle h(CreateFileW(r.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        Bytes bytes;
        if (h.IsNull() || !GetFileSizeEx(h.Get(), &size)) return kUndoFailed;
        if (size.QuadPart != r.size) return kUndoChangedSince;
        if (!ReadAt(h.Get(), r.oldBytes.size(), bytes)) return kUndoFailed;
        return bytes == r.oldBytes ? kUndoNothing : kUndoChangedSince;
    }
    // Only into the folder it was deleted from, not one made anew since,
    // and not at all when that folder is gone.
    const WText parent = ParentFolder(r.path);
    const DWORD folder = GetFileAttributesW(parent.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
        return kUndoMissing;
    if (r.id.known && Replaced(r.id, IdOfPath(parent))) return kUndoMissing;
    {
        // CREATE_NEW: a file that appears meanwhile is never overwritten.
        FileHandle h(CreateFileW(r.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.IsNull()) return kUndoFailed;
        if (!WriteAt(h.Get(), r.oldBytes)) {
            h.Close();
            DeleteFileW(r.path.c_str());
            return kUndoFailed;
        }
    }
    RestoreTimes(r.path, r.times);
    bool ok = SetWord(r.path, r.oldAttrs);
    // Creating the file touched its folder's times; put back those the
    // deletion found.
    RestoreTimes(parent, r.dirTimes);
    if (ok) recreated[r.path] = IdOfPath(r.path);
    return ok ? kUndoDone : kUndoFailed;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A head whose file is not under its name: that older rename, undone, took
// it back to its earlier name, and there it is as it was before the scan
// (undone before) or as someone left it since. Either way nothing is written.
const char* UndoHeadUnderEarlierName(const JournalRecord& r, const EarlierName* earlier) {
    if (!earlier) return kUndoMissing;
    FileHandle h = OpenFileForReading(earlier->path);
    if (h.IsNull()) return Exists(earlier->path) ? kUndoFailed : kUndoMissing;
    Bytes now;
    if (!ReadAt(h.Get(), r.oldBytes.size(), now)) return kUndoFailed;
    if (now == r.oldBytes) return kUndoNothing;
    // Journals of version 1 have no identity on a head; their renames have.
    if (Replaced(r.id.known ? r.id : earlier->id, IdOf(h.Get()))) return kUndoMissing;
    return kUndoChangedSince;
}

// left: the last-write time the scan left on the file (its head-done), or
// null when the journal has none for this head. earlier: where an older
// rename of the journal puts the file back, or null.
const char* UndoHead(const JournalRecord& r, const FILETIME* left, const EarlierName* earlier,
                     const Later& later) {
    // The file left under its new name keeps its head; the name's file now
    // is another, though a record of version 1 names no identity.
    if (const char* kept = KeptUnderNewName(r, later)) return kept;
    Bytes now;
    {
        FileHandle h(CreateFileW(r.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.IsNull()) {
            if (!Exists(r.path)) return UndoHeadUnderEarlierName(r, earlier);
            // Open in a viewer that lets others read, or read-only: what
            // cannot be written may still need nothing written (undone
            // before), which reading tells.
            FileHandle reading = OpenFileForReading(r.path);
            if (reading.IsNull() || !ReadAt(reading.Get(), r.oldBytes.size(), now))
                return kUndoFailed;
            if (ReplacedSince(r.id, IdOf(reading.Get()), r.path, later))
                return UndoHeadUnderEarlierName(r, earlier);
            return now == r.oldBytes ? kUndoNothing : kUndoFailed;
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h.Get(), &size) || !ReadAt(h.Get(), r.oldBytes.size(), now))
            return kUndoFailed;
        // The very file the scan wrote: a new file under the name, even with
        // the same size and head, is left alone, and one with the old head
        // does not make the scan's change undone (the file it went to may
        // be elsewhere).
        if (ReplacedSince(r.id, IdOf(h.Get()), r.path, later))
            return UndoHeadUnderEarlierName(r, earlier);
        if (now == r.oldBytes) return kUndoNothing;
        if (now != r.newBytes || size.QuadPart != r.size) return kUndoChangedSince;
        // Written again since, even to the same size and head. Only the
        // last-write time tells: a file deleted and made anew keeps its
        // creation time for a while (tunnelling), and identity covers that.
        if (left) {
            FILETIME written{};
            if (!GetFileTime(h.Get(), nullptr, nullptr, &written)) return kUndoFailed;
            if (!SameTime(written, *left)) return kUndoChangedSince;
        }
        // The rename that gave the file this name is undone next, and could
        // not be with its earlier name taken: the damaged head would stay
        // under the mended name.
        if (earlier && Exists(earlier->path)) return kUndoNameTaken;
        if (!WriteAt(h.Get(), r.oldBytes)) return kUndoFailed;
    }
    // Set once the handle that wrote is closed, so no close stamps it again.
    RestoreTimes(r.path, r.times);
    return kUndoDone;
}

// Whether the file under a rename's old name, with an identity other than
// the one recorded, is still the scan's file, renamed back by an earlier
// undo: on a volume whose identities follow where a name lies, the longer
// old name can have moved it. There it is known by what it holds, exactly
// as that undo left it: the head the rename found, or, where the undo went
// on to put back the head written before the rename, that head's inverse.
// So the file's own head record finds it undone already.
bool MovedBackEarlier(const JournalRecord& r, bool headFollows) {
    FileHandle h = OpenFileForReading(r.path);
    if (h.IsNull() || !IdsFollowNamePlace(h.Get()) || FileLength(h) != r.size) return false;
    Bytes head;
    if (!ReadAt(h.Get(), r.newBytes.size(), head)) return false;
    return headFollows ? head == InvertBytes(r.newBytes) : head == r.newBytes;
}

// left: the last-write time the scan left on the file when it wrote its head
// back just before the rename, or null when it did not.
// headFollows: the file's head is to be put back next.
const char* MoveBack(const JournalRecord& r, const FILETIME* left, bool headFollows, Later& later) {
    bool oldThere = Exists(r.path);
    // Under its old name already, or gone: only the file the scan renamed is
    // found renamed back; another under that name says nothing of it.
    auto underOldName = [&] {
        if (!r.id.known) return kUndoNothing;
        const FileId now = IdOfPath(r.path);
        if (!ReplacedSince(r.id, now, r.path, later)) return kUndoNothing;
        if (!MovedBackEarlier(r, headFollows)) return kUndoMissing;
        // Its older records find it by the identity it has now.
        later.movedBack[r.path] = MovedBack{r.id, now};
        return kUndoNothing;
    };
    if (!Exists(r.newPath)) return oldThere ? underOldName() : kUndoMissing;
    FileId id = IdOfPath(r.newPath);
    // Another file under the new name: ours never got it, or left it again.
    if (r.id.known && id.known && !(id == r.id)) return oldThere ? underOldName() : kUndoMissing;
    if (oldThere) return kUndoNameTaken;
    {
        // Only the file as the scan left it goes back to its old name. One
        // whose head is to be put back next must take that write: another
        // program that holds it and lets no one write would leave its
        // repaired head under the damaged name.
        FileHandle h = headFollows || left
                           ? FileHandle(CreateFileW(r.newPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
                           : OpenFileForReading(r.newPath);
        Bytes head;
        if (h.IsNull() || !ReadAt(h.Get(), r.newBytes.size(), head)) return kUndoFailed;
        if (FileLength(h) != r.size || head != r.newBytes) return kUndoChangedSince;
        // Saved since beyond its head, to the same size: the user's file
        // keeps the name it was saved under.
        if (left) {
            FILETIME written{};
            if (!GetFileTime(h.Get(), nullptr, nullptr, &written)) return kUndoFailed;
            if (!SameTime(written, *left)) return kUndoChangedSince;
        }
    }
    if (!MoveFileW(r.newPath.c_str(), r.path.c_str())) return kUndoFailed;
    later.movedBack[r.path] = MovedBack{id, IdOfPath(r.path)};
    RestoreTimes(ParentFolder(r.path), r.dirTimes);
    return kUndoDone;
}

const char* UndoRename(const JournalRecord& r, const FILETIME* left, bool headFollows,
                       Later& later) {
    auto headKept = later.headsKept.find(r.path);
    const char* status = headKept != later.headsKept.end() && !Replaced(headKept->second.id, r.id)
                             ? headKept->second.status
                             : MoveBack(r, left, headFollows, later);
    // Each of these leaves the scan's file under its new name.
    if (status == kUndoChangedSince || status == kUndoNameTaken || status == kUndoFailed)
        later.keptNewName[r.path] = KeptName{r.id, status};
    return status;
}

// Null for a line that is no change of its own (a head-done).
const char* UndoRecord(const JournalRecord& r, std::size_t line, Later& later) {
    switch (r.kind) {
        case JournalRecord::Kind::kAttributes:
            return UndoAttributes(r, later);
        case JournalRecord::Kind::kDelete:
            return UndoDelete(r, later.recreated);
        case JournalRecord::Kind::kHead: {
            auto renamed = later.headsRenamed.find(line);
            const EarlierName* earlier =
                renamed == later.headsRenamed.end() ? nullptr : &renamed->second;
            auto done = later.headsDone.find(r.path);
            FILETIME left{};
            const bool timed = done != later.headsDone.end();
            if (timed) {
                left = done->second;
                later.headsDone.erase(done);
            }
            const char* status = UndoHead(r, timed ? &left : nullptr, earlier, later);
            if (earlier &&
                (status == kUndoChangedSince || status == kUndoNameTaken || status == kUndoFailed))
                later.headsKept[earlier->path] = KeptName{earlier->id, status};
            return status;
        }
        case JournalRecord::Kind::kRename: {
            auto left = later.renamesLeft.find(line);
            return UndoRename(r, left == later.renamesLeft.end() ? nullptr : &left->second,
                              later.renamesOfHeads.count(line) != 0, later);
        }
        case JournalRecord::Kind::kHeadDone:
            later.headsDone[r.path] = r.leftWritten;
            return nullptr;
    }
    return kUndoBadRecord;
}

bool ReadJournal(const WText& path, Text& content, DWORD& openError) {
    // No write sharing: a journal still being written is not undone.
    FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    openError = h.IsNull() ? GetLastError() : ERROR_SUCCESS;
    LARGE_INTEGER size{};
    // A device or a pipe holds no journal, and a read from one can wait for ever.
    if (h.IsNull() || GetFileType(h.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(h.Get(), &size) ||
        size.QuadPart > kMaxJournalBytes)
        return false;
    try {
        content.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD got = 0;
    return content.empty() ||
           (ReadFile(h.Get(), content.data(), static_cast<DWORD>(content.size()), &got, nullptr) &&
            got == content.size());
}

}  // namespace

int UndoJournal(const WText& journalPath, const std::function<void(const UndoRow&)>& report) {
    if (journalPath.empty()) return kUndoUnreadable;
    // The paths of the journal name the disk as the scan saw it.
    WholeDiskView wholeDisk;
    Text content;
    DWORD openError = ERROR_SUCCESS;
    if (!ReadJournal(journalPath, content, openError)) {
        // Held for writing while a scan runs: most likely that scan's own
        // journal, which is busy rather than unreadable.
        if (openError == ERROR_SHARING_VIOLATION && !ScanLock().Held()) return kUndoBusy;
        return kUndoUnreadable;
    }
    // Whole lines only: a last line without its end was cut short by a crash,
    // and its change was never made. Lines are found where they are read,
    // never listed: a journal of nothing but line ends would take many times
    // its size so.
    auto lineAt = [&](std::size_t start, std::size_t end) {  // end: its '\n'
        std::size_t length = end - start;
        if (length > 0 && content[end - 1] == '\r') --length;
        return content.substr(start, length);
    };
    // A scan killed between creating its journal and finishing the first
    // line had changed nothing yet: nothing to undo.
    const std::size_t firstEnd = content.find('\n');
    if (firstEnd == Text::npos)
        return IsFirstLineCutShort(content) ? kUndoAllDone : kUndoUnreadable;
    const Text firstLine = lineAt(0, firstEnd);
    if (firstLine != kJournalFirstLine && firstLine != kJournalFirstLineV1) return kUndoUnreadable;
    // A scan at work could take a head just put back for damage again and
    // write it over, or hold the very file the undo must open.
    ScanLock lock;
    if (!lock.Held()) return kUndoBusy;
    const std::size_t lineCount =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    // A version line governs the records after it: those before the first
    // line of version 2 are of version 1.
    std::size_t firstV2 = firstLine == kJournalFirstLine ? 0 : lineCount;
    auto versionOf = [&](std::size_t i) { return i >= firstV2 ? 2 : 1; };

    int result = kUndoAllDone;
    Later later;
    // Oldest first: which head-done a rename follows. A head written anew
    // under the name, or a rename that took the time, leaves none pending.
    // And which head went to a file under the name a rename gave it: once
    // undone, that file is back under its earlier name, where a second undo
    // must look for it to find it as it was, not gone.
    {
        // By path as the file system tells paths apart: two scans of one
        // folder typed in other letters record the same files.
        std::map<WText, FILETIME, FileNameLess> pending;
        std::map<WText, EarlierName, FileNameLess> renamedTo;
        std::set<WText, FileNameLess> headsWritten;
        for (std::size_t i = 1, start = firstEnd + 1; i < lineCount; ++i) {
            const std::size_t end = content.find('\n', start);
            const Text l = lineAt(start, end);
            start = end + 1;
            if (l == kJournalFirstLine && firstV2 == lineCount) firstV2 = i;
            const bool head = l.compare(0, 5, "head\t") == 0;
            const bool done = l.compare(0, 10, "head-done\t") == 0;
            const bool rename = l.compare(0, 7, "rename\t") == 0;
            JournalRecord record;
            if (!(head || done || rename) || !ParseRecord(l, record, versionOf(i))) continue;
            if (done) {
                pending[record.path] = record.leftWritten;
                continue;
            }
            if (head) headsWritten.insert(record.path);
            if (rename && headsWritten.erase(record.path) != 0) later.renamesOfHeads.insert(i);
            if (rename) {
                renamedTo.erase(record.path);
                renamedTo[record.newPath] = EarlierName{record.path, record.id};
            } else if (auto to = renamedTo.find(record.path); to != renamedTo.end()) {
                later.headsRenamed[i] = to->second;
            }
            auto found = pending.find(record.path);
            if (found == pending.end()) continue;
            if (rename) later.renamesLeft[i] = found->second;
            pending.erase(found);
        }
    }
    // Newest first, each line found back from the end of the one after it.
    for (std::size_t i = lineCount - 1, end = content.rfind('\n'); i >= 1; --i) {
        const std::size_t start = content.rfind('\n', end - 1) + 1;
        const Text l = lineAt(start, end);
        end = start - 1;
        if (l == kJournalFirstLine) continue;
        UndoRow row;
        row.index = static_cast<int>(i);
        JournalRecord record;
        if (ParseRecord(l, record, versionOf(i))) {
            const char* status = UndoRecord(record, i, later);
            if (!status) continue;
            row.status = status;
            row.path = PlainPath(record.path);
        } else {
            row.status = kUndoBadRecord;
        }
        if (row.status != kUndoDone && row.status != kUndoNothing) result = kUndoIncomplete;
        report(row);
    }
    return result;
}

void UndoCounts::Count(const Text& status) {
    if (status == kUndoDone) {
        ++done;
    } else if (status == kUndoNothing) {
        ++nothing;
    } else {
        ++left;
    }
}

Text UndoCounts::Summary() const {
    return "已撤销 " + std::to_string(done) + "，无需撤销 " + std::to_string(nothing) +
           "，未撤销 " + std::to_string(left);
}

}  // namespace fixer
