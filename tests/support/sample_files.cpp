#include "tests/support/sample_files.h"

namespace fixer::test {

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

const std::vector<SampleType>& SampleTypes() {
    static const std::vector<SampleType> types = {
        {"PDF", "pdf",
         "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", true},
        {"OLE document", "doc",
         Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0,    0,    0, 0, 0, 0,
                0,    0,    0,    0,    0,    0,    0,    0x3E, 0, 3, 0, 0xFE, 0xFF, 9, 0, 6, 0}),
         true},
        {"ZIP", "zip",
         Bytes({0x50, 0x4B, 3, 4, 0x14, 0, 0, 0, 8, 0, 0x21, 0x5A, 0x6B, 0x4E}) +
             "word/document.xml",
         true},
        {"RAR", "rar", Bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 7, 0, 0xCF, 0x90, 0x73, 0, 0, 0x0D}),
         true},
        {"PNG", "png",
         Bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}) + "IHDR" +
             Bytes({0, 0, 0, 0x20, 0, 0, 0, 0x20, 8, 6, 0, 0, 0}),
         true},
        {"GIF", "gif", "GIF89a" + Bytes({0x20, 0, 0x20, 0, 0xF7, 0, 0}), true},
        {"Exif JPEG", "jpg",
         Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x1C, 0x45}) + std::string("Exif\0\0II*\0", 10), true},
        {"JFIF JPEG", "jpg",
         Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}) + std::string("JFIF\0", 5) +
             Bytes({1, 1, 0, 0, 1, 0, 1, 0, 0}),
         true},
        {"BMP", "bmp", Bytes({0x42, 0x4D, 0x90, 1, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0}),
         true},
        {"MKV", "mkv",
         Bytes({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 1, 0x42, 0x82, 0x88}) + "matroska",
         true},
        {"MP3", "mp3", std::string("ID3\3\0\0\0\0\x0F\x76TIT2", 14), true},
        {"text", "txt", "Minutes of the meeting on 3 May.\r\nPresent: the whole team.\r\n", false},
    };
    return types;
}

std::string FileContent(const std::string& head, std::size_t size) {
    std::string s = head.substr(0, size);
    for (std::size_t i = s.size(); i < size; ++i)
        s.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return s;
}

std::string Damage(const std::string& content) {
    std::string s = content;
    for (std::size_t i = 0; i < s.size() && i < 100; ++i) s[i] = static_cast<char>(s[i] ^ 0xFF);
    return s;
}

std::string PdfContent(std::size_t size) {
    return FileContent(SampleTypes()[0].head, size);
}
std::string DamagedPdf(std::size_t size) {
    return Damage(PdfContent(size));
}

}  // namespace fixer::test
