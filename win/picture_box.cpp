// The picture box: a picture at its natural size from the top-left corner,
// the button-face colour around it, the overflow cut off, no border.
#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {
namespace {

struct PictureBox final : PictureControl {
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_NCHITTEST:
                return HTTRANSPARENT;
            default:
                return CommonMessage(message, wParam, lParam);
        }
    }

    // Each pixel is drawn once: the picture, then the strips to its right and
    // below it, so nothing flickers.
    LRESULT OnPaint(HDC given) override {
        PaintScope paint(hwnd, given);
        HDC dc = paint.dc();
        RECT client;
        GetClientRect(hwnd, &client);
        PictureSource source(dc, picture);
        SIZE size = source.size();
        int width = size.cx < client.right ? size.cx : client.right;
        int height = size.cy < client.bottom ? size.cy : client.bottom;
        if (width > 0 && height > 0) source.CopyTo(dc, 0, 0, width, height);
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
    return CreatePictureControl<PictureBox>(kPictureBoxClass, parent, id, x, y, width, height,
                                            picture, visible);
}

}  // namespace fixer
