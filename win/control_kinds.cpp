// Registration of the program's own control kinds.
#include <mutex>

#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {

void RegisterControlKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        RegisterLinkClass(instance);
        RegisterPictureLabelClass(instance);
        RegisterPictureBoxClass(instance);
        RegisterShapeBoxClass(instance);
        RegisterPictureButtonClass(instance);
    });
}

}  // namespace fixer
