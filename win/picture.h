// Pictures of the program, decoded once from their JPEG resources into
// device-independent bitmaps.
#pragma once

#include <windows.h>

#include <cstddef>

namespace fixer {

// Decodes JPEG bytes into a 24-bit top-down DIB section; null on failure.
HBITMAP DecodeJpeg(const void* data, std::size_t size);
// The bitmap of a JPEG resource of this module (RT_RCDATA), decoded on the
// first call and kept for the life of the process; null when missing.
HBITMAP JpegResource(int id);
// The 256-colour bitmap resource (RT_BITMAP) of this module, loaded once.
HBITMAP BitmapResource(int id);

}  // namespace fixer
