#include "scan/paths.h"

#include <gtest/gtest.h>

namespace fixer {
namespace {

TEST(PathFunctions, SplitAtTheLastRealBackslashAndTheLastDot) {
    struct Case {
        Text path, directory, leaf, extension, stem;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", "txt", "b"},
        {"C:\\a\\noext", "C:\\a\\", "noext", "", "noext"},
        {"C:\\a\\", "C:\\a\\", "", "", ""},
        {"C:\\a\\x.", "C:\\a\\", "x.", "", "x"},
        {"C:\\a\\.pdf", "C:\\a\\", ".pdf", "pdf", ""},
        {"C:\\a\\b c .tar.gz", "C:\\a\\", "b c .tar.gz", "gz", "b c .tar"},
        {"C:\\a\\文件  .pdf", "C:\\a\\", "文件  .pdf", "pdf", "文件  "},
        {"C:\\d.x\\file", "C:\\d.x\\", "file", "", "file"},
        {"c:\\", "c:\\", "", "", ""},
        // No backslash at all: every part is empty, the stem too.
        {"b.txt", "", "", "", ""},
        {"", "", "", "", ""},
        // 誠 is D5 5C: its trail byte is no separator.
        {"C:\\a\\誠", "C:\\a\\", "誠", "", "誠"},
        {"C:\\誠\\f.txt", "C:\\誠\\", "f.txt", "txt", "f"},
        {"誠.txt", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathDirectory(c.path), c.directory);
        EXPECT_EQ(PathLeaf(c.path), c.leaf);
        EXPECT_EQ(PathExtension(c.path), c.extension);
        EXPECT_EQ(PathStem(c.path), c.stem);
    }
}

}  // namespace
}  // namespace fixer
