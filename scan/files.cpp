#include "scan/files.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "scan/paths.h"

namespace fixer {

namespace {

std::size_t longestPathForTests = 0;

bool RefusedForTests(const WText& path) {
    if (longestPathForTests == 0 || path.size() <= longestPathForTests) return false;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

constexpr int kReadableAttrs = 0x37;  // read-only, hidden, system, directory, archive
constexpr int kSettableAttrs = 0x27;  // the same without the directory bit
constexpr DWORD kIniBufferSize = 10240;

std::int64_t Combine(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool MoveTo(HANDLE h, std::int64_t offset, DWORD method) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(h, distance, nullptr, method) != 0;
}

}  // namespace

int GetFileAttributesOf(const WText& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int>(attrs & kReadableAttrs);
}

bool SetFileAttributesOf(const WText& path, int attrs) {
    return SetFileAttributesW(path.c_str(), static_cast<DWORD>(attrs & kSettableAttrs)) != 0;
}

std::int64_t FileSizeOf(const WText& path) {
    if (path.empty() || RefusedForTests(path)) return -1;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    FindClose(find);
    return Combine(data.nFileSizeHigh, data.nFileSizeLow);
}

bool DeleteFileAt(const WText& path) {
    if (!DeleteFileW(path.c_str())) return false;
    // A delete is carried out when the last handle to the file closes, and
    // a file system that cannot carry it out then has no one left to tell.
    // The name still reads as a file: nothing was deleted. (A delete still
    // waiting for another program's handle reads as no file at all.)
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool RenameFile(const WText& oldPath, const WText& newPath) {
    // MoveFileW without flags never replaces an existing file.
    return MoveFileW(oldPath.c_str(), newPath.c_str()) != 0;
}

bool RenameOpenFile(const FileHandle& file, const WText& newPath) {
    if (file.IsNull() || newPath.empty()) return false;
    // The name goes to the file system as it is on every Windows that has
    // this call: in the object manager's form, which the long form "\\?\"
    // stands for.
    WText target = newPath;
    if (target.compare(0, 4, L"\\\\?\\") == 0) target[1] = L'?';
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    return SetFileInformationByHandle(file.Get(), FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

const WText& RunDirectory() {
    // The wide name: the ANSI one of a folder the code page cannot spell is
    // no path at all, or the path of a look-alike folder.
    static const WText dir = [] {
        WText module;
        for (DWORD size = MAX_PATH;; size *= 2) {
            module.assign(size, L'\0');
            DWORD n = GetModuleFileNameW(nullptr, module.data(), size);
            if (n == 0) return WText();
            if (n < size) {
                module.resize(n);
                break;
            }
            if (size >= 65536) return WText();
        }
        size_t slash = module.rfind(L'\\');
        return slash == WText::npos ? WText() : module.substr(0, slash);
    }();
    return dir;
}

Text ReadIniText(const WText& file, const Text& section, const Text& key) {
    if (file.empty() || section.empty() || key.empty()) return {};
    WText buffer(kIniBufferSize, L'\0');
    DWORD n = GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), L"",
                                       buffer.data(), kIniBufferSize, file.c_str());
    buffer.resize(n < kIniBufferSize ? n : kIniBufferSize - 1);
    return Narrow(buffer);
}

bool WriteIniText(const WText& file, const Text& section, const Text& key, const Text& value) {
    // An empty file name would send the write to the Windows folder's win.ini.
    if (file.empty() || section.empty() || key.empty()) return false;
    // The file keeps the code page's bytes, as the ANSI calls wrote it.
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                      Widen(value).c_str(), file.c_str()) != 0;
}

void FailDiskErrorsQuietly() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
}

WholeDiskView::WholeDiskView() {
    BOOL redirected = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &redirected) && redirected)
        changed_ = Wow64DisableWow64FsRedirection(&previous_) != FALSE;
}

WholeDiskView::~WholeDiskView() {
    if (changed_) Wow64RevertWow64FsRedirection(previous_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

FileHandle::~FileHandle() {
    Close();
}

void FileHandle::Close() {
    if (h_) {
        CloseHandle(h_);
        h_ = nullptr;
    }
}

FileHandle OpenFileForUpdate(const WText& path) {
    if (path.empty() || RefusedForTests(path)) return {};
    // OPEN_EXISTING: a file that vanished since it was listed must stay gone,
    // not come back as an empty file. Not inheritable: a program started
    // meanwhile must not keep the file from its writers after the close.
    return FileHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle OpenFileForReading(const WText& path) {
    if (path.empty() || RefusedForTests(path)) return {};
    return FileHandle(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Shared every way, so no other program is ever kept from the entry; folders
// need the backup-semantics flag to be opened at all.
static FileHandle OpenShared(const WText& path, DWORD access, bool followLink) {
    if (path.empty()) return {};
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return FileHandle(CreateFileW(path.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, flags, nullptr));
}

FileHandle OpenForAttributes(const WText& path) {
    return OpenShared(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, false);
}

FileHandle OpenEntryForQuery(const WText& path) {
    return OpenShared(path, FILE_READ_ATTRIBUTES, false);
}

FileHandle OpenForQuery(const WText& path) {
    return OpenShared(path, FILE_READ_ATTRIBUTES, true);
}

bool SetFileAttributesOf(const FileHandle& h, int attrs) {
    if (h.IsNull()) return false;
    // Times of 0 are left as they are.
    FILE_BASIC_INFO info{};
    const DWORD word = static_cast<DWORD>(attrs & kSettableAttrs);
    info.FileAttributes = word ? word : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h.Get(), FileBasicInfo, &info, sizeof info) != 0;
}

std::int64_t FileLength(const FileHandle& h) {
    if (h.IsNull()) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.Get(), &size)) return -1;
    return size.QuadPart;
}

void SeekToStart(const FileHandle& h) {
    if (!h.IsNull()) MoveTo(h.Get(), 0, FILE_BEGIN);
}

Bytes ReadBytes(const FileHandle& h, int n) {
    if (n <= 0 || h.IsNull()) return {};
    Bytes out(static_cast<std::size_t>(n));
    DWORD got = 0;
    if (!ReadFile(h.Get(), out.data(), static_cast<DWORD>(n), &got, nullptr)) {
        MoveTo(h.Get(), 0, FILE_END);
        return {};
    }
    out.resize(got);
    return out;
}

bool WriteBytes(const FileHandle& h, const Bytes& b) {
    if (h.IsNull()) return false;
    if (b.empty()) return true;
    LARGE_INTEGER zero{}, start{};
    if (!SetFilePointerEx(h.Get(), zero, &start, FILE_CURRENT)) return false;
    DWORD written = 0;
    if (WriteFile(h.Get(), b.data(), static_cast<DWORD>(b.size()), &written, nullptr) &&
        written == b.size()) {
        return true;
    }
    MoveTo(h.Get(), start.QuadPart, FILE_BEGIN);
    return false;
}

namespace {

// Set by a test on its own thread, read by the worker's.
std::atomic<unsigned> flushDelayForTests{0};

}  // namespace

bool FlushFile(const FileHandle& h) {
    if (const unsigned ms = flushDelayForTests.load()) Sleep(ms);
    return !h.IsNull() && FlushFileBuffers(h.Get()) != 0;
}

void CloseFile(FileHandle& h) {
    h.Close();
}

namespace {

bool SameName(const wchar_t* a, std::size_t aLength, const WText& b) {
    // Case folding keeps the length in UTF-16, as the file system's does.
    return aLength == b.size() &&
           CompareStringOrdinal(a, static_cast<int>(aLength), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace

bool SameFileName(const WText& a, const WText& b) {
    return SameName(a.data(), a.size(), b);
}

bool FileNameLess::operator()(const WText& a, const WText& b) const {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

DWORD AttributesOf(const FileHandle& h) {
    FILE_BASIC_INFO info{};
    if (h.IsNull() || !GetFileInformationByHandleEx(h.Get(), FileBasicInfo, &info, sizeof info))
        return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

namespace {

constexpr std::size_t kListingChunkBytes = 64 * 1024;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const FILE_ID_BOTH_DIR_INFO& RecordAt(const std::unique_ptr<LONGLONG[]>& chunk,
                                      std::size_t offset) {
    return *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
        reinterpret_cast<const char*>(chunk.get()) + offset);
}

WText NameOf(const FILE_ID_BOTH_DIR_INFO& record) {
    return WText(record.FileName, record.FileNameLength / sizeof(wchar_t));
}

bool noFolderQueryForTests = false;
bool cutListingsShortForTests = false;

// What a file system that cannot list a folder through its handle answers:
// one that does answers any folder it opened.
bool QueryUnsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_LEVEL;
}

}  // namespace

void AnswerNoFolderQueryForTests(bool on) {
    noFolderQueryForTests = on;
}

void CutListingsShortForTests(bool on) {
    cutListingsShortForTests = on;
}

void SlowFileFlushesForTests(unsigned ms) {
    flushDelayForTests.store(ms);
}

void RefusePathsLongerThanForTests(std::size_t longest) {
    longestPathForTests = longest;
}

void FolderListing::Close() {
    if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
    bySearch_ = searchHolds_ = readAny_ = false;
    handle_.reset();
    word_.reset();
    chunks_.clear();
    spare_.reset();
    offset_ = heldBytes_ = 0;
    atEnd_ = false;
}

bool FolderListing::Open(const WText& path, bool withWord) {
    Close();
    error_ = 0;
    if (path.empty()) {
        error_ = ERROR_PATH_NOT_FOUND;
        return false;
    }
    path_ = path;
    const DWORD list = FILE_LIST_DIRECTORY | SYNCHRONIZE;
    const DWORD word = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    // Links are followed, as a search of the folder follows them.
    HANDLE h = withWord ? CreateFileW(path.c_str(), list | word, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                        : INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE) {
        handle_ = std::make_shared<FileHandle>(h);
        word_ = handle_;
        return true;
    }
    // A folder one may list but not change (its rights, a read-only medium).
    h = CreateFileW(path.c_str(), list, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return false;
    }
    handle_ = std::make_shared<FileHandle>(h);
    return true;
}

bool FolderListing::ReadChunk() {
    if (atEnd_ || !handle_) return false;
    // Left as it is: the file system writes what it returns, and a folder's
    // last read returns nothing.
    if (!spare_) spare_.reset(new LONGLONG[kListingChunkBytes / sizeof(LONGLONG)]);
    if (bySearch_) return ReadChunkBySearch();
    DWORD fault = 0;
    if (noFolderQueryForTests)
        fault = ERROR_INVALID_PARAMETER;
    else if (cutListingsShortForTests && readAny_)
        fault = ERROR_NETNAME_DELETED;
    const bool read = fault == 0 && GetFileInformationByHandleEx(
                                        handle_->Get(), FileIdBothDirectoryInfo, spare_.get(),
                                        static_cast<DWORD>(kListingChunkBytes));
    if (!read) {
        error_ = fault != 0 ? fault : GetLastError();
        // Some file systems answer no such query (network ones among them:
        // WebDAV, a virtual machine's shared folders): their folders are
        // listed by a search, as Explorer lists them.
        if (!readAny_ && QueryUnsupported(error_)) {
            bySearch_ = true;
            return ReadChunkBySearch();
        }
        atEnd_ = true;
        return false;
    }
    readAny_ = true;
    chunks_.push_back(std::move(spare_));
    heldBytes_ += kListingChunkBytes;
    return true;
}

bool FolderListing::ReadChunkBySearch() {
    if (search_ == INVALID_HANDLE_VALUE && !readAny_) {
        readAny_ = true;
        const WText pattern = path_ + (EndsWithSeparator(path_) ? L"*" : L"\\*");
        search_ = FindFirstFileW(pattern.c_str(), &found_);
        searchHolds_ = search_ != INVALID_HANDLE_VALUE;
        if (!searchHolds_) error_ = GetLastError();
    }
    // Laid out as the query would have: each record where the one before
    // says, on 8-byte bounds, the last saying 0.
    auto* chunk = reinterpret_cast<BYTE*>(spare_.get());
    std::size_t used = 0;
    FILE_ID_BOTH_DIR_INFO* last = nullptr;
    while (searchHolds_) {
        const std::size_t nameBytes = std::wcslen(found_.cFileName) * sizeof(wchar_t);
        const std::size_t size =
            (offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + nameBytes + 7) & ~std::size_t{7};
        if (used + size > kListingChunkBytes) break;
        auto* record = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(chunk + used);
        std::memset(record, 0, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
        record->FileAttributes = found_.dwFileAttributes;
        record->EndOfFile.QuadPart = Combine(found_.nFileSizeHigh, found_.nFileSizeLow);
        record->FileNameLength = static_cast<DWORD>(nameBytes);
        std::memcpy(record->FileName, found_.cFileName, nameBytes);
        if (last)
            last->NextEntryOffset =
                static_cast<DWORD>(used - (reinterpret_cast<BYTE*>(last) - chunk));
        last = record;
        used += size;
        searchHolds_ = FindNextFileW(search_, &found_) != 0;
        if (!searchHolds_) error_ = GetLastError();
    }
    if (!last) {
        atEnd_ = true;
        return false;
    }
    chunks_.push_back(std::move(spare_));
    heldBytes_ += kListingChunkBytes;
    return true;
}

bool FolderListing::ReadAhead(std::size_t bytes) {
    while (!atEnd_ && heldBytes_ < bytes) ReadChunk();
    return atEnd_ && EndedWhole(error_);
}

bool EndedWhole(DWORD error) {
    // A drive root with nothing on it lists nothing at all.
    return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
}

bool FolderListing::HoldsFile(const WText& name) const {
    std::size_t offset = offset_;
    for (const Chunk& chunk : chunks_) {
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO& record = RecordAt(chunk, offset);
            if ((record.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                SameName(record.FileName, record.FileNameLength / sizeof(wchar_t), name))
                return true;
            if (record.NextEntryOffset == 0) break;
            offset += record.NextEntryOffset;
        }
        offset = 0;
    }
    return false;
}

bool FolderListing::Next(ListedEntry& entry) {
    if (chunks_.empty() && !ReadChunk()) return false;
    const FILE_ID_BOTH_DIR_INFO& record = RecordAt(chunks_.front(), offset_);
    entry.name = NameOf(record);
    entry.attributes = record.FileAttributes;
    entry.size = record.EndOfFile.QuadPart;
    if (record.NextEntryOffset != 0) {
        offset_ += record.NextEntryOffset;
    } else {
        spare_ = std::move(chunks_.front());
        chunks_.pop_front();
        heldBytes_ -= kListingChunkBytes;
        offset_ = 0;
    }
    return true;
}

bool FindFilter::Passes(DWORD attributes) const {
    if (filesOnly) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return (attributes & kReadableAttrs & static_cast<DWORD>(mask)) != 0;
}

WText FileFinder::FindFirst(const WText& pattern, FindFilter filter) {
    Close();
    error_ = ERROR_PATH_NOT_FOUND;
    if (pattern.empty()) return {};
    find_ = FindFirstFileW(pattern.c_str(), &last_);
    if (find_ == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return {};
    }
    error_ = 0;
    return NextPassing(filter, true);
}

WText FileFinder::FindNext(FindFilter filter) {
    if (find_ == INVALID_HANDLE_VALUE) return {};
    return NextPassing(filter, Advance());
}

bool FileFinder::Advance() {
    if (cutListingsShortForTests) {
        error_ = ERROR_NETNAME_DELETED;
        return false;
    }
    if (FindNextFileW(find_, &last_)) return true;
    error_ = GetLastError();
    return false;
}

void FileFinder::Close() {
    if (find_ != INVALID_HANDLE_VALUE) {
        FindClose(find_);
        find_ = INVALID_HANDLE_VALUE;
    }
}

std::int64_t FileFinder::LastSize() const {
    return Combine(last_.nFileSizeHigh, last_.nFileSizeLow);
}

WText FileFinder::NextPassing(FindFilter filter, bool haveEntry) {
    while (haveEntry) {
        if (filter.Passes(last_.dwFileAttributes)) return last_.cFileName;
        haveEntry = Advance();
    }
    Close();
    return {};
}

}  // namespace fixer
