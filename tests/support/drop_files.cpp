#include "tests/support/drop_files.h"

#include <shlobj.h>

#include <cstring>

namespace fixer::test {

namespace {

template <typename String>
HDROP MakeDropOf(const std::vector<String>& names) {
    using Char = typename String::value_type;
    size_t size = sizeof(DROPFILES) + sizeof(Char);
    for (const String& name : names) size += (name.size() + 1) * sizeof(Char);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = sizeof(Char) == sizeof(wchar_t);
    auto* p = reinterpret_cast<Char*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const String& name : names) {
        std::memcpy(p, name.c_str(), (name.size() + 1) * sizeof(Char));
        p += name.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace

HDROP MakeDrop(const std::vector<std::string>& names) {
    return MakeDropOf(names);
}

HDROP MakeWideDrop(const std::vector<std::wstring>& names) {
    return MakeDropOf(names);
}

}  // namespace fixer::test
