// The picture label: a caption drawn over a tiled picture or a plain colour.
// The status line is one, and its caption changes for every file of a scan,
// so a new caption only marks the label for repainting and the paint draws
// it off-screen in one go.
#include "ui/control_window.h"
#include "ui/controls.h"

namespace fixer {
namespace {

struct PictureLabel final : ControlWindow {
    PictureLabelSettings settings;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_PAINT:
                return OnPaint(reinterpret_cast<HDC>(wParam));
            case WM_PRINTCLIENT:
                return OnPaint(reinterpret_cast<HDC>(wParam));
            case WM_ERASEBKGND:
                return 1;  // the paint covers every pixel
            case WM_SETTEXT:
                return OnSetText(wParam, lParam);
            case WM_SETFONT:
                return OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
            case WM_GETFONT:
                return OnGetFont();
            case WM_NCHITTEST:
                return HTTRANSPARENT;  // clicks go to what lies below
            default:
                return Default(message, wParam, lParam);
        }
    }

    void DrawBackground(HDC dc, const RECT& client) const {
        SIZE size = BitmapSize(settings.picture);
        MemoryDc picture(dc);
        if (size.cx > 0 && size.cy > 0 && picture.Select(settings.picture)) {
            for (int y = 0; y < client.bottom; y += size.cy) {
                for (int x = 0; x < client.right; x += size.cx) {
                    BitBlt(dc, x, y, size.cx, size.cy, picture.dc(), 0, 0, SRCCOPY);
                }
            }
            return;
        }
        COLORREF colour =
            settings.background == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : settings.background;
        SetBkColor(dc, colour);
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    }

    UINT TextFormat() const {
        UINT format = DT_NOPREFIX | (settings.align & (DT_LEFT | DT_CENTER | DT_RIGHT));
        if (settings.wordWrap) return format | DT_WORDBREAK | DT_TOP;
        format |= DT_SINGLELINE;
        return settings.verticalCentre ? format | DT_VCENTER : format | DT_TOP;
    }

    LRESULT OnPaint(HDC given) {
        PaintScope paint(hwnd, given);
        RECT client;
        GetClientRect(hwnd, &client);
        BackBuffer buffer(paint.dc(), client.right, client.bottom);
        HDC dc = buffer.dc();
        DrawBackground(dc, client);
        Text caption = WindowText(hwnd);
        if (!caption.empty()) {
            HGDIOBJ oldFont = SelectObject(dc, Font());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, settings.textColour);
            DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &client, TextFormat());
            SelectObject(dc, oldFont);
        }
        buffer.Show();
        return 0;
    }
};

}  // namespace

void RegisterPictureLabelClass(HINSTANCE instance) {
    RegisterControlClass<PictureLabel>(instance, kPictureLabelClass, IDC_ARROW);
}

HWND CreatePictureLabel(HWND parent, int id, const Text& caption, int x, int y, int width,
                        int height, const PictureLabelSettings& settings) {
    RegisterControlKinds();
    auto state = std::make_unique<PictureLabel>();
    state->settings = settings;
    return CreateControlWindow(kPictureLabelClass, std::move(state), parent, id, caption.c_str(), x,
                               y, width, height, WS_VISIBLE);
}

}  // namespace fixer
