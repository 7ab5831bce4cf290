// The picture label: a caption drawn over a tiled picture or a plain colour.
// The status line is one, and its caption changes for every file of a scan,
// so a new caption only marks the label for repainting and the paint draws
// it off-screen in one go.
#include <map>
#include <memory>
#include <mutex>

#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {
namespace {

// The caption of a label, readable and writable from any thread. A scan
// worker sets the status line here without waiting for the UI thread; the
// paint and WM_GETTEXT read it, so the window text is always the latest
// caption even before the label has repainted.
struct CaptionSlot {
    std::mutex mutex;
    Text text;

    void Set(const Text& value) {
        std::lock_guard<std::mutex> lock(mutex);
        text = value;
    }
    Text Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }
};

// The slots of the live labels, so that a worker can reach one by its
// window handle while the UI thread may be destroying the label.
std::mutex slotsMutex;
std::map<HWND, std::shared_ptr<CaptionSlot>>& Slots() {
    static std::map<HWND, std::shared_ptr<CaptionSlot>> slots;
    return slots;
}

std::shared_ptr<CaptionSlot> SlotOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(slotsMutex);
    auto found = Slots().find(hwnd);
    return found == Slots().end() ? nullptr : found->second;
}

// As much of the text as fits the buffer with its terminating zero, without splitting a
// two-byte character; returns the bytes copied.
LRESULT CopyCaption(const Text& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = 0;
    while (n < text.size()) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + step > size - 1) break;
        n += step;
    }
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

struct PictureLabel final : ControlWindow {
    PictureLabelSettings settings;
    std::shared_ptr<CaptionSlot> caption = std::make_shared<CaptionSlot>();

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_NCCREATE: {
                auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
                if (create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
                    caption->Set(create->lpszName);
                }
                std::lock_guard<std::mutex> lock(slotsMutex);
                Slots()[hwnd] = caption;
                return Default(message, wParam, lParam);
            }
            case WM_NCDESTROY: {
                std::lock_guard<std::mutex> lock(slotsMutex);
                Slots().erase(hwnd);
                return Default(message, wParam, lParam);
            }
            case WM_GETTEXT:
                return CopyCaption(caption->Get(), reinterpret_cast<char*>(lParam), wParam);
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(caption->Get().size());
            case WM_SETTEXT:
                caption->Set(lParam ? reinterpret_cast<const char*>(lParam) : "");
                return OnSetText(wParam, lParam);
            case WM_NCHITTEST:
                return HTTRANSPARENT;  // clicks go to what lies below
            default:
                return CommonMessage(message, wParam, lParam);
        }
    }

    void DrawBackground(HDC dc, const RECT& client) const {
        PictureSource picture(dc, settings.picture);
        if (!picture.empty()) {
            SIZE size = picture.size();
            for (int y = 0; y < client.bottom; y += size.cy) {
                for (int x = 0; x < client.right; x += size.cx) {
                    picture.CopyTo(dc, x, y, size.cx, size.cy);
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

    LRESULT OnPaint(HDC given) override {
        return PaintBuffered(given, [this](HDC dc, const RECT& client) {
            DrawBackground(dc, client);
            DrawCaption(dc, caption->Get(), client, settings.textColour, TextFormat());
        });
    }
};

}  // namespace

void SetLabelCaptionFromAnyThread(HWND label, const Text& text) {
    std::shared_ptr<CaptionSlot> slot = SlotOf(label);
    if (!slot) return;
    slot->Set(text);
    // Only marks the label: the UI thread repaints it in its own time.
    InvalidateRect(label, nullptr, FALSE);
}

void RegisterPictureLabelClass(HINSTANCE instance) {
    RegisterControlClass<PictureLabel>(instance, kPictureLabelClass, IDC_ARROW);
}

HWND CreatePictureLabel(HWND parent, int id, const Text& caption, int x, int y, int width,
                        int height, const PictureLabelSettings& settings, bool visible) {
    auto state = std::make_unique<PictureLabel>();
    state->settings = settings;
    return CreateControlWindow(kPictureLabelClass, std::move(state), parent, id, caption.c_str(), x,
                               y, width, height, visible);
}

}  // namespace fixer
