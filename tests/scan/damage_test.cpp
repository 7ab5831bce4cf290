// The damage test and the head repair, on real files.
#include <windows.h>
#include <gtest/gtest.h>

#include <utility>

#include "scan/options.h"
#include "scan/scan.h"
#include "tests/support/recording_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"

namespace fixer::test {
namespace {

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A text of at least a head's length: the text repeated, a line apart.
std::string Lines(const std::string& line) {
    return line + "\r\n" + line + "\r\n" + line;
}
std::string Repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}
std::string Utf8(const std::u8string& s) {
    return std::string(s.begin(), s.end());
}

struct KnownHead {
    const char* format;
    std::string head;  // the first bytes of a real file; filler follows
};

// One real head for each row of the table of known formats (a few rows get
// more than one, where the row stands for several formats).
const std::vector<KnownHead>& KnownHeads() {
    static const std::vector<KnownHead> heads = {
        {"RAR",
         std::string("Rar!\x1A\x07\x00\xCF\x90\x73\x00\x00\x0D\x00\x00\x00\x00\x00\x00\x00", 20)},
        {"ZIP",
         std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xD2NV]\xFD<\x07\xEF\x00\x01\x00\x00 \x02",
                     24)},
        {"ZIP, empty", std::string("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22)},
        {"ZIP, spanned", std::string("PK\x07\x08PK\x03\x04\x14\x00\x08\x00\x08\x00", 16)},
        {"7z", std::string("7z\xBC\xAF'\x1C\x00\x03\xBE"
                           "F\x00\xE4\xF8\x00\x00\x00\x00\x00\x00\x00R\x00\x00\x00",
                           24)},
        {"RIFF", std::string("RIFF\x24\x08\x01\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24)},
        // pdfTeX's head: its inverse pairs up as GBK characters all through.
        {"PDF",
         "%PDF-1.5\n%\xD0\xD4\xC5\xD8\n1 0 obj\n<< /Linearized 1 /L 265437 /H [ 1182 254 ] /O 5 "
         "/E 83017 /N 12 /T 264739 >>\nendobj\n"},
        {"JPEG, JFIF",
         std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20)},
        {"JPEG, Exif", std::string("\xFF\xD8\xFF\xE1\x1C\x45"
                                   "Exif\0\0II*\0",
                                   16)},
        {"OLE",
         std::string(
             "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0>\0\3\0\xFE\xFF",
             32)},
        {"FWS",
         std::string("FWS\x0A\x8C\x04\x00\x00x\x00\x05_\x00\x00\x0F\xA0\x00\x00\x18\x01\x00", 21)},
        {"ID3",
         std::string("ID3\x04\x00\x00\x00\x00\x00\x23TSSE\x00\x00\x00\x0F\x00\x00\x03Lavf60.3.100",
                     32)},
        {"MP3 frame", std::string("\xFF\xFBP\xC4\x00\x00\x0A,C.U\x94\x80\x01\x81\x15"
                                  "f#:\xD0\x00\x07\xAA\xC3",
                                  24)},
        // Upper case only: the inverse of such a text pairs up as Big5.
        {"INI", Lines("[SETTINGS]\r\nPATH=C:\\DATA\\2024\r\nMODE=1")},
        // Its inverse pairs up as GBK ideographs all through.
        {"text, rule lines", Lines(std::string(40, '=')) + Lines(std::string(40, '-'))},
        // Its inverse pairs up as Cyrillic letters all through.
        {"text, a placeholder line", std::string(120, 'X') + "\r\n"},
        {"text", Lines(Utf8(u8"会议纪要：本周五下午三点，在二楼会议室。Minutes, Friday 3 pm."))},
        {"FLV", std::string("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00\x12\x00\x01\x2C", 17)},
        {"CNW", "CNW"},
        {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0 \0\0\0 \x08\x06\0\0\0", 29)},
        {"ASF",
         std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16)},
        {"RealMedia",
         std::string(".RMF\x00\x00\x00\x12\x00\x01\x00\x00\x00\x00\x00\x00\x00\x07", 18)},
        {"GIF", std::string("GIF89a\x20\x00\x20\x00\xF7\x00\x00", 13)},
        {"BMP",
         std::string("BM\x8A\x24\x00\x00\x00\x00\x00\x00\x8A\x00\x00\x00|\x00\x00\x00@\x00", 20)},
        {"Matroska", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska", 20)},
        {"MP4", std::string("\x00\x00\x00 ftypisom\x00\x00\x02\x00isomiso2", 24)},
        {"MOV", std::string("\x00\x00\x00\x14"
                            "ftypqt  \x00\x00\x02\x00qt  \x00\x00\x00\x08",
                            24)},
        {"M4A", std::string("\x00\x00\x00\x1C"
                            "ftypM4A \x00\x00\x02\x00M4A isom",
                            24)},
        {"3GP", std::string("\x00\x00\x00\x1C"
                            "ftyp3gp4\x00\x00\x02\x00"
                            "3gp4isom",
                            24)},
        {"HEIC", std::string("\x00\x00\x00\x1C"
                             "ftypheic\x00\x00\x00\x00mif1heic",
                             24)},
        {"TIFF, II", std::string("II*\x00\x08H\x00\x00\xFF\xFF\x00\x00\x00\x00\xFF\xFF", 16)},
        {"TIFF, MM", std::string("MM\x00*\x00\x00H\x08\xFF\xFF\x00\x00\x00\x00\xFF\xFF", 16)},
        {"FLAC", std::string("fLaC\x00\x00\x00\x22\x12\x00\x12\x00\x00\x01"
                             "1\x00\x04\xF5\x0A\xC4@\xF0",
                             22)},
        {"Ogg",
         std::string("OggS\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00v+\x1C\xD1\x00\x00\x00\x00", 22)},
        {"MPEG-PS", std::string("\x00\x00\x01\xBA"
                                "D\x00\x04\x00\x04\x01\x86"
                                "f\xCF\xF8\x00\x00\x01\xBB",
                                18)},
        {"XML", Lines("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
        {"HTML, DOCTYPE",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">\n<html><head>"},
        {"HTML, doctype", "<!doctype html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"gbk\">"},
        // GBK in the title: the head is no plain text, the row finds it.
        {"HTML", "<HTML><HEAD><TITLE>通知</TITLE></HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\">\r\n"},
        {"RTF", Lines("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil SimSun;}}")},
        {"CHM",
         std::string("ITSF\x03\x00\x00\x00`\x00\x00\x00\x01\x00\x00\x00\xECLo7\x15\x04\x00\x00",
                     24)},
        {"PSD", std::string("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00"
                            "0\x00\x00\x00@\x00\x10",
                            24)},
        {"DWG",
         std::string("AC1015\x00\x00\x00\x00\x00\x0F\x01\x00\x00\x00\x00\x01\x00\x00\x1E\x00", 22)},
        {"gzip", std::string("\x1F\x8B\x08\x08\xF0\xBE\xB0"
                             "c\x00\x03"
                             "copyright\x00\xEDX\xDBr",
                             24)},
        {"CAB", std::string("MSCF\x00\x00\x00\x00m\x1A\x00\x00\x00\x00\x00\x00,\x00\x00\x00", 20)},
    };
    return heads;
}

// Heads of healthy files that are of no known format, while their inverse
// begins the way a known one does: none may be taken for damaged.
const std::vector<KnownHead>& TrapHeads() {
    static const std::vector<KnownHead> heads = {
        // GBK: 美 每 门 invert to "<", 讲 to "BM".
        {"GBK 美", Lines("美丽的校园里，每一位同学都在认真学习。")},
        {"GBK 每", Lines("每天早上七点，门口的公告栏会换上新的通知。")},
        {"GBK 门", Lines("门诊部通知：下周一起上午八点开始挂号。")},
        {"GBK 讲", Lines("讲座通知：本周五下午三点在礼堂举行。")},
        // Big5: 不 中 一 已 (lead byte A4) invert to "[".
        {"Big5 不", Lines("\xA4\xA3\xADn\xA6"
                          "b\xAB"
                          "B\xA4\xA4\xB5\xA5\xAB\xDD\xA1"
                          "A\xA4w\xB8g\xACO"
                          "\xB2\xC4\xA4T\xA6\xB8\xA4"
                          "F\xA1"
                          "C")},
        {"Big5 中", Lines("\xA4\xA4\xB5\xD8\xA4\xE5\xA4\xC6\xB7\xBD\xBB\xB7\xACy\xAA\xF8\xA1"
                          "A\xB8\xD6"
                          "\xB5\xFC\xAE\xD1\xB5"
                          "e\xB3\xA3\xACO")},
        {"Big5 一", Lines("\xA4@\xA6~\xA4\xA7\xADp\xA6"
                          "b\xA9\xF3\xACK\xA1"
                          "A\xA4@\xA4\xE9\xA4\xA7\xADp"
                          "\xA6"
                          "b\xA9\xF3\xB1\xE1\xA1"
                          "C")},
        {"Big5 已", Lines("\xA4w\xB8g\xA8\xEC\xA4"
                          "F\xA4U\xAFZ\xAA\xBA\xAE\xC9\xB6\xA1\xA1"
                          "A\xBF\xEC"
                          "\xA4\xBD\xAB\xC7\xB8\xCC\xC1\xD9\xA6\xB3")},
        // TrueType inverts to the UTF-16 mark FF FE; an icon and a run of
        // zeros to the sync bits of an MPEG audio frame with no valid bit rate.
        {"TrueType",
         std::string("\x00\x01\x00\x00\x00\x14\x01\x00\x00\x04\x00@FFTM\xA0O\x1E$\x00\x00\x01L",
                     24)},
        {"icon",
         std::string("\x00\x00\x01\x00\x02\x00  \x10\x00\x00\x00\x00\x00\xE8\x02\x00\x00&\x00",
                     22)},
        {"zeros", std::string(100, '\0')},
        // A size of 4 KiB to 2 MiB first inverts to the sync bits of an MPEG
        // audio frame with valid fields: colour profiles, and QuickTime
        // movies that open with an atom other than "ftyp".
        {"ICC profile", std::string("\x00\x00\x1A\x3Clcms\x02\x10\x00\x00mntrRGB XYZ "
                                    "\x07\xE4\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00"
                                    "acspAPPL",
                                    44)},
        {"QuickTime, moov first", std::string("\x00\x00\x6B\x1Cmoov\x00\x00\x00\x6Cmvhd", 16)},
        {"QuickTime, mdat first", std::string("\x00\x08\x6B\x1Cmdat\x00\x00\x00\x00", 12)},
        // A Chinese text that opens with a rule line: "─" inverts to "V[",
        // "＝" to "\B", "—" to "^U", plain text all through.
        {"GBK rule line ─", Repeated("─", 60)},
        {"GBK rule line ＝", Repeated("＝", 55)},
        {"GBK rule line —", Repeated("—", 50) + "\r\n第一章"},
        {"UTF-16 text", std::string("\xFF\xFE[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0", 28)},
    };
    return heads;
}

class SignatureTest : public testing::Test {
  protected:
    // A file with the given content, scanned once with repair on.
    std::pair<std::vector<Row>, std::string> ScanRepairing(const std::string& content) {
        std::string path = dir / ("f" + std::to_string(n++) + ".dat");
        EXPECT_TRUE(WriteFile(path, content));
        RecordingHost host(dir.path());
        host.repair = true;
        host.filterOn = false;
        ScanGate gate;
        Scan scan(host, gate);
        scan.CheckAndRepairFile(W(path));
        return {host.Rows(), ReadFile(path)};
    }

    TempDir dir;
    int n = 0;
};

TEST_F(SignatureTest, EachKnownHeadIsHealthyItsInverseDamagedAndRestored) {
    for (const KnownHead& k : KnownHeads()) {
        SCOPED_TRACE(k.format);
        std::string content = FileContent(k.head, 300);
        Bytes head = B(content.substr(0, 100));
        EXPECT_FALSE(IsUnrecognisedHeader(head));
        EXPECT_FALSE(IsDamagedHeader(head));
        EXPECT_TRUE(IsDamagedHeader(InvertBytes(head)));

        auto [rows, after] = ScanRepairing(Damage(content));
        EXPECT_EQ(
            rows,
            (std::vector<Row>{{kStatusRepaired, dir / ("f" + std::to_string(n - 1) + ".dat")}}));
        EXPECT_EQ(after, content);
    }
}

TEST_F(SignatureTest, HealthyHeadsWhoseInverseLooksKnownStayUntouched) {
    for (const KnownHead& k : TrapHeads()) {
        SCOPED_TRACE(k.format);
        std::string content = FileContent(k.head, 300);
        EXPECT_FALSE(IsDamagedHeader(B(content.substr(0, 100))));
        auto [rows, after] = ScanRepairing(content);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(after, content);
    }
}

TEST(Signatures, TextRules) {
    struct Case {
        const char* what;
        std::string head;
        bool plain, chinese;
    } cases[] = {
        {"ASCII", "key=value\tcomment\r\n", true, true},
        {"UTF-8", Utf8(u8"中文 text"), true, false},
        {"UTF-8 cut off in a character", Utf8(u8"中文").substr(0, 4), true, true},
        {"UTF-8 overlong", "a\xC0\xAF", false, true},
        {"UTF-8 surrogate", "\xED\xA0\x80", false, false},
        {"control byte", "a\x01z", false, false},
        {"empty", "", false, false},
        {"GBK", "本周五下午", false, true},
        {"GBK cut off in a character", std::string("本周五").substr(0, 5), false, true},
        // GBK's extension rows hold what lower-case ASCII inverts to.
        {"GBK extension row", "\x81\x40\x81\x41", false, false},
        {"Big5 with a low trail byte", "\xA4@\xA6~", false, true},
        {"Latin-1", "caf\xE9 cr\xE8me", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsPlainText(B(c.head)), c.plain);
        EXPECT_EQ(IsChineseText(B(c.head)), c.chinese);
    }
}

TEST(Signatures, MpegAudioFramesNeedValidFields) {
    struct Case {
        std::string head;
        bool known;
    } cases[] = {
        {std::string("\xFF\xFB\x90\x64", 4), true},   // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
        {std::string("\xFF\xF3\x64\xC4", 4), true},   // MPEG-2 layer III
        {std::string("\xFF\xE3\x18\xC4", 4), true},   // MPEG-2.5 layer III
        {std::string("\xFF\xEB\x90\x64", 4), false},  // reserved version
        {std::string("\xFF\xF9\x90\x64", 4), false},  // reserved layer
        {std::string("\xFF\xFB\xF0\x64", 4), false},  // bit rate index 15
        {std::string("\xFF\xFB\x00\x64", 4), false},  // free bit rate
        {std::string("\xFF\xFB\x9C\x64", 4), false},  // reserved sample rate
        {std::string("\xFF\xFB\x90\x66", 4), false},  // reserved emphasis
        {std::string("\xFF\xD0\x90\x64", 4), false},  // sync bits cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.head));
        EXPECT_EQ(IsUnrecognisedHeader(B(c.head)), !c.known);
    }
}

TEST(Signatures, HeadsMatchingNeitherWayAreNotDamaged) {
    // Unrecognised both ways: a file of an unknown type is never touched.
    for (const std::string& s : {std::string("MZ\x90\0\3\0\0\0", 8),
                                 std::string("\x7F"
                                             "ELF\2\1\1",
                                             7),
                                 std::string()}) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_TRUE(IsUnrecognisedHeader(B(s)));
        EXPECT_FALSE(IsDamagedHeader(B(s)));
    }
    // A signature cut short, or shifted off its offset, is no match.
    EXPECT_TRUE(IsUnrecognisedHeader(B("\xFF\xD8")));
    EXPECT_TRUE(IsUnrecognisedHeader(B("PK\x01\x02")));
    EXPECT_TRUE(IsUnrecognisedHeader(B(std::string("\0\0\0\0\0ftyp", 9))));
    EXPECT_TRUE(IsUnrecognisedHeader(B(std::string("BM\x36\x10\0\0\1\0\0\0", 10))));
}

bool OpensForWriting(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Whether a lock another handle holds on the first 100 bytes stops a read
// (or a write) of them through a handle of our own.
bool LockKeepsOut(const std::string& path, DWORD access) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[100] = {};
    DWORD n = 0;
    bool done = access == GENERIC_READ ? ::ReadFile(h, buffer, 100, &n, nullptr) && n == 100
                                       : ::ReadFile(h, buffer, 100, &n, nullptr) && n == 100 &&
                                             SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
                                             ::WriteFile(h, buffer, 100, &n, nullptr) && n == 100;
    CloseHandle(h);
    return !done;
}

class DamageTest : public testing::Test {
  protected:
    std::string Put(const std::string& name, const std::string& content) {
        std::string path = dir / name;
        EXPECT_TRUE(WriteFile(path, content));
        return path;
    }
    std::vector<Row> Check(const std::string& path) {
        Scan scan(host, gate);
        scan.CheckAndRepairFile(W(path));
        return host.Rows();
    }

    TempDir dir;
    RecordingHost host{dir.path()};
    ScanGate gate;
};

TEST_F(DamageTest, RepairRestoresTheHeadAndNothingElse) {
    for (bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        RecordingHost h(dir.path());
        h.repair = repair;
        std::string original = PdfContent(5000);
        std::string path = Put(repair ? "on.pdf" : "off.pdf", Damage(original));
        Scan scan(h, gate);
        scan.CheckAndRepairFile(W(path));
        EXPECT_EQ(h.Rows(), (std::vector<Row>{{repair ? kStatusRepaired : kStatusDamaged, path}}));
        EXPECT_EQ(ReadFile(path), repair ? original : Damage(original));
    }
}

TEST_F(DamageTest, HealthyFilesOfEveryTypeStayByteForByte) {
    host.repair = true;
    host.filterOn = false;
    for (const SampleType& t : SampleTypes()) {
        SCOPED_TRACE(t.name);
        std::string content = FileContent(t.head, 1000);
        std::string path = Put("healthy ." + t.extension, content);
        EXPECT_TRUE(Check(path).empty());
        EXPECT_EQ(ReadFile(path), content);
    }
}

TEST_F(DamageTest, ExtensionsDecideWhatIsTested) {
    struct Case {
        const char* extension;
        bool filterOn;
        bool tested;
    } cases[] = {
        {"exe", false, false},
        {"EXE", false, false},
        {"scr", false, false},
        {"x", false, false},
        {"ex", false, false},
        {"", false, false},
        {"docx", false, true},
        {"txt", false, true},
        {"pdf", true, true},
        {"PDF", true, true},
        {"doc", true, true},
        {"df", true, true},
        {"docx", true, false},
        {"txt", true, false},
        {"exe", true, false},
        // Neither the skip list nor the default list holds one beyond ASCII.
        {"文档", false, true},
        {"文档", true, false},
        {"ＥＸＥ", false, true},
        // A dot in the folder's name gives the file no extension.
        {"pdf\\f", true, false},
        {"exe\\f", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.filterOn ? " with the list" : " without it"));
        RecordingHost h(dir.path());
        h.filterOn = c.filterOn;
        std::string name = "f" + std::to_string(n++) + (*c.extension ? "." : "") + c.extension;
        const std::size_t folder = name.rfind('\\');
        if (folder != std::string::npos)
            CreateDirectoryA((dir / name.substr(0, folder)).c_str(), nullptr);
        std::string path = Put(name, DamagedPdf());
        Scan scan(h, gate);
        scan.CheckAndRepairFile(W(path));
        EXPECT_EQ(h.Rows().size(), c.tested ? 1u : 0u);
    }
}

TEST_F(DamageTest, ShortFilesAreLeftAlone) {
    host.repair = true;
    std::string content = DamagedPdf(99);
    std::string path = Put("short .pdf", content);
    EXPECT_TRUE(Check(path).empty());
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DamageTest, FilesThatCannotBeOpenedOrWrittenAreReportedNeverChanged) {
    host.repair = true;
    // Held by another program without sharing: not even its head is read.
    std::string locked = Put("locked.pdf", DamagedPdf());
    HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Check(locked), (std::vector<Row>{{kStatusReadFailed, locked}}));
    CloseHandle(h);
    EXPECT_EQ(ReadFile(locked), DamagedPdf());

    // Open for writing in another program: judged, reported, left as it is,
    // in either mode.
    for (bool repair : {true, false}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        std::string busy = Put(repair ? "busy-on.pdf" : "busy-off.pdf", DamagedPdf());
        HANDLE writer = CreateFileA(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        RecordingHost other(dir.path());
        other.repair = repair;
        Scan scan(other, gate);
        scan.CheckAndRepairFile(W(busy));
        EXPECT_EQ(other.Rows(),
                  (std::vector<Row>{{repair ? kStatusRepairFailed : kStatusDamaged, busy}}));
        CloseHandle(writer);
        EXPECT_EQ(ReadFile(busy), DamagedPdf());
    }

    // Read-only: reported as not repaired; its name is still given back, as
    // in a scan that only reports.
    std::string readOnly = Put("ro .pdf", DamagedPdf());
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    if (!OpensForWriting(readOnly)) {
        RecordingHost other(dir.path());
        other.repair = true;
        Scan scan(other, gate);
        scan.CheckAndRepairFile(W(readOnly));
        EXPECT_EQ(other.Rows(), (std::vector<Row>{{kStatusRepairFailed, readOnly},
                                                  {kStatusNameRepaired, "ro.pdf"}}));
        EXPECT_EQ(ReadFile(dir / "ro.pdf"), DamagedPdf());
    }

    // Listed, then removed before it was opened: nothing is created and
    // nothing is said.
    RecordingHost quiet(dir.path());
    Scan scan(quiet, gate);
    scan.ConsiderFile(W(dir.path() + "\\"), L"gone.pdf", 400);
    EXPECT_FALSE(Exists(dir / "gone.pdf"));
    EXPECT_TRUE(quiet.Rows().empty());

    // Listed, but its path is past the longest the system takes: it can no
    // more be looked up by name than opened, and is still reported.
    std::string deep = Put("deep .pdf", DamagedPdf());
    RefusePathsLongerThanForTests(W(dir.path()).size() + 4);
    RecordingHost told(dir.path());
    Scan deepScan(told, gate);
    deepScan.ConsiderFile(W(dir.path() + "\\"), L"deep .pdf", 400);
    RefusePathsLongerThanForTests(0);
    EXPECT_EQ(told.Rows(), (std::vector<Row>{{kStatusReadFailed, deep}}));
    EXPECT_EQ(ReadFile(deep), DamagedPdf());
    if (OpensForWriting(readOnly))
        GTEST_SKIP() << "read-only files open for writing here (Wine run as root)";
}

TEST_F(DamageTest, AHeadThatCannotBeReadIsNotJudged) {
    host.repair = true;
    std::string content = DamagedPdf();
    std::string path = Put("held .pdf", content);
    // Another program locks the head: reading it fails.
    HANDLE other =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(other, 0, 0, 100, 0));
    if (!LockKeepsOut(path, GENERIC_READ)) {
        UnlockFile(other, 0, 0, 100, 0);
        CloseHandle(other);
        GTEST_SKIP() << "byte-range locks do not stop other handles here (Wine)";
    }
    EXPECT_EQ(Check(path), (std::vector<Row>{{kStatusReadFailed, path}}));
    UnlockFile(other, 0, 0, 100, 0);
    CloseHandle(other);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DamageTest, AWriteThatFailsIsReportedAsFailed) {
    host.repair = true;
    std::string content = DamagedPdf();
    std::string path = Put("shared .pdf", content);
    // A shared lock lets others read the head but not write it.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &at));
    if (!LockKeepsOut(path, GENERIC_WRITE)) {
        UnlockFileEx(other, 0, 100, 0, &at);
        CloseHandle(other);
        GTEST_SKIP() << "byte-range locks do not stop other handles here (Wine)";
    }
    std::vector<Row> rows = Check(path);
    UnlockFileEx(other, 0, 100, 0, &at);
    CloseHandle(other);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], Row(kStatusRepairFailed, path));
    EXPECT_EQ(ReadFile(dir / "shared.pdf"), content);
}

}  // namespace
}  // namespace fixer::test
