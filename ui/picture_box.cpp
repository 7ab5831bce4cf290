// The picture box: a picture at its natural size from the top-left corner,
// the button-face colour around it, the overflow cut off, no border.
#include "ui/control_window.h"
#include "ui/controls.h"

namespace fixer {
namespace {

struct PictureBox final : ControlWindow {
    HBITMAP picture = nullptr;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_PAINT:
            case WM_PRINTCLIENT:
                return OnPaint(reinterpret_cast<HDC>(wParam));
            case WM_ERASEBKGND:
                return 1;  // the paint covers every pixel
            case WM_NCHITTEST:
                return HTTRANSPARENT;
            default:
                return Default(message, wParam, lParam);
        }
    }

    // Each pixel is drawn once: the picture, then the strips to its right and
    // below it, so nothing flickers.
    LRESULT OnPaint(HDC given) {
        PaintScope paint(hwnd, given);
        HDC dc = paint.dc();
        RECT client;
        GetClientRect(hwnd, &client);
        SIZE size = BitmapSize(picture);
        MemoryDc source(dc);
        if (size.cx <= 0 || size.cy <= 0 || !source.Select(picture)) size = SIZE{0, 0};
        int width = size.cx < client.right ? size.cx : client.right;
        int height = size.cy < client.bottom ? size.cy : client.bottom;
        if (width > 0 && height > 0) BitBlt(dc, 0, 0, width, height, source.dc(), 0, 0, SRCCOPY);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        RECT right{width, 0, client.right, client.bottom};
        RECT below{0, height, width, client.bottom};
        if (right.left < right.right) FillRect(dc, &right, face);
        if (below.top < below.bottom && below.right > 0) FillRect(dc, &below, face);
        return 0;
    }
};

}  // namespace

void RegisterPictureBoxClass(HINSTANCE instance) {
    RegisterControlClass<PictureBox>(instance, kPictureBoxClass, IDC_ARROW);
}

HWND CreatePictureBox(HWND parent, int id, int x, int y, int width, int height, HBITMAP picture,
                      bool visible) {
    auto state = std::make_unique<PictureBox>();
    state->picture = picture;
    return CreateControlWindow(kPictureBoxClass, std::move(state), parent, id, "", x, y, width,
                               height, visible);
}

}  // namespace fixer
