// The control kinds of the program's windows beyond the standard Win32 ones:
// the link, the picture label, the picture box, the shape box and the picture
// button. Each is a window class of the program's own whose caption is its
// window text, so WM_GETTEXT answers it. Create them on the UI thread.
#pragma once

#include <windows.h>

#include <functional>

#include "scan/text.h"

namespace fixer {

// Window class names, for tests and for code that finds controls by class.
inline constexpr const char* kLinkClass = "FixerLink";
inline constexpr const char* kPictureLabelClass = "FixerPictureLabel";
inline constexpr const char* kPictureBoxClass = "FixerPictureBox";
inline constexpr const char* kShapeBoxClass = "FixerShapeBox";
inline constexpr const char* kPictureButtonClass = "FixerPictureButton";

// Registers the classes above once per process; later calls do nothing.
void RegisterControlKinds();

struct LinkColours {
    COLORREF normal;
    COLORREF visited;
    COLORREF hover;
};
// Blue, dark red once visited, dark blue under the mouse.
inline constexpr LinkColours kStandardLinkColours{RGB(0, 0, 255), RGB(128, 0, 0), RGB(10, 36, 106)};
// Blue, red once visited and under the mouse: the links that lead to the
// maker himself.
inline constexpr LinkColours kRedHoverLinkColours{RGB(0, 0, 255), RGB(255, 0, 0), RGB(255, 0, 0)};

enum class LinkKind { Web, Mail };

struct LinkSettings {
    LinkKind kind = LinkKind::Web;
    Text webAddress;   // target of the web kind; empty for links with a handler
    Text mailAddress;  // target of the mail kind
    LinkColours colours = kStandardLinkColours;
    // Runs when the left button goes down over the link, before the target
    // is opened. May be empty.
    std::function<void()> onPressed;
};

// A link: pointing hand, caption on one line centred both ways without
// underline on the button-face colour, hover/visited/normal text colour.
HWND CreateLink(HWND parent, int id, const Text& caption, int x, int y, int width, int height,
                const LinkSettings& settings, bool visible = true);
// Opens the link's target in the default browser ("open"); when the shell
// refuses, runs the ".htm" handler's command line with the target appended.
// 1 on success, else 0 (also at once for an empty target).
int OpenLinkTarget(HWND link, int show);
bool LinkVisited(HWND link);
// The colour the link draws its text in now: hover, else visited, else
// normal. CLR_INVALID for a window that is not a link.
COLORREF LinkTextColour(HWND link);
// The fall-back command line: the ".htm" handler's registered command cut
// where its "%1" begins (at the quotation mark that opens a quoted "%1"; the
// whole command when it has none), then one space and the target.
Text HandlerCommandLine(const Text& registered, const Text& target);
bool LinkHovered(HWND link);
Text LinkTarget(HWND link);

struct PictureLabelSettings {
    HBITMAP picture = nullptr;  // tiled from the top-left corner; null: background colour
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF background = CLR_INVALID;  // CLR_INVALID: the button-face colour
    UINT align = DT_CENTER;             // DT_LEFT or DT_CENTER
    bool verticalCentre = true;         // single-line labels only
    bool wordWrap = false;              // broken at word boundaries from the top
};

// A label: picture (or background colour), caption drawn transparently.
HWND CreatePictureLabel(HWND parent, int id, const Text& caption, int x, int y, int width,
                        int height, const PictureLabelSettings& settings, bool visible = true);

// Sets a picture label's caption from any thread without waiting for the UI
// thread: the window text (WM_GETTEXT) is the new caption at once, and the
// label repaints when the UI thread next paints. Ignored for anything but a
// live picture label.
void SetLabelCaptionFromAnyThread(HWND label, const Text& text);

// A picture box: the picture at natural size from the top-left corner, the
// rest in the button-face colour, the overflow cut off. No border.
HWND CreatePictureBox(HWND parent, int id, int x, int y, int width, int height, HBITMAP picture,
                      bool visible = true);

// A shape box: a rectangle with no outline and no fill on the button-face
// colour; it exists to parent other windows. Ignores their notifications.
HWND CreateShapeBox(HWND parent, int id, int x, int y, int width, int height, bool visible = true);

// A picture button: one picture for every state, pointing hand, not a
// toggle, no tab stop. A click sends WM_COMMAND (id, BN_CLICKED) to the parent.
HWND CreatePictureButton(HWND parent, int id, int x, int y, int width, int height, HBITMAP picture,
                         bool visible = true);

}  // namespace fixer
