// The shape box: a plain button-face rectangle whose only job is to parent
// other windows (the result list) at the right place and size.
#include "ui/control_window.h"
#include "ui/controls.h"

namespace fixer {
namespace {

struct ShapeBox final : ControlWindow {
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_ERASEBKGND:
                return OnEraseBackground(reinterpret_cast<HDC>(wParam));
            case WM_PRINTCLIENT:
                return OnEraseBackground(reinterpret_cast<HDC>(wParam));
            case WM_PAINT:
                return OnPaint(reinterpret_cast<HDC>(wParam));
            case WM_NOTIFY:
                return 0;  // the children's notifications need no answer
            case WM_SETFONT:
                return OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
            case WM_GETFONT:
                return OnGetFont();
            // WM_CTLCOLOR* take the system's default colours from DefWindowProc.
            default:
                return Default(message, wParam, lParam);
        }
    }

    LRESULT OnEraseBackground(HDC dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }

    LRESULT OnPaint(HDC given) {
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
