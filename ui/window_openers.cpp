// The main window's handlers that open the program's other windows: the page
// window from the video and home links, the support window from its link
// and, the first time repair is ticked, from the repair box.
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "web/addresses.h"
#include "web/page_window.h"
#include "web/support_window.h"
#include "win/window_util.h"

namespace fixer {

void OnVideoLinkPressed() {
    OpenPageWindow(VideoPageAddress);
}

void OnHomeLinkPressed() {
    OpenPageWindow(HomePageAddress);
}

void OnSupportLinkPressed() {
    OpenSupportWindow(MainWindowHandle());
}

void OnRepairBoxClicked() {
    // Unticking never shows anything.
    if (!IsTicked(MainControl(MainControlId::RepairBox))) return;
    OpenSupportWindowOnce(MainWindowHandle());
}

}  // namespace fixer
