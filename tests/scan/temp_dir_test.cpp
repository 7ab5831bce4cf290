#include "tests/support/temp_dir.h"

#include <windows.h>
#include <gtest/gtest.h>

namespace fixer::test {
namespace {

TEST(TempDirFixture, RemovesProtectedTreeAndReadsBackBytes) {
    std::string kept;
    {
        TempDir dir;
        kept = dir.path();
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(kept.back(), '\\');
        ASSERT_TRUE(Exists(kept));

        const std::string bytes("a\0\xff\r\n", 5);
        ASSERT_TRUE(WriteFile(dir / "f.bin", bytes));
        EXPECT_EQ(ReadFile(dir / "f.bin"), bytes);

        ASSERT_TRUE(MakeDir(dir / "sub"));
        ASSERT_TRUE(WriteFile(dir / "sub\\ro.txt", "x"));
        SetFileAttributesA((dir / "sub\\ro.txt").c_str(),
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        SetFileAttributesA((dir / "sub").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    }
    EXPECT_FALSE(Exists(kept));
}

TEST(TempDirFixture, EachDirectoryIsNew) {
    TempDir a, b;
    EXPECT_NE(a.path(), b.path());
}

}  // namespace
}  // namespace fixer::test
