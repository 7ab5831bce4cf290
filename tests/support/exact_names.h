// Folder and file names the ANSI code page (GBK) cannot hold, each one a way a
// conversion could lose or change a name, for tests that need the exact name
// to come through.
#pragma once

#include <string>

namespace fixer::test {

struct ExactName {
    std::wstring leaf;
    const char* what;
};

inline const ExactName kNamesBeyondTheCodePage[] = {
    {L"\U0001F600", "emoji"},
    {L"\uD55C\uAD6D", "Hangul"},
    {L"\u00C0 ", "a letter best-fit makes A, and a trailing space"},
    {L"\U00020000", "CJK Extension B"},
};

}  // namespace fixer::test
