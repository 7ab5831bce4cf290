// Option values shared by the window and the console front end.
#pragma once

namespace fixer {

// The extension list a scan starts with: one extension per line, searched as
// one text for the extension of each file.
inline constexpr const char* kDefaultExtensionList =
    "pdf\r\nbmp\r\nPDF\r\nDOC\r\nRAR\r\nzip\r\n7z\r\njpg\r\ngif\r\npng\r\nrmvb\r\navi\r\nmkv\r\nppt"
    "\r\nxls\r\n\r\n";

// The mask a scan uses when none is chosen.
inline constexpr const char* kDefaultMask = "*.*";

}  // namespace fixer
