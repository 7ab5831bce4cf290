// The scan job and the depth-first walk.
#include <windows.h>

#include "scan/files.h"
#include "scan/identity.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/scan_lock.h"

namespace fixer {

WText Scan::Shown(const WText& path) const {
    if (!longRoot_.empty() && path.compare(0, longRoot_.size(), longRoot_) == 0)
        return shownRoot_ + path.substr(longRoot_.size());
    // The root itself, named without its separator.
    if (!longRoot_.empty() && path + L"\\" == longRoot_)
        return shownRoot_.substr(0, shownRoot_.size() - 1);
    return PlainPath(path);
}

void Scan::Status(const WText& path) {
    if (!Halted()) host_.SetStatusExact(Shown(path));
}

void Scan::FileStatus(const WText& directory, const WText& name) {
    if (host_.ShowsEachFile()) Status(directory + name);
}

void Scan::Row(const char* status, const WText& path) {
    // No stop check: after a stop only the file in hand still gets rows, and
    // its changes (a head written, the name it then gets back) are made, so
    // they are shown too. What waits behind held resets is dropped with them.
    // Behind held folder resets a row waits its turn.
    if (!batch_.empty()) {
        BatchEntry& held = HoldEntry(BatchEntry::Kind::kRow, path);
        held.status = status;
        return;
    }
    host_.AddResultRowExact(status, Shown(path));
}

ScanOutcome Scan::ScanMain() {
    if (Halted()) return ScanOutcome::kStopped;
    ScanLock lock;
    if (!lock.Held()) {
        host_.SetStatus(kStatusScanBusy);
        host_.ScanFinished();
        return ScanOutcome::kBusy;
    }
    host_.SetStatus(kStatusScanning);
    Text mask = host_.SelectedMask();
    if (mask.empty()) {
        // Staying at "扫描" would look like a scan that never ends.
        if (Halted()) return ScanOutcome::kStopped;
        host_.SetStatus(kStatusNoMask);
        host_.ScanFinished();
        return ScanOutcome::kNoMask;
    }
    // A folder pasted as a copied path comes in quotes.
    WText directory = WithoutQuotes(host_.DirectoryPath());
    WText longPath = LongFolderPath(directory);
    DWORD attrs = longPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(longPath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        if (Halted()) return ScanOutcome::kStopped;
        host_.SetStatus(kStatusNoFolder);
        host_.ScanFinished();
        return ScanOutcome::kNoFolder;
    }
    ScanDirectory(directory, mask);
    if (journal_) FlushBatch();
    if (Halted()) return ScanOutcome::kStopped;
    host_.SetStatus(kStatusScanDone);
    host_.ScanFinished();
    return ScanOutcome::kDone;
}

void Scan::ScanDirectory(const WText& given, const Text& mask) {
    shownRoot_ = given;
    if (!EndsWithSeparator(shownRoot_)) shownRoot_ += L'\\';
    longRoot_ = LongFolderPath(given);
    if (longRoot_.empty()) return;
    // The start directory is walked as it is, link or not, and named on the
    // status line as given.
    WText start = longRoot_;
    if (!EndsWithSeparator(given)) start.pop_back();
    WalkTree(start, mask);
}

void Scan::WalkTree(const WText& start, const Text& mask) {
    levels_.clear();
    walkPath_ = start;
    EnterFolder(mask, false, nullptr);
    // After a stop nothing more is entered or reset: the walk just ends.
    while (!levels_.empty() && !Halted()) {
        Level& level = levels_.back();
        walkPath_.resize(level.length);
        WText name;
        bool link = false;
        if (!NextSubfolder(level, name, link)) {
            levels_.pop_back();
            continue;
        }
        // Reset even after scanRunning was cleared: the walk winds down by
        // giving every folder it lists its attributes back without entering it.
        StepBatch();
        walkPath_ += name;
        FolderListing entered;
        ResetOnTheWayIn(walkPath_, link, entered);
        if (mask == "*.*") {
            EnterFolder(mask, link, &entered);
        } else {
            // This walk lists with its own search: the handle was opened for
            // the folder's word alone.
            entered.Close();
            EnterFolder(mask, link, nullptr);
        }
    }
    levels_.clear();
    walkPath_.clear();
}

bool Scan::NextSubfolder(Level& level, WText& name, bool& link) {
    if (!level.finder) {
        if (level.next == level.subfolders.size()) return false;
        Subfolder& sub = level.subfolders[level.next++];
        name = std::move(sub.name);
        link = sub.link;
        return true;
    }
    for (;;) {
        // The search moves on only once the subfolder before has been walked.
        const bool searchedOn = level.started;
        if (searchedOn) level.found = level.finder->FindNext(FindFilter::Mask(kAttrDirectory));
        level.started = true;
        if (level.found.empty()) {
            // A search broken off leaves the folder's other subfolders unseen
            // (one that found nothing at all was reported where it began).
            if (searchedOn) ListingFailed(walkPath_, level.finder->Error());
            return false;
        }
        if (level.found[0] != L'.') {
            name = level.found;
            link = (level.finder->LastAttributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            return true;
        }
    }
}

void Scan::EnterFolder(const Text& mask, bool throughLink, FolderListing* listing) {
    if (!Checkpoint()) return;
    Status(walkPath_);
    if (!EndsWithSeparator(walkPath_)) walkPath_ += L'\\';
    const WText& path = walkPath_;
    // A tree can loop only through a link, and a link target is walked once.
    if (throughLink && !FirstVisit(path)) return;
    if (Halted()) return;
    Level level;
    level.length = path.size();

    if (mask == "*.*") {
        FolderListing own;
        if (!listing) {
            listing = &own;
            own.Open(path, false);
        }
        // Where the whole listing is small enough to be held, it tells
        // whether there is a desktop.ini, and the folder repair need not
        // look for one by name.
        const bool whole = listing->IsOpen() && listing->ReadAhead(kListingAhead);
        // The folder repair resets the folder's attributes first thing,
        // unless the walk has just done so on its way in.
        RepairFolder(path, whole ? listing : nullptr);
        const bool goOn = ListOnce(path, *listing, level.subfolders);
        // A folder held open keeps the folders above it from being renamed
        // or moved: none stays open while the walk is below it.
        listing->Close();
        if (!goOn) return;
    } else {
        RepairFolder(path);
        FileFinder finder;
        WText name = finder.FindFirst(path + Widen(mask), FindFilter::Files());
        while (!name.empty() && Checkpoint()) {
            // The desktop.ini just deleted: a dry run, having left it on
            // disk, lists it still.
            if (!iniDeleted_ || !SameFileName(name, kDesktopIni)) {
                StepBatch();
                ConsiderFile(path, name, finder.LastSize());
                FileStatus(path, name);
            }
            name = finder.FindNext(FindFilter::Files());
        }
        if (Halted()) return;
        const DWORD filesEnded = name.empty() ? finder.Error() : ERROR_NO_MORE_FILES;
        level.finder = std::make_unique<FileFinder>();
        level.found = level.finder->FindFirst(path + L"*", FindFilter::Mask(kAttrDirectory));
        // The folder gets one row, however many of its searches failed.
        if (level.found.empty()) ListingFailed(path, level.finder->Error());
        ListingFailed(path, filesEnded);
    }
    levels_.push_back(std::move(level));
}

void Scan::ResetOnTheWayIn(const WText& folder, bool link, FolderListing& listing) {
    justReset_ = folder;
    if (!EndsWithSeparator(justReset_)) justReset_ += L'\\';
    // A link's own word is reset by name, as the listing showed it; the
    // handle follows the link to what it lists.
    listing.Open(folder, !link && !dryRun_);
    const std::shared_ptr<FileHandle>& word = listing.Word();
    if (journal_) {
        justResetMade_ = true;
        HoldFolderReset(folder, WText(), word);
    } else if (word) {
        justResetMade_ = SetFileAttributesOf(*word, kAttrArchive);
    } else {
        justResetMade_ = ResetAttributes(folder) == DiskChange::kMade;
    }
}

void Scan::ListingFailed(const WText& path, DWORD error) {
    if (EndedWhole(error) || path == listingFailedAt_) return;
    listingFailedAt_ = path;
    Row(kStatusReadFailed, path);
}

bool Scan::ListOnce(const WText& path, FolderListing& listing, std::vector<Subfolder>& subfolders) {
    // One listing yields the files and the subfolders, in the order a second
    // listing would give them.
    ListedEntry entry;
    if (!listing.IsOpen() || !listing.Next(entry)) {
        ListingFailed(path, listing.Error());
        return !Halted();
    }
    bool filesGoOn = true;
    do {
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // The desktop.ini deleted a moment ago may still be listed.
            if (iniDeleted_ && SameFileName(entry.name, kDesktopIni)) continue;
            // A cleared scanRunning ends the files after the one in hand, but
            // the rest of the listing is still read for its subfolders.
            if (filesGoOn && !Checkpoint()) filesGoOn = false;
            if (filesGoOn) {
                StepBatch();
                ConsiderFile(path, entry.name, entry.size);
                FileStatus(path, entry.name);
            }
        } else if (entry.name[0] != L'.') {
            subfolders.push_back({entry.name,
                                  (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                                  entry.attributes});
        }
        if (Halted()) return false;
    } while (listing.Next(entry));
    if (Halted()) return false;
    // A listing broken off leaves the folder's other entries unseen.
    ListingFailed(path, listing.Error());
    return true;
}

void Scan::ConsiderFile(const WText& directory, const WText& name, std::int64_t size) {
    if (size > kMaxFileSize || size < kMinFileSize) return;
    WText path = directory + name;
    if (renamedTo_.count(path) != 0) return;
    CheckAndRepairFile(path, size);
}

bool Scan::FirstVisit(const WText& path) {
    FileId id = IdOfPath(path);
    // Unknown: walked rather than skipped.
    if (!id.known) return true;
    for (Level& folder : levels_) {
        if (!folder.looked) {
            folder.id = IdOfPath(walkPath_.substr(0, folder.length));
            folder.looked = true;
        }
        if (folder.id == id) return false;
    }
    return linkTargets_.insert(id).second;
}

ScanResult ScanMain(ScanHost& host, ScanGate& gate, Journal* journal, ScanMode mode) {
    WholeDiskView wholeDisk;
    Scan scan(host, gate);
    scan.SetMode(mode);
    scan.SetJournal(mode == ScanMode::kDryRun ? nullptr : journal);
    ScanOutcome outcome = scan.ScanMain();
    return {outcome, scan.DamageFound()};
}

}  // namespace fixer
