// A fresh folder under the Windows temp folder for one test, removed with all
// it holds (read-only, hidden and system entries too) when the test ends, plus
// small helpers to lay out and read back files, by ANSI or by exact UTF-16
// names.
#pragma once

#include <string>

#include "scan/text.h"

namespace fixer::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // ANSI path of the folder, without a trailing backslash.
    const std::string& path() const { return path_; }
    // path() + "\" + name.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// Creates or overwrites a file with exactly these bytes; false on failure.
// The UTF-16 forms take a name exactly, trailing spaces included.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::wstring& path, const std::string& bytes);
// Every byte of the file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::string ReadFile(const std::wstring& path);
bool MakeDir(const std::string& path);
bool MakeDir(const std::wstring& path);
bool Exists(const std::string& path);
// Removes a file or a whole folder tree, clearing the attributes that would
// stop the removal first.
void RemoveTree(const std::string& path);
void RemoveTree(const std::wstring& path);
// A directory symbolic link, or failing that a junction, from link to
// target; true only once the link leads into the target (some systems report
// success and make nothing).
bool MakeFolderLink(const std::string& link, const std::string& target);
// True when running under Wine rather than Windows.
bool IsWine();
// The UTF-16 form of a path laid out in the code page, as the engine takes it.
inline std::wstring W(const std::string& path) {
    return Widen(path);
}

}  // namespace fixer::test
