// Contents of small but real-looking documents, and the damage the malware
// does to them, for tests that lay out trees of files.
#pragma once

#include <string>
#include <vector>

namespace fixer::test {

struct SampleType {
    std::string name;       // what it is, for test messages
    std::string extension;  // without the dot
    std::string head;       // the first bytes a file of this type starts with
    bool hasSignature;      // its damage can be recognised
};

// PDF, OLE (doc), ZIP, RAR, PNG, GIF, Exif JPEG, JFIF JPEG, BMP, MKV, MP3 with
// an ID3 tag, plain text.
const std::vector<SampleType>& SampleTypes();
// The head followed by varied filler bytes up to size bytes in all.
std::string FileContent(const std::string& head, std::size_t size = 400);
// What the malware leaves: the first 100 bytes (or fewer, in a shorter
// file) with every bit inverted.
std::string Damage(const std::string& content);
// A PDF of the given size, healthy or damaged.
std::string PdfContent(std::size_t size = 400);
std::string DamagedPdf(std::size_t size = 400);

}  // namespace fixer::test
