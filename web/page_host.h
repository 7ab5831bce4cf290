// Owns one control-hosting child window of the class "AtlAxWin", which makes
// a web-browser control from its window text.
// (Declarations other code relies on; completed with the implementation.)
#pragma once

namespace fixer {

class PageHost;

}  // namespace fixer
