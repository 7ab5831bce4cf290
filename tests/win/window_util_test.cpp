#include "win/window_util.h"

#include <windows.h>
#include <gtest/gtest.h>

namespace fixer {
namespace {

// A library lying beside the program, as a planted one would lie beside a
// program run from a download folder, is never taken for a system library
// of that name.
TEST(SystemLibrary, ComesFromTheSystemFolderAndNeverFromTheProgramsOwn) {
    HMODULE beside = LoadLibraryA("fixer-beside.dll");
    ASSERT_NE(beside, nullptr) << "the library beside the tests was not built";
    FreeLibrary(beside);
    EXPECT_EQ(LoadSystemLibrary("fixer-beside.dll"), nullptr);

    for (const char* name : {"atl.dll", "uxtheme.dll"}) {
        HMODULE system = LoadSystemLibrary(name);
        EXPECT_NE(system, nullptr) << name;
        if (system) FreeLibrary(system);
    }
}

}  // namespace
}  // namespace fixer
