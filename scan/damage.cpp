// The damage test: a head that matches no known signature while its inverse
// does was inverted by the malware, and inverting it again restores it.
#include <windows.h>
// <commdlg.h>, which <windows.h> brings in, makes FindText a macro of its
// own; here the name is the text search of scan/text.h.
#undef FindText

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "scan/files.h"
#include "scan/paths.h"
#include "scan/scan.h"

namespace fixer {

namespace {

using namespace std::string_view_literals;

// What a head must hold at one place to be of a known format: the bytes
// under the mask (every bit counts where the mask is empty), and, where the
// bytes alone say too little, a further test of the whole head.
struct Signature {
    const char* format;
    int offset;
    std::string_view bytes;
    std::string_view mask;
    bool (*alsoHolds)(const Bytes& head);
};

// The sync bits alone are eleven ones, which the inverse of any head that
// starts with a zero byte and a small one has; real frames also carry a
// version, layer, bit rate, sample rate and emphasis that are not reserved.
bool IsMpegAudioFrame(const Bytes& head) {
    if (head.size() < 4) return false;
    int version = (head[1] >> 3) & 3, layer = (head[1] >> 1) & 3;
    int bitrate = head[2] >> 4, sampleRate = (head[2] >> 2) & 3, emphasis = head[3] & 3;
    return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && sampleRate != 3 &&
           emphasis != 2;
}

// QuickTime movies from before ISO media may open with one of these atoms
// rather than "ftyp". A size of 4 KiB to 2 MiB before it inverts to the sync
// bits of an MPEG audio frame.
bool IsQuickTimeAtom(const Bytes& head) {
    if (head.size() < 8) return false;
    const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
    for (std::string_view atom : {"moov"sv, "mdat"sv, "free"sv, "skip"sv, "wide"sv, "pnot"sv})
        if (type == atom) return true;
    return false;
}

// Case-blind over letters: bit 0x20 is all that parts "DOCTYPE" from "doctype".
constexpr std::string_view kCaseBlind5 = "\xFF\xDF\xDF\xDF\xDF"sv;
constexpr std::string_view kCaseBlind9 = "\xFF\xFF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"sv;

// Heads of undamaged files. The order does not change the outcome.
//
// Left out on purpose, as the inverse of common healthy heads would match
// them: a lone "<" (GBK 美 每 门 invert to it), the UTF-16 mark FF FE (a
// TrueType font inverts to it), "[" on its own (Big5 不 中 一 已 invert to
// it) and "BM" on its own (GBK 讲 inverts to it).
constexpr Signature kKnownSignatures[] = {
    {"RAR archive", 0, "Rar!"sv, {}, nullptr},
    {"ZIP (DOCX, XLSX, JAR, EPUB, ODT...)", 0, "PK\x03\x04"sv, {}, nullptr},
    {"ZIP, empty", 0, "PK\x05\x06"sv, {}, nullptr},
    {"ZIP, spanned", 0, "PK\x07\x08"sv, {}, nullptr},
    {"7-Zip archive", 0, "7z\xBC\xAF\x27\x1C"sv, {}, nullptr},
    {"RIFF (AVI, WAV, WebP)", 0, "RIFF"sv, {}, nullptr},
    {"PDF", 0, "%PDF"sv, {}, nullptr},
    {"JPEG", 0, "\xFF\xD8\xFF"sv, {}, nullptr},
    {"OLE compound document (DOC, XLS, PPT, WPS, ET, MSI)",
     0,
     "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv,
     {},
     nullptr},
    {"Flash movie, uncompressed", 0, "FWS"sv, {}, nullptr},
    {"MP3 with an ID3 tag", 0, "ID3"sv, {}, nullptr},
    {"MP3, MP2 (an MPEG audio frame)", 0, "\xFF\xE0"sv, "\xFF\xE0"sv, IsMpegAudioFrame},
    {"text beginning with a bracket (INI, URL)", 0, "["sv, {}, IsPlainText},
    {"text (ASCII or UTF-8: TXT, CSV, source)", 0, {}, {}, IsPlainText},
    {"Flash video", 0, "FLV"sv, {}, nullptr},
    {"CNW", 0, "CNW"sv, {}, nullptr},
    {"PNG", 0, "\x89PNG"sv, {}, nullptr},
    {"ASF (WMV, WMA)", 0, "\x30\x26\xB2\x75"sv, {}, nullptr},
    {"RealMedia", 0, ".RMF"sv, {}, nullptr},
    {"GIF", 0, "GIF8"sv, {}, nullptr},
    // Four reserved bytes follow the size, and they are 0.
    {"BMP", 0, "BM\0\0\0\0\0\0\0\0"sv, "\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, nullptr},
    {"Matroska (MKV, WebM)", 0, "\x1A\x45\xDF\xA3"sv, {}, nullptr},
    {"ISO media (MP4, MOV, M4A, 3GP, HEIC)", 4, "ftyp"sv, {}, nullptr},
    {"QuickTime movie without ftyp (MOV)", 0, {}, {}, IsQuickTimeAtom},
    // Its size comes first, and one of 4 KiB to 2 MiB inverts to the sync
    // bits of an MPEG audio frame.
    {"ICC colour profile (ICC, ICM)", 36, "acsp"sv, {}, nullptr},
    {"TIFF, little-endian", 0, "II*\0"sv, {}, nullptr},
    {"TIFF, big-endian", 0, "MM\0*"sv, {}, nullptr},
    {"FLAC", 0, "fLaC"sv, {}, nullptr},
    {"Ogg (OGG, OGA, OGV, OPUS)", 0, "OggS"sv, {}, nullptr},
    {"MPEG program stream (MPG, VOB)", 0, "\0\0\x01\xBA"sv, {}, nullptr},
    {"XML", 0, "<?xml"sv, {}, nullptr},
    {"HTML with a doctype", 0, "<!DOCTYPE"sv, kCaseBlind9, nullptr},
    {"HTML", 0, "<HTML"sv, kCaseBlind5, nullptr},
    {"RTF", 0, "{\\rtf"sv, {}, nullptr},
    {"CHM help", 0, "ITSF"sv, {}, nullptr},
    {"Photoshop (PSD)", 0, "8BPS"sv, {}, nullptr},
    {"AutoCAD drawing (DWG)", 0, "AC10"sv, {}, nullptr},
    {"gzip (GZ, TGZ, SVGZ)", 0, "\x1F\x8B\x08"sv, {}, nullptr},
    {"Cabinet (CAB)", 0, "MSCF"sv, {}, nullptr},
};

bool Holds(const Bytes& head, const Signature& s) {
    if (head.size() < s.offset + s.bytes.size()) return false;
    for (std::size_t i = 0; i < s.bytes.size(); ++i) {
        auto mask = static_cast<std::uint8_t>(s.mask.empty() ? 0xFF : s.mask[i]);
        if ((head[s.offset + i] & mask) != (static_cast<std::uint8_t>(s.bytes[i]) & mask))
            return false;
    }
    return !s.alsoHolds || s.alsoHolds(head);
}

bool IsTextControl(std::uint8_t b) {
    return b == '\t' || b == '\n' || b == '\r';
}
bool IsPrintableAscii(std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || IsTextControl(b);
}

// A double-byte text: printable ASCII and pairs of a lead and a trail byte.
// The last byte of the head may be a lead whose trail was cut off.
bool IsDoubleByteText(const Bytes& head, std::uint8_t leadLow, std::uint8_t leadHigh,
                      bool lowTrails) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        std::uint8_t b = head[i];
        if (IsPrintableAscii(b)) continue;
        if (b < leadLow || b > leadHigh) return false;
        if (++i == head.size()) return true;
        std::uint8_t t = head[i];
        if (!((t >= 0xA1 && t <= 0xFE) || (lowTrails && t >= 0x40 && t <= 0x7E))) return false;
    }
    return true;
}

// Symbols of the rows a rule line is drawn with, two bytes each: GBK's
// punctuation (A1: "—", "…", "～", the full-width space), full-width forms
// (A3: "＝", "－", "＊") and box drawing (A9: "─", "━"). A Chinese text may
// open with such a line, and it inverts to plain text ("─" to "V[", "＝" to
// "\B"). The other rows of symbols (kana, Greek, Cyrillic) are left out:
// they are what a line of "X", "Z" or "[" inverts to.
bool IsChineseRuleLine(const Bytes& head) {
    for (std::size_t i = 0; i < head.size(); i += 2) {
        if (head[i] != 0xA1 && head[i] != 0xA3 && head[i] != 0xA9) return false;
        if (i + 1 < head.size() && head[i + 1] < 0xA1) return false;
    }
    return !head.empty();
}

}  // namespace

bool IsPlainText(const Bytes& head) {
    if (head.empty()) return false;
    for (std::size_t i = 0; i < head.size();) {
        std::uint8_t b = head[i];
        if (IsPrintableAscii(b)) {
            ++i;
            continue;
        }
        // Lead bytes of two, three and four; the second byte's range shuts
        // out overlong forms, surrogates and code points past U+10FFFF.
        int length;
        std::uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            length = 3;
        else if (b >= 0xF0 && b <= 0xF4)
            length = 4;
        else
            return false;
        if (b == 0xC2) low = 0xA0;  // C1 controls (U+0080 to U+009F) are no text
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
        for (int k = 1; k < length; ++k) {
            // A character cut off by the end of the head still counts.
            if (i + k == head.size()) return true;
            std::uint8_t c = head[i + k];
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

bool IsChineseText(const Bytes& head) {
    // GBK as Chinese texts use it: the symbol and ideograph rows it shares
    // with GB2312 (lead A1 to F7, trail A1 to FE). Its extension rows (lead
    // 81 to A0, or trail 40 to A0) are left out: every lower-case ASCII
    // letter inverts into them (to 85 to 9E), and a damaged plain text would
    // pass for GBK.
    // Big5: lead A1 to F9, trail 40 to 7E or A1 to FE.
    return !head.empty() &&
           (IsDoubleByteText(head, 0xA1, 0xF7, false) || IsDoubleByteText(head, 0xA1, 0xF9, true));
}

bool IsUnrecognisedHeader(const Bytes& head) {
    for (const Signature& s : kKnownSignatures)
        if (Holds(head, s)) return false;
    return true;
}

Bytes InvertBytes(const Bytes& head) {
    Bytes out(head);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(b ^ 0xFF);
    return out;
}

bool IsDamagedHeader(const Bytes& head) {
    if (!IsUnrecognisedHeader(head)) return false;
    Bytes inverse = InvertBytes(head);
    if (IsUnrecognisedHeader(inverse)) return false;
    // A head that reads as Chinese text is a text, whatever signature its
    // inverse begins with. Only an inverse that is plain text all through
    // outweighs it: every inverted ASCII text is a run of bytes 81 to DF,
    // which pair up as double-byte characters, while a real Chinese head
    // that inverts to nothing but plain text would need every one of its
    // hundred bytes in that same narrow range; a rule line of symbols has
    // them, and stays a text.
    return !IsChineseText(head) || (IsPlainText(inverse) && !IsChineseRuleLine(head));
}

Text ExtensionOf(const WText& path) {
    const WText extension = PathExtension(path);
    // Nearly every extension is ASCII, the same bytes in every ANSI code page:
    // it needs no conversion, which would otherwise be paid for every file.
    const bool ascii =
        std::all_of(extension.begin(), extension.end(), [](wchar_t c) { return c < 0x80; });
    Text bytes;
    if (ascii) {
        for (wchar_t c : extension) bytes += static_cast<char>(c);
    } else {
        bytes = Narrow(extension);
    }
    return ToLowerText(bytes);
}

bool IsSkippedExtension(const Text& extension) {
    static const Text skipped = kSkippedExtensions;
    return FindText(skipped, extension, true) != -1;
}

bool InExtensionList(const Text& extension, const Text& list) {
    return FindText(list, extension, true) != -1;
}

// The size of a file that would not open; -1 once it is gone. A path past
// the longest the system takes (a folder renamed longer high above) is
// listed in its folder, yet can no more be looked up by name than opened:
// the listing's size stands for it, so the file is still reported.
static std::int64_t SizeUnopened(const WText& path, std::int64_t listedSize) {
    const std::int64_t size = FileSizeOf(path);
    if (size >= 0) return size;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : listedSize;
}

bool Scan::HeadWrittenUnderAnotherName(const FileHandle& file) const {
    if (linkedHeads_.empty()) return false;
    const FileId id = IdOf(file.Get());
    return id.known && linkedHeads_.count(id) != 0;
}

void Scan::NoteHeadWritten(const FileHandle& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks < 2) return;
    const FileId id = IdOf(info);
    if (id.known) linkedHeads_.insert(id);
}

void Scan::CheckAndRepairFile(const WText& path, std::int64_t listedSize) {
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
            // Gone since it was listed, or too short to be tested had it
            // opened: nothing to say of it.
            if (SizeUnopened(path, listedSize) >= kHeadSize) Row(kStatusReadFailed, path);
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
    const bool damaged = IsDamagedHeader(head);
    // Another name of a damaged file whose head this scan has written back
    // under the first (a hard link): the same file, repaired, and a name
    // with the trailing space still to mend. A dry run, having written
    // nothing, reads it as damaged still, and answers as the scan would.
    if (!linkedHeads_.empty() && damaged == dryRun_) {
        const bool spaced = NameWantsRepair(path);
        if ((spaced || dryRun_) && HeadWrittenUnderAnotherName(h)) {
            if (!spaced) return;
            if (Halted()) return;
            // The batch goes out first, as for a head written: held behind
            // it, the row and the rename would be dropped by a stop, leaving
            // the sound file under the damaged name for good.
            if (journal_) FlushBatch();
            damageFound_ = true;
            CloseFile(h);
            // Renamed before its rows, as any file whose head is written:
            // a pause or a stalled output waits at a row.
            const WText newPath = RepairedFilePath(path);
            const DiskChange renamed = MendName(path, newPath, head);
            Row(kStatusRepaired, path);
            RenameRow(renamed, path, newPath);
            return;
        }
    }
    if (!damaged) return;
    if (Halted()) return;
    damageFound_ = true;

    const char* status = kStatusDamaged;
    DiskChange written = DiskChange::kNotMade;
    const Bytes repaired = InvertBytes(head);
    // The name the file has when its head is written, and whether that name
    // was mended first.
    WText named = path;
    bool nameFirst = false;
    DiskChange renamed = DiskChange::kNotMade;
    if (host_.RepairOn()) {
        if (Halted()) return;
        if (writable && NameWantsRepair(path)) {
            // The name is mended before the head is written back: a scan
            // ended in between (a crash, power lost, the process killed)
            // leaves a damaged file under its mended name, which the next
            // scan repairs, and never a sound file under the damaged name,
            // which no scan would take for damaged again. The rename needs
            // the file let go; the head is read again under the new handle
            // before it is written, so what is written over is still what
            // was judged.
            nameFirst = true;
            CloseFile(h);
            const WText newPath = RepairedFilePath(path);
            renamed = MendName(path, newPath, head);
            if (renamed == DiskChange::kMade && !dryRun_) named = newPath;
            h = OpenFileForUpdate(named);
            writable = !h.IsNull();
        }
        if (writable) written = WriteHead(named, h, head, repaired);
        // A head not written for want of a record has its row already.
        status = written == DiskChange::kMade          ? kStatusRepaired
                 : written == DiskChange::kNotRecorded ? nullptr
                                                       : kStatusRepairFailed;
    }
    // The file is let go before its rows: a pause waits at a row, and holds
    // nothing open and nothing half done meanwhile.
    if (written == DiskChange::kMade) NoteHeadWritten(h);
    CloseFile(h);
    if (written == DiskChange::kMade) HeadWritten(named);
    if (status) Row(status, path);
    if (nameFirst) {
        RenameRow(renamed, path, RepairedFilePath(path));
        return;
    }
    // The name changes only once the file is closed, and only while it is
    // still the file judged here, with the head it has now.
    RepairFileName(path, written == DiskChange::kMade && !dryRun_ ? repaired : head);
}

}  // namespace fixer
