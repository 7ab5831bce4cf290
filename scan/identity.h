// Which file or folder an entry is, told apart from every other one on the
// machine: the volume serial and the file index. The walk's loop guard and
// the journal read it here alike, so a folder reached through a link and a
// file changed by a scan are known by one and the same mark.
#pragma once

#include <windows.h>

#include <cstdint>

#include "scan/text.h"

namespace fixer {

struct FileId {
    DWORD volume = 0;
    std::uint64_t index = 0;
    // False when it could not be read, or the file system gives no index of
    // its own: 0 for every entry (some network ones), or all ones (what a
    // file system answers for an entry it cannot number). Such an entry
    // cannot be told from another, and equals nothing.
    bool known = false;
    bool operator==(const FileId& other) const {
        return known && other.known && volume == other.volume && index == other.index;
    }
    // An order for sets of known identities.
    bool operator<(const FileId& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

// The identity in what GetFileInformationByHandle gave.
FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info);
// Of an open entry; unknown when it cannot be read.
FileId IdOf(HANDLE h);
// The attribute word and identity of an open entry from one call; false when
// neither could be read.
bool WordAndIdOf(HANDLE h, DWORD& attrs, FileId& id);
// Of the entry a path names, files and folders alike, links followed to
// their target; unknown when it cannot be opened.
FileId IdOfPath(const WText& path);
// Of the entry a path names itself: a link's own, not its target's.
FileId IdOfEntry(const WText& path);

// Whether the open entry's volume makes identities from where a name lies in
// its folder (FAT, FAT32, exFAT), so that renaming the entry to a longer
// name can give it another. Microsoft's BY_HANDLE_FILE_INFORMATION remarks:
// on FAT "the file ID is generated from the first cluster of the containing
// directory and the byte offset within the directory of the entry".
bool IdsFollowNamePlace(HANDLE h);
// Takes every volume from now on for one that does. For tests, as no volume
// here is such.
void TakeVolumesForFatForTests(bool on);

}  // namespace fixer
