// The link: a caption in the link colours that opens a web address when the
// left button goes down over it.
#include <windows.h>
// After windows.h, whose types it needs.
#include <shellapi.h>

#include "win/control_window.h"
#include "win/controls.h"

namespace fixer {
namespace {

struct Link final : ControlWindow {
    LinkSettings settings;
    bool hovered = false;
    bool visited = false;

    Text Target() const {
        if (settings.kind == LinkKind::Mail) {
            return settings.mailAddress.empty() ? Text() : "mailto:" + settings.mailAddress;
        }
        return settings.webAddress;
    }

    COLORREF TextColour() const {
        if (hovered) return settings.colours.hover;
        if (visited) return settings.colours.visited;
        return settings.colours.normal;
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_MOUSEMOVE:
                return OnMouseMove();
            case WM_MOUSELEAVE:
                return OnMouseLeave();
            case WM_LBUTTONDOWN:
                return OnLeftButtonDown();
            default:
                return CommonMessage(message, wParam, lParam);
        }
    }

    LRESULT OnPaint(HDC given) override {
        return PaintBuffered(given, [this](HDC dc, const RECT& client) {
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            Text caption = WindowText(hwnd);
            if (caption.empty()) caption = Target();
            DrawCaption(dc, caption, client, TextColour(),
                        DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        });
    }

    LRESULT OnMouseMove() {
        if (!hovered) {
            hovered = true;
            // Ask for WM_MOUSELEAVE, which ends the hover colour.
            TRACKMOUSEEVENT track = {};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = hwnd;
            TrackMouseEvent(&track);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }

    LRESULT OnMouseLeave() {
        if (hovered) {
            hovered = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }

    // The press handler and the shell may run code that destroys this link;
    // after each, go on only while the window still holds this state.
    bool Alive(HWND self) const {
        return IsWindow(self) &&
               GetWindowLongPtrA(self, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this);
    }

    LRESULT OnLeftButtonDown() {
        HWND self = hwnd;
        std::function<void()> pressed = settings.onPressed;
        if (pressed) pressed();
        if (!Alive(self)) return 0;
        int opened = OpenLinkTarget(self, SW_SHOW);
        if (opened == 1 && Alive(self)) {
            visited = true;
            InvalidateRect(self, nullptr, FALSE);
        }
        return 0;
    }
};

Link* LinkState(HWND link) {
    return ControlState<Link>(link, kLinkClass);
}

// The default value of a key of HKEY_CLASSES_ROOT, with environment strings
// expanded when it is stored as REG_EXPAND_SZ; empty when missing.
Text ClassesRootDefault(const Text& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return Text();
    }
    DWORD type = 0;
    DWORD size = 0;
    Text value;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        value.assign(size + 1, '\0');
        if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                             &size) != ERROR_SUCCESS) {
            value.clear();
        }
    }
    RegCloseKey(key);
    // Stored values need not end in a zero byte, and may hold several.
    value.resize(value.find('\0') == Text::npos ? value.size() : value.find('\0'));
    if (type == REG_EXPAND_SZ && !value.empty()) {
        DWORD needed = ExpandEnvironmentStringsA(value.c_str(), nullptr, 0);
        if (needed == 0) return Text();
        Text expanded(needed + 1, '\0');
        DWORD got = ExpandEnvironmentStringsA(value.c_str(), expanded.data(), needed + 1);
        if (got == 0 || got > needed + 1) return Text();
        expanded.resize(expanded.find('\0') == Text::npos ? expanded.size() : expanded.find('\0'));
        value = expanded;
    }
    return value;
}

// The target goes onto a command line without quotation marks. Only the
// program's own fixed addresses are ever opened, so a target that could end
// the argument or start another line is refused rather than escaped.
bool SafeOnCommandLine(const Text& target) {
    for (unsigned char c : target) {
        if (c == '"' || c < 0x20) return false;
    }
    return true;
}

int OpenWithHtmHandler(const Text& target, int show) {
    if (!SafeOnCommandLine(target)) return 0;
    Text progId = ClassesRootDefault(".htm");
    if (progId.empty()) return 0;
    Text command = ClassesRootDefault(progId + "\\shell\\open\\command");
    if (command.empty()) return 0;
    Text line = HandlerCommandLine(command, target);
    return WinExec(line.c_str(), static_cast<UINT>(show)) > 31 ? 1 : 0;
}

}  // namespace

void RegisterLinkClass(HINSTANCE instance) {
    RegisterControlClass<Link>(instance, kLinkClass, IDC_HAND);
}

HWND CreateLink(HWND parent, int id, const Text& caption, int x, int y, int width, int height,
                const LinkSettings& settings, bool visible) {
    auto state = std::make_unique<Link>();
    state->settings = settings;
    return CreateControlWindow(kLinkClass, std::move(state), parent, id, caption.c_str(), x, y,
                               width, height, visible);
}

Text HandlerCommandLine(const Text& registered, const Text& target) {
    Text line = registered;
    size_t placeholder = line.find("%1");
    if (placeholder != Text::npos) {
        if (placeholder > 0 && line[placeholder - 1] == '"') --placeholder;
        line.resize(placeholder);
    }
    return line + " " + target;
}

int OpenLinkTarget(HWND link, int show) {
    Link* state = LinkState(link);
    if (!state) return 0;
    Text target = state->Target();
    if (target.empty()) return 0;
    auto shell = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, show));
    if (shell > 32) return 1;
    return OpenWithHtmHandler(target, show);
}

bool LinkVisited(HWND link) {
    Link* state = LinkState(link);
    return state && state->visited;
}

bool LinkHovered(HWND link) {
    Link* state = LinkState(link);
    return state && state->hovered;
}

COLORREF LinkTextColour(HWND link) {
    Link* state = LinkState(link);
    return state ? state->TextColour() : CLR_INVALID;
}

Text LinkTarget(HWND link) {
    Link* state = LinkState(link);
    return state ? state->Target() : Text();
}

}  // namespace fixer
