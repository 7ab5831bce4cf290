// The program's pictures: JPEG resources decoded once with libjpeg, and the
// bitmap resources, each kept for the life of the process.
#include "win/picture.h"

// windows.h first: its rpcndr.h defines `boolean` the way jconfig.h expects.
#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

// After <cstdio>, whose FILE it uses, and windows.h.
#include <jpeglib.h>

namespace fixer {
namespace {

// Larger pictures are refused rather than risking a 32-bit size overflow or
// an allocation that takes the whole address space.
constexpr std::uint64_t kMaxPixelBytes = 256u * 1024u * 1024u;

// libjpeg reports fatal errors through error_exit, which must not return.
// It leaves by longjmp back into DecodeJpeg; only libjpeg's C frames lie in
// between, so no C++ destructor is skipped.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // Set by a warning: corrupt or truncated data that libjpeg would patch
    // over with grey. Such a picture is refused, not shown half made up.
    bool corrupt;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0) reinterpret_cast<JpegErrors*>(info->err)->corrupt = true;
    // Nothing is printed: the program has no console to print to.
}

void OnJpegOutput(j_common_ptr) {}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// Bitmaps are decoded or loaded once and kept until the process ends; the
// mutex only guards the maps, should a second thread ever ask.
std::mutex cacheLock;
std::map<int, HBITMAP> jpegCache;
std::map<int, HBITMAP> bitmapCache;

HBITMAP DecodeJpegResource(int id) {
    HMODULE module = ThisModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    return DecodeJpeg(bytes, SizeofResource(module, found));
}

}  // namespace

HBITMAP DecodeJpeg(const void* data, std::size_t size) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) return nullptr;

    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = OnJpegError;
    errors.mgr.emit_message = OnJpegMessage;
    errors.mgr.output_message = OnJpegOutput;
    // Written between setjmp and longjmp, read after: volatile keeps it valid.
    HBITMAP volatile bitmap = nullptr;

    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Straight into the DIB's byte order. Grey pictures are widened to three
    // channels; CMYK ones cannot be converted and end in error_exit.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);

    const std::uint64_t width = info.output_width;
    const std::uint64_t height = info.output_height;
    const std::uint64_t stride = (width * 3 + 3) & ~std::uint64_t{3};
    if (info.output_components != 3 || width == 0 || height == 0 ||
        stride * height > kMaxPixelBytes) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }

    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = static_cast<LONG>(width);
    header.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        jpeg_destroy_decompress(&info);
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }

    auto* rows = static_cast<unsigned char*>(bits);
    while (info.output_scanline < info.output_height && !errors.corrupt) {
        JSAMPROW row = rows + static_cast<std::size_t>(stride) * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    const bool complete = info.output_scanline == info.output_height && !errors.corrupt;
    if (complete) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // finish_decompress reads to the end marker and may still find damage.
    if (!complete || errors.corrupt) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP JpegResource(int id) {
    std::lock_guard<std::mutex> hold(cacheLock);
    auto found = jpegCache.find(id);
    if (found != jpegCache.end()) return found->second;
    // A missing or broken resource stays so: its null is kept as well.
    HBITMAP bitmap = DecodeJpegResource(id);
    jpegCache.emplace(id, bitmap);
    return bitmap;
}

HBITMAP BitmapResource(int id) {
    std::lock_guard<std::mutex> hold(cacheLock);
    auto found = bitmapCache.find(id);
    if (found != bitmapCache.end()) return found->second;
    auto bitmap = static_cast<HBITMAP>(
        LoadImageA(ThisModule(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    bitmapCache.emplace(id, bitmap);
    return bitmap;
}

}  // namespace fixer
