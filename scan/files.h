// Thin wrappers of the Win32 file calls. The engine's take UTF-16 paths (the
// \\?\ form, see scan/paths.h); the program's own settings file stays ANSI.
// None of them throws or shows anything: a failure shows only in the result.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "scan/text.h"

namespace fixer {

// Attribute bits the program reads and writes.
enum : int {
    kAttrReadOnly = 1,
    kAttrHidden = 2,
    kAttrSystem = 4,
    kAttrDirectory = 16,
    kAttrArchive = 32,
};

// -1 on failure, else the attribute word masked to 0x37.
int GetFileAttributesOf(const WText& path);
// Sets attrs & 0x27 (the directory bit is never touched); true on success.
bool SetFileAttributesOf(const WText& path, int attrs);
// Full 64-bit size of the entry the path names; -1 when nothing matches.
std::int64_t FileSizeOf(const WText& path);
bool DeleteFileAt(const WText& path);
// Fails when a file of the new name exists.
bool RenameFile(const WText& oldPath, const WText& newPath);
// Folder of the program file without a trailing backslash ("C:" at a root).
const WText& RunDirectory();
// Empty when the file, section or key is missing, and at once when any of the
// three names is empty.
Text ReadIniText(const WText& file, const Text& section, const Text& key);
bool WriteIniText(const WText& file, const Text& section, const Text& key, const Text& value);

// For the whole process, from its start: a drive without its medium (an
// empty card reader or DVD drive, a floppy drive) would otherwise stop the
// thread that touches it at a system message box until someone answers, and
// a scan or undo would stand still meanwhile. The call fails instead, and is
// reported as any other failure is. Other error-mode bits are kept.
void FailDiskErrorsQuietly();

// A 32-bit program on 64-bit Windows is shown SysWOW64 wherever it names
// System32: a walk of C:\ would visit SysWOW64 twice and the real System32
// never, and its rows would name files other than those changed. While one
// of these lives, its thread sees the disk as it is, as 64-bit programs and
// the user's Explorer do. Elsewhere it does nothing. Nothing on the thread
// may load a library meanwhile: loading relies on the redirection.
class WholeDiskView {
  public:
    WholeDiskView();
    WholeDiskView(const WholeDiskView&) = delete;
    WholeDiskView& operator=(const WholeDiskView&) = delete;
    ~WholeDiskView();

  private:
    void* previous_ = nullptr;
    bool changed_ = false;
};

// An open file; the null handle stands for a failed open and every operation
// accepts it. Closes itself when it goes out of scope.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    FileHandle(FileHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool IsNull() const { return h_ == nullptr; }
    HANDLE Get() const { return h_; }
    void Close();

  private:
    HANDLE h_ = nullptr;
};

// Opens an existing file for reading and writing, shared for reading only:
// from the open to the close no one else writes to it, so what is read and
// judged is what gets written over. Never creates a file. The null handle
// when the path is empty or the open fails (missing, read-only, held open
// for writing by someone else, held without sharing).
FileHandle OpenFileForUpdate(const WText& path);
// Opens an existing file for reading alone, sharing it every way, so a file
// that cannot be opened for writing can still be judged.
FileHandle OpenFileForReading(const WText& path);
// Full 64-bit size; -1 for the null handle.
std::int64_t FileLength(const FileHandle& h);
void SeekToStart(const FileHandle& h);
// Up to n bytes from the position; empty for n <= 0, the null handle or a
// failed read (which moves the position to the end of the file).
Bytes ReadBytes(const FileHandle& h, int n);
// Writes b at the position; on failure the position is put back, false.
bool WriteBytes(const FileHandle& h, const Bytes& b);
// Makes what was written durable before the caller goes on.
bool FlushFile(const FileHandle& h);
void CloseFile(FileHandle& h);
// Renames the file open in `file` (with DELETE access) to newPath, failing
// when a file of that name exists: the file renamed is the one in hand,
// whatever has the name it was opened by meanwhile.
bool RenameOpenFile(const FileHandle& file, const WText& newPath);

// Opens a file or folder to read and set its attribute word alone, shared
// every way, so no other program is kept from it: the word read and the word
// set then belong to one and the same entry. A link is that entry itself, as
// the word a path names is the link's: its target, which may lie anywhere,
// is never touched.
FileHandle OpenForAttributes(const WText& path);
// Sets attrs & 0x27 through such a handle; true on success.
bool SetFileAttributesOf(const FileHandle& h, int attrs);
// Opens a file or folder to read its attributes, times and identity alone,
// shared every way, so no other program is ever kept from it; a link is
// followed to its target.
FileHandle OpenForQuery(const WText& path);
// The same for the entry a path names itself, a link not followed.
FileHandle OpenEntryForQuery(const WText& path);

// Whether two names name one entry of a folder, compared as the file system
// compares them: without regard to case.
bool SameFileName(const WText& a, const WText& b);
// Names and paths in the file system's order, without regard to case: sets
// and maps of them hold one entry for one name.
struct FileNameLess {
    bool operator()(const WText& a, const WText& b) const;
};

// The attribute word of an open entry; INVALID_FILE_ATTRIBUTES when it
// cannot be read.
DWORD AttributesOf(const FileHandle& h);

// One entry of a folder's listing.
struct ListedEntry {
    WText name;
    DWORD attributes = 0;
    std::int64_t size = 0;
};

// A folder open to be listed. Opened for its word too, the same handle reads
// and sets the folder's own attribute word: a folder that is reset and then
// listed is opened once, not once by name for the word and again for the
// listing. Entries come in the order the file system gives them, "." and
// ".." among them, as a search of "*" would give them.
class FolderListing {
  public:
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing() { Close(); }

    // False when the folder cannot be opened to be listed; Error() says why.
    // withWord: to read and set its word as well; where that is refused, the
    // folder is opened to be listed alone and Word() is null.
    bool Open(const WText& path, bool withWord);
    bool IsOpen() const { return handle_ != nullptr; }
    // Lets the folder go (a change held for later keeps its own share).
    void Close();
    // The folder, open for its word; null when it was not opened so. Shared,
    // as a change held for later may outlive the listing.
    const std::shared_ptr<FileHandle>& Word() const { return word_; }
    // Reads on until the whole listing, or this many bytes of it, are in
    // hand; true when the whole listing is (not when it broke off).
    bool ReadAhead(std::size_t bytes);
    // Whether the entries not yet returned hold a file (no folder) of this
    // name, compared as the file system compares names: without regard to
    // case.
    bool HoldsFile(const WText& name) const;
    // The next entry; false at the end (Error() is then ERROR_NO_MORE_FILES)
    // or when the listing could not be read on.
    bool Next(ListedEntry& entry);
    DWORD Error() const { return error_; }

  private:
    bool ReadChunk();
    bool ReadChunkBySearch();

    WText path_;
    std::shared_ptr<FileHandle> handle_;
    std::shared_ptr<FileHandle> word_;
    // Where the file system answers no query of a folder through its handle,
    // a search lists it, its entries laid out as that query lays them out;
    // the entry found and not yet laid out.
    HANDLE search_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found_{};
    bool bySearch_ = false;
    bool searchHolds_ = false;
    bool readAny_ = false;
    using Chunk = std::unique_ptr<LONGLONG[]>;
    // Listing read but not yet returned, in the file system's own records.
    std::deque<Chunk> chunks_;
    // A chunk done with, kept for the next read.
    Chunk spare_;
    std::size_t offset_ = 0;  // in the first chunk
    std::size_t heldBytes_ = 0;
    bool atEnd_ = false;
    DWORD error_ = 0;
};

// Answers every query of a folder through its handle from now on as a file
// system that has none answers it (ERROR_INVALID_PARAMETER). For tests, as
// no file system here is such.
void AnswerNoFolderQueryForTests(bool on);
// Breaks every listing off after its first part (a folder's first query, a
// search's first entry) with ERROR_NETNAME_DELETED, as a share gone away or
// an unreadable directory breaks it. For tests, as nothing here breaks so.
void CutListingsShortForTests(bool on);
// From now on a file opened or looked up by a path longer than this many
// characters fails with ERROR_FILENAME_EXCED_RANGE, as Windows fails every
// path past 32,767 while the folder holding it still lists. For tests, as
// no limit here is so easily reached; 0 lifts it.
void RefusePathsLongerThanForTests(std::size_t longest);
// From now on every flush of a file's written head takes this many
// milliseconds more, as a USB stick, a memory card or a share can hold one.
// For tests, as no disk here is that slow; 0 lifts it.
void SlowFileFlushesForTests(unsigned ms);
// Whether a listing that gave this error at its end was read whole.
bool EndedWhole(DWORD error);

// What a listing passes: every non-directory entry, or every entry whose
// attribute word (masked to 0x37) shares a bit with a mask.
struct FindFilter {
    bool filesOnly = true;
    int mask = 0;
    static FindFilter Files() { return {true, 0}; }
    static FindFilter Mask(int m) { return {false, m}; }
    bool Passes(DWORD attributes) const;
};

// At most one open Win32 search; returns bare entry names, never paths.
class FileFinder {
  public:
    FileFinder() = default;
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;
    ~FileFinder() { Close(); }

    WText FindFirst(const WText& pattern, FindFilter filter);
    WText FindNext(FindFilter filter);
    void Close();
    // Why the search ended: ERROR_NO_MORE_FILES at its end, ERROR_FILE_NOT_FOUND
    // when nothing matched, anything else when it broke off.
    DWORD Error() const { return error_; }

    // Of the entry last returned: the listing already knows them, so the walk
    // need not search for each file a second time.
    std::int64_t LastSize() const;
    DWORD LastAttributes() const { return last_.dwFileAttributes; }

  private:
    WText NextPassing(FindFilter filter, bool haveEntry);
    bool Advance();

    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW last_{};
    DWORD error_ = 0;
};

}  // namespace fixer
