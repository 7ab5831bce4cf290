// The shape box: a plain button-face rectangle whose only job is to parent
// other windows (the result list) at the right place and size.
#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {
namespace {

struct ShapeBox final : ControlWindow {
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            // The background is all there is to draw.
            case WM_ERASEBKGND:
            case WM_PRINTCLIENT:
                return OnEraseBackground(reinterpret_cast<HDC>(wParam));
            case WM_NOTIFY:
                return 0;  // the children's notifications need no answer
            // WM_CTLCOLOR* take the system's default colours from DefWindowProc.
            default:
                return CommonMessage(message, wParam, lParam);
        }
    }

    LRESULT OnEraseBackground(HDC dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }

    LRESULT OnPaint(HDC given) override {
        PaintScope paint(hwnd, given);
        return 0;
    }
};

}  // namespace

void RegisterShapeBoxClass(HINSTANCE instance) {
    RegisterControlClass<ShapeBox>(instance, kShapeBoxClass, IDC_ARROW);
}

HWND CreateShapeBox(HWND parent, int id, int x, int y, int width, int height, bool visible) {
    return CreateControlWindow(kShapeBoxClass, std::make_unique<ShapeBox>(), parent, id, "", x, y,
                               width, height, visible, WS_CLIPCHILDREN);
}

}  // namespace fixer
