// The picture button: one picture for every state, shifted one pixel down
// and right while it is held, so the user sees it go in. A click is the
// button going down and coming up again over the button.
#include <windows.h>
// After windows.h, whose types it needs.
#include <windowsx.h>

#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {
namespace {

struct PictureButton final : PictureControl {
    bool held = false;       // the left button went down here and is still down
    bool pressedIn = false;  // ... and the mouse is over the button

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_LBUTTONDOWN:
                return OnLeftButtonDown();
            case WM_MOUSEMOVE:
                return OnMouseMove(lParam);
            case WM_LBUTTONUP:
                return OnLeftButtonUp(lParam);
            case WM_CAPTURECHANGED:
                return OnCaptureChanged();
            case WM_CANCELMODE:
                return OnCancelMode();
            default:
                return CommonMessage(message, wParam, lParam);
        }
    }

    bool Inside(LPARAM lParam) const {
        RECT client;
        GetClientRect(hwnd, &client);
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return PtInRect(&client, point) != FALSE;
    }

    void SetPressedIn(bool in) {
        if (pressedIn != in) {
            pressedIn = in;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }

    LRESULT OnPaint(HDC given) override {
        return PaintBuffered(given, [this](HDC dc, const RECT& client) {
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            PictureSource source(dc, picture);
            if (!source.empty()) {
                int shift = pressedIn ? 1 : 0;
                source.CopyTo(dc, shift, shift, source.size().cx, source.size().cy);
            }
        });
    }

    LRESULT OnLeftButtonDown() {
        // The capture brings the button's coming up here even off the button.
        SetCapture(hwnd);
        held = true;
        SetPressedIn(true);
        return 0;
    }

    LRESULT OnMouseMove(LPARAM lParam) {
        if (held) SetPressedIn(Inside(lParam));
        return 0;
    }

    LRESULT OnLeftButtonUp(LPARAM lParam) {
        if (!held) return 0;
        bool clicked = Inside(lParam);
        HWND self = hwnd;
        int id = GetDlgCtrlID(self);
        EndPress();  // touches nothing of this state after its own return
        if (clicked) {
            // The parent's handler may destroy this button: nothing of the
            // state is used after the message.
            HWND parent = GetParent(self);
            if (parent) {
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(self));
            }
        }
        return 0;
    }

    void EndPress() {
        held = false;
        SetPressedIn(false);
        if (GetCapture() == hwnd) ReleaseCapture();
    }

    LRESULT OnCaptureChanged() {
        // Losing the capture (another window took it, a menu opened) cancels
        // the press without a click.
        held = false;
        SetPressedIn(false);
        return 0;
    }

    LRESULT OnCancelMode() {
        if (held) EndPress();
        return 0;
    }
};

}  // namespace

void RegisterPictureButtonClass(HINSTANCE instance) {
    RegisterControlClass<PictureButton>(instance, kPictureButtonClass, IDC_HAND);
}

HWND CreatePictureButton(HWND parent, int id, int x, int y, int width, int height, HBITMAP picture,
                         bool visible) {
    return CreatePictureControl<PictureButton>(kPictureButtonClass, parent, id, x, y, width, height,
                                               picture, visible);
}

}  // namespace fixer
