// The program's pictures, bitmap and icon, loaded from the resources linked
// into this test program, and the JPEG decoder on damaged input.
#include "win/picture.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "resources/resource.h"

namespace fixer {
namespace {

std::string ResourceBytes(int id, LPCSTR type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    const void* bytes = LockResource(LoadResource(module, found));
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

DIBSECTION SectionOf(HBITMAP bitmap) {
    DIBSECTION section{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
    return section;
}

struct Pixel {
    int x, y;
    int r, g, b;  // as the drawing script's JPEG decodes
};

TEST(JpegResource, SkyDecodesToTopDownBgrDibOnce) {
    HBITMAP sky = JpegResource(IDR_PICTURE_SKY);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(JpegResource(IDR_PICTURE_SKY), sky) << "decoded once, then kept";

    DIBSECTION s = SectionOf(sky);
    EXPECT_EQ(s.dsBm.bmWidth, 1024);
    EXPECT_EQ(s.dsBm.bmHeight, 100);
    EXPECT_EQ(s.dsBm.bmBitsPixel, 24);
    ASSERT_NE(s.dsBm.bmBits, nullptr);

    // Light blue at the top, deeper blue in the middle, and the orange and
    // red planets: wrong row order or swapped red and blue show up here.
    const Pixel expected[] = {{2, 2, 110, 169, 227},    {300, 5, 104, 160, 221},
                              {300, 36, 82, 137, 204},  {78, 36, 229, 195, 134},
                              {545, 22, 236, 131, 110}, {1000, 95, 119, 151, 200}};
    const auto* bits = static_cast<const std::uint8_t*>(s.dsBm.bmBits);
    for (const Pixel& p : expected) {
        const std::uint8_t* bgr = bits + p.y * s.dsBm.bmWidthBytes + p.x * 3;
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        EXPECT_NEAR(bgr[2], p.r, 8);
        EXPECT_NEAR(bgr[1], p.g, 8);
        EXPECT_NEAR(bgr[0], p.b, 8);
    }
    // The shown top-left corner is sky: clearly blue.
    const std::uint8_t* corner = bits;
    EXPECT_GT(corner[0], corner[2] + 60);
}

TEST(JpegResource, SymptomPictureSizeAndMissingResources) {
    HBITMAP symptom = JpegResource(IDR_PICTURE_SYMPTOM);
    ASSERT_NE(symptom, nullptr);
    DIBSECTION s = SectionOf(symptom);
    EXPECT_EQ(s.dsBm.bmWidth, 142);
    EXPECT_EQ(s.dsBm.bmHeight, 93);
    EXPECT_EQ(s.dsBm.bmBitsPixel, 24);

    EXPECT_EQ(JpegResource(9999), nullptr);
    EXPECT_EQ(JpegResource(9999), nullptr);
    EXPECT_EQ(JpegResource(IDB_PAY_BUTTON), nullptr) << "a bitmap is not an RCDATA picture";
    EXPECT_EQ(BitmapResource(9999), nullptr);
}

TEST(DecodeJpeg, DecodesTheSameBytesAsTheResource) {
    const std::string sky = ResourceBytes(IDR_PICTURE_SKY, RT_RCDATA);
    ASSERT_FALSE(sky.empty());
    HBITMAP bitmap = DecodeJpeg(sky.data(), sky.size());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SectionOf(bitmap).dsBm.bmWidth, 1024);
    DeleteObject(bitmap);
}

// Offset of the width field of the first start-of-frame segment; 0 if none.
std::size_t FrameSizeOffset(const std::string& jpeg) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<std::uint8_t>(jpeg[i + 1]);
        if (static_cast<std::uint8_t>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2))
            return i + 5;  // FF Cx, length (2), precision (1), height (2), width (2)
    }
    return 0;
}

TEST(DecodeJpeg, DamagedInputGivesNullAndNothingElse) {
    const std::string sky = ResourceBytes(IDR_PICTURE_SKY, RT_RCDATA);
    ASSERT_GT(sky.size(), 1000u);

    std::string noise(4096, '\0');
    std::srand(7);
    for (char& c : noise) c = static_cast<char>(std::rand());
    std::string huge = sky;
    const std::size_t frame = FrameSizeOffset(huge);
    ASSERT_NE(frame, 0u);
    // 65000 x 65000 pixels: refused before anything of that size is allocated.
    for (std::size_t at : {frame, frame + 2}) {
        huge[at] = static_cast<char>(0xFD);
        huge[at + 1] = static_cast<char>(0xE8);
    }
    std::string zeroWidth = sky;
    zeroWidth[frame + 2] = zeroWidth[frame + 3] = '\0';

    const std::pair<const char*, std::string> cases[] = {
        {"start-of-image marker only", sky.substr(0, 2)},
        {"cut inside the header", sky.substr(0, 120)},
        {"cut in the middle of the picture data", sky.substr(0, sky.size() / 2)},
        {"cut just before the end marker", sky.substr(0, sky.size() - 2 - 40)},
        {"not a JPEG at all", noise},
        {"PNG signature", std::string("\x89PNG\r\n\x1a\n", 8) + noise},
        {"65000 x 65000 frame", huge},
        {"frame of zero width", zeroWidth},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DecodeJpeg(bytes.data(), bytes.size()), nullptr);
    }
    EXPECT_EQ(DecodeJpeg(nullptr, 100), nullptr);
    EXPECT_EQ(DecodeJpeg(sky.data(), 0), nullptr);
}

TEST(BitmapResource, PayButtonIs150By37With256Colours) {
    HBITMAP button = BitmapResource(IDB_PAY_BUTTON);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(BitmapResource(IDB_PAY_BUTTON), button) << "loaded once, then kept";

    DIBSECTION s = SectionOf(button);
    EXPECT_EQ(s.dsBm.bmWidth, 150);
    EXPECT_EQ(s.dsBm.bmHeight, 37);
    EXPECT_EQ(s.dsBm.bmBitsPixel, 8);
    ASSERT_NE(s.dsBm.bmBits, nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, button);
    RGBQUAD table[256];
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
    // The middle of the left lettering's row, on the button's body: orange.
    const int x = 10, y = 25;
    const int row = s.dsBmih.biHeight > 0 ? s.dsBm.bmHeight - 1 - y : y;
    const auto* bits = static_cast<const std::uint8_t*>(s.dsBm.bmBits);
    const RGBQUAD c = table[bits[row * s.dsBm.bmWidthBytes + x]];
    EXPECT_GT(c.rgbRed, 200);
    EXPECT_GT(c.rgbGreen, 90);
    EXPECT_LT(c.rgbGreen, 190);
    EXPECT_LT(c.rgbBlue, 100);
    SelectObject(dc, old);
    DeleteDC(dc);
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(ProgramIcon, HoldsThe48And32And16PixelImages) {
    const std::string group = ResourceBytes(IDI_DEFAULT_ICON, RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    WORD header[3];
    memcpy(header, group.data(), sizeof(header));
    EXPECT_EQ(header[1], 1) << "icon, not cursor";
    ASSERT_EQ(group.size(), 6 + header[2] * sizeof(GroupIconEntry));

    std::set<std::pair<int, int>> images;  // size, bits per pixel
    for (WORD i = 0; i < header[2]; ++i) {
        GroupIconEntry e;
        memcpy(&e, group.data() + 6 + i * sizeof(e), sizeof(e));
        images.emplace(e.width, e.bitCount);
        // Each entry points at an image whose own header agrees with it.
        const std::string image = ResourceBytes(e.id, RT_ICON);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        ASSERT_EQ(image.size(), e.bytes);
        BITMAPINFOHEADER bih;
        memcpy(&bih, image.data(), sizeof(bih));
        EXPECT_EQ(bih.biWidth, e.width);
        EXPECT_EQ(bih.biHeight, 2 * e.height) << "colour rows and mask rows";
        EXPECT_EQ(bih.biBitCount, e.bitCount);
        EXPECT_EQ(e.width, e.height);
    }
    EXPECT_EQ(images, (std::set<std::pair<int, int>>{{48, 4}, {32, 32}, {16, 24}}));

    for (int size : {16, 32, 48}) {
        HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_DEFAULT_ICON),
                                 IMAGE_ICON, size, size, 0);
        EXPECT_NE(icon, nullptr) << size;
        if (icon) DestroyIcon(static_cast<HICON>(icon));
    }
}

}  // namespace
}  // namespace fixer
