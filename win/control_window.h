// Plumbing shared by the program's own control kinds: the window procedure
// that binds a state object to its window, the font every kind answers to
// and draws its caption in, a paint drawn off-screen, and small owners of
// the GDI objects a paint needs.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "scan/text.h"
#include "win/controls.h"
#include "win/window_util.h"

namespace fixer {

// Registers the window classes of the control kinds (one function per kind,
// each in the kind's own file). Called once by RegisterControlKinds.
void RegisterLinkClass(HINSTANCE instance);
void RegisterPictureLabelClass(HINSTANCE instance);
void RegisterPictureBoxClass(HINSTANCE instance);
void RegisterShapeBoxClass(HINSTANCE instance);
void RegisterPictureButtonClass(HINSTANCE instance);

// The state of one control window. A kind derives from it, answers the
// messages of its own in OnMessage and hands the rest to CommonMessage; the
// window procedure below owns the object from WM_NCCREATE to WM_NCDESTROY.
struct ControlWindow {
    HWND hwnd = nullptr;
    HFONT font = nullptr;  // null: DEFAULT_GUI_FONT

    virtual ~ControlWindow() = default;
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnPaint(HDC given) = 0;

    // What every kind answers alike: it paints every pixel itself (so the
    // background is never erased first), keeps the font it is given, and
    // repaints when its caption changes.
    LRESULT CommonMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_PAINT:
            case WM_PRINTCLIENT:
                return OnPaint(reinterpret_cast<HDC>(wParam));
            case WM_ERASEBKGND:
                return 1;
            case WM_SETTEXT:
                return OnSetText(wParam, lParam);
            case WM_SETFONT:
                return OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
            case WM_GETFONT:
                return OnGetFont();
            default:
                return Default(message, wParam, lParam);
        }
    }

    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HFONT Font() const {
        return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    LRESULT OnSetFont(HFONT newFont, BOOL redraw) {
        font = newFont;
        if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    LRESULT OnGetFont() const { return reinterpret_cast<LRESULT>(font); }
    // The caption is the window text; a new one is drawn at the next paint.
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam) {
        LRESULT result = Default(WM_SETTEXT, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }

    // A paint drawn off-screen: draw(dc, client) covers the whole client
    // area in the buffer, then one blit shows it.
    template <class Draw>
    LRESULT PaintBuffered(HDC given, Draw draw);

    // A caption in the control's font and the given colour, over what is
    // already drawn.
    void DrawCaption(HDC dc, const Text& text, RECT area, COLORREF colour, UINT format) const {
        if (text.empty()) return;
        HGDIOBJ oldFont = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
        SelectObject(dc, oldFont);
    }
};

// The state of a control of the kind State, when hwnd is one of this
// process's windows of that class; else null.
template <class State>
State* ControlState(HWND hwnd, const char* className) {
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != GetCurrentProcessId()) return nullptr;
    char name[64] = {};
    if (!GetClassNameA(hwnd, name, sizeof name) || lstrcmpiA(name, className) != 0) return nullptr;
    return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// The window procedure of every kind. CreateWindowExA gets the address of a
// std::unique_ptr<State> as its creation parameter; WM_NCCREATE takes the
// object over, so the creator's pointer is empty exactly when the window
// owns it (and frees it at WM_NCDESTROY, even when creation fails later).
template <class State>
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* owner = static_cast<std::unique_ptr<State>*>(create->lpCreateParams);
        if (!owner || !*owner) return FALSE;
        State* adopted = owner->release();
        adopted->hwnd = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(adopted));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!state) return DefWindowProcA(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    try {
        result = state->OnMessage(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into the system's dispatcher.
        result = 0;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        delete state;
    }
    return result;
}

// Registers one kind's class with the given cursor and class styles.
template <class State>
void RegisterControlClass(HINSTANCE instance, const char* className, LPCSTR cursor,
                          UINT style = CS_HREDRAW | CS_VREDRAW) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = ControlWindowProc<State>;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
}

// Creates a child window of a kind, handing it its state; the kinds'
// classes are registered first when they are not yet.
template <class State>
HWND CreateControlWindow(const char* className, std::unique_ptr<State> state, HWND parent, int id,
                         const char* caption, int x, int y, int width, int height, bool visible,
                         DWORD style = 0) {
    RegisterControlKinds();
    return CreateWindowExA(0, className, caption ? caption : "",
                           WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0) | style, x, y,
                           width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), &state);
}

// BeginPaint/EndPaint, or the device context that WM_PAINT or WM_PRINTCLIENT
// brought (then nothing is begun or ended).
class PaintScope {
  public:
    PaintScope(HWND hwnd, HDC given) : hwnd_(hwnd), dc_(given) {
        if (!dc_) {
            dc_ = BeginPaint(hwnd_, &ps_);
            begun_ = true;
        }
    }
    ~PaintScope() {
        if (begun_) EndPaint(hwnd_, &ps_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
    PAINTSTRUCT ps_ = {};
    bool begun_ = false;
};

// A memory device context, optionally with a bitmap selected into it; both
// the selection and the context are undone on destruction.
class MemoryDc {
  public:
    explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (dc_) {
            if (old_) SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC dc() const { return dc_; }
    bool Select(HBITMAP bitmap) {
        if (!dc_ || !bitmap) return false;
        HGDIOBJ previous = SelectObject(dc_, bitmap);
        if (!previous || previous == HGDI_ERROR) return false;
        if (!old_) old_ = previous;
        return true;
    }

  private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// An off-screen copy of a rectangle: draw into dc(), then Show() puts it on
// the target in one blit, so the screen never shows a half-drawn control.
class BackBuffer {
  public:
    BackBuffer(HDC target, int width, int height)
        : target_(target),
          width_(width),
          height_(height),
          bitmap_(CreateCompatibleBitmap(target, width > 0 ? width : 1, height > 0 ? height : 1)),
          memory_(target) {
        ok_ = memory_.Select(bitmap_.get());
    }
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    // Falls back to drawing on the target itself when no buffer could be had.
    HDC dc() const { return ok_ ? memory_.dc() : target_; }
    void Show() {
        if (ok_) BitBlt(target_, 0, 0, width_, height_, memory_.dc(), 0, 0, SRCCOPY);
    }

  private:
    struct DeleteBitmap {
        void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
    };
    HDC target_;
    int width_;
    int height_;
    // Declared before memory_, so the bitmap is deleted only after the
    // context has let go of it.
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteBitmap> bitmap_;
    MemoryDc memory_;
    bool ok_ = false;
};

template <class Draw>
LRESULT ControlWindow::PaintBuffered(HDC given, Draw draw) {
    PaintScope paint(hwnd, given);
    RECT client;
    GetClientRect(hwnd, &client);
    BackBuffer buffer(paint.dc(), client.right, client.bottom);
    draw(buffer.dc(), client);
    buffer.Show();
    return 0;
}

// The size of a bitmap in pixels; zero for none.
inline SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

// A picture made ready to be copied onto a paint; empty when there is none
// or it cannot be selected, and then nothing is drawn.
class PictureSource {
  public:
    PictureSource(HDC like, HBITMAP picture) : size_(BitmapSize(picture)), memory_(like) {
        if (size_.cx <= 0 || size_.cy <= 0 || !memory_.Select(picture)) size_ = SIZE{0, 0};
    }
    bool empty() const { return size_.cx == 0; }
    SIZE size() const { return size_; }
    // The picture's top-left width x height pixels, with that corner at (x, y).
    void CopyTo(HDC dc, int x, int y, int width, int height) const {
        BitBlt(dc, x, y, width, height, memory_.dc(), 0, 0, SRCCOPY);
    }

  private:
    SIZE size_;
    MemoryDc memory_;
};

// A kind whose face is one picture.
struct PictureControl : ControlWindow {
    HBITMAP picture = nullptr;
};

// Makes a picture kind: the picture box and the picture button differ only
// in what they do with their picture.
template <class State>
HWND CreatePictureControl(const char* className, HWND parent, int id, int x, int y, int width,
                          int height, HBITMAP picture, bool visible) {
    auto state = std::make_unique<State>();
    state->picture = picture;
    return CreateControlWindow(className, std::move(state), parent, id, "", x, y, width, height,
                               visible);
}

}  // namespace fixer
