// The damage test: a head that matches no known signature while its inverse
// does was inverted by the malware, and inverting it again restores it.
#include <windows.h>
// <commdlg.h>, which <windows.h> brings in, makes FindText a macro of its
// own; here the name is the text search of scan/text.h.
#undef FindText

#include <array>

#include "scan/files.h"
#include "scan/paths.h"
#include "scan/scan.h"

namespace fixer {

namespace {

struct Signature {
    std::array<std::uint8_t, 4> bytes;
    int length;
};

// Heads of undamaged files, tried in this order.
constexpr Signature kKnownSignatures[] = {
    {{0x52, 0x61, 0x72, 0x21}, 4},  // "Rar!" RAR archive
    {{0x50, 0x4B}, 2},              // "PK" ZIP and formats built on it
    {{0x37, 0x7A}, 2},              // "7z" 7-Zip archive
    {{0x52, 0x49, 0x46, 0x46}, 4},  // "RIFF" AVI, WAV
    {{0x25, 0x50, 0x44, 0x46}, 4},  // "%PDF"
    {{0xFF, 0xD8, 0xFF, 0xE0}, 4},  // JPEG with a JFIF marker
    {{0xD0, 0xCF}, 2},              // OLE compound document (DOC, XLS, PPT)
    {{0x46, 0x57, 0x53}, 3},        // "FWS" uncompressed Flash movie
    {{0x49, 0x44, 0x33}, 3},        // "ID3" MP3 with an ID3 tag
    {{0x5B}, 1},                    // "[" a text beginning with a bracket
    {{0x46, 0x4C, 0x56}, 3},        // "FLV" Flash video
    {{0x43, 0x4E, 0x57}, 3},        // "CNW"
    {{0x89, 0x50, 0x4E, 0x47}, 4},  // PNG
    {{0x30, 0x26, 0xB2, 0x75}, 4},  // ASF (WMV, WMA)
    {{0x2E, 0x52, 0x4D, 0x46}, 4},  // ".RMF" RealMedia
    {{0x47, 0x49, 0x46, 0x38}, 4},  // "GIF8"
    {{0x42, 0x4D}, 2},              // "BM" bitmap
    {{0x1A, 0x45, 0xDF, 0xA3}, 4},  // Matroska (MKV, WebM)
    {{0xFF, 0xD8, 0xFF}, 3},        // JPEG with any first marker (Exif too)
};

}  // namespace

// "BM" alone is too weak: a GBK text that starts with 讲 (BD B2) inverts to
// it, so its head would be taken for an inverted bitmap and "repaired". Real
// bitmaps follow "BM" and the file size with four reserved bytes that are 0.
bool IsBitmapHead(const Bytes& head) {
    return head.size() >= 10 && head[0] == 0x42 && head[1] == 0x4D && head[6] == 0 &&
           head[7] == 0 && head[8] == 0 && head[9] == 0;
}

bool IsUnrecognisedHeader(const Bytes& head) {
    for (const Signature& s : kKnownSignatures) {
        Bytes signature(s.bytes.begin(), s.bytes.begin() + s.length);
        if (BytesEqual(BytesLeft(head, s.length), signature)) {
            if (s.bytes[0] == 0x42 && s.length == 2 && !IsBitmapHead(head)) continue;
            return false;
        }
    }
    return true;
}

Bytes InvertBytes(const Bytes& head) {
    Bytes out(head);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(b ^ 0xFF);
    return out;
}

bool IsDamagedHeader(const Bytes& head) {
    return IsUnrecognisedHeader(head) && !IsUnrecognisedHeader(InvertBytes(head));
}

Text ExtensionOf(const WText& path) { return ToLowerText(Narrow(PathExtension(path))); }

bool IsSkippedExtension(const Text& extension) {
    return FindText(kSkippedExtensions, extension, true) != -1;
}

bool InExtensionList(const Text& extension, const Text& list) {
    return FindText(list, extension, true) != -1;
}

void Scan::CheckAndRepairFile(const WText& path) {
    if (Halted()) return;
    // Decided before the open, so a file that is not tested is not opened.
    Text ext = ExtensionOf(path);
    if (IsSkippedExtension(ext)) return;
    if (host_.ExtensionFilterOn() && !InExtensionList(ext, host_.ExtensionList())) return;

    // No one else writes to the file from this open to the close, so the
    // head judged is the head written over. A file that cannot be had so (a
    // read-only volume or file, a writer at work) is still judged, and its
    // damage reported, but never written to.
    bool writable = true;
    FileHandle h = OpenFileForUpdate(path);
    if (h.IsNull()) {
        writable = false;
        h = OpenFileForReading(path);
        if (h.IsNull()) {
            // Gone since it was listed: nothing to say of it.
            if (GetFileAttributesOf(path) != -1) Row(kStatusReadFailed, path);
            return;
        }
    }
    // A handle just opened reads from the start: nothing has moved it yet.
    Bytes head = ReadBytes(h, kHeadSize);
    if (BytesLength(head) < kHeadSize) {
        // Shorter than a head: not tested. Asking for the length only after a
        // short read spares that call for every other file.
        if (FileLength(h) < kHeadSize) return;
        // Judging a part of the head could take a healthy file for a damaged
        // one; a file that cannot be read is left exactly as it is.
        Row(kStatusReadFailed, path);
        return;
    }
    if (!IsDamagedHeader(head)) return;
    if (Halted()) return;
    damageFound_ = true;

    const char* status = kStatusDamaged;
    if (host_.RepairOn()) {
        if (Halted()) return;
        DiskChange written =
            writable ? WriteHead(path, h, head, InvertBytes(head)) : DiskChange::kNotMade;
        // A head not written for want of a record has its row already.
        status = written == DiskChange::kMade          ? kStatusRepaired
                 : written == DiskChange::kNotRecorded ? nullptr
                                                       : kStatusRepairFailed;
    }
    if (status) Row(status, path);
    CloseFile(h);
    // The name changes only once the file is closed.
    RepairFileName(path);
}

}  // namespace fixer
