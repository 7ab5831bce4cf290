// The program's own control kinds, as real windows in a real parent: what
// they answer, what they paint (read back through WM_PRINTCLIENT), what a
// click sends, and how a link opens its target through the shell and through
// the ".htm" handler's command line.
#include "win/controls.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fixer {
namespace {

// ---------------------------------------------------------------- fixtures

struct CommandRecord {
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<CommandRecord> g_commands;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_commands.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A 24-bit picture whose pixel (x, y) has the colour colourAt(x, y).
Bitmap MakePicture(int width, int height, const std::function<COLORREF(int, int)>& colourAt) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return Bitmap();
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF c = colourAt(x, y);
            pixels[y * width + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    }
    GdiFlush();
    return Bitmap(bitmap);
}

// What a window paints into its client area, read back pixel by pixel.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const { return pixels[y * width + x]; }
    // The smallest rectangle (right and bottom exclusive) holding every pixel
    // of the colour; empty when there is none.
    RECT Bounds(COLORREF colour) const {
        RECT r{width, height, 0, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) != colour) continue;
                if (x < r.left) r.left = x;
                if (y < r.top) r.top = y;
                if (x + 1 > r.right) r.right = x + 1;
                if (y + 1 > r.bottom) r.bottom = y + 1;
            }
        }
        return r.right == 0 ? RECT{0, 0, 0, 0} : r;
    }
    bool Has(COLORREF colour) const {
        RECT r = Bounds(colour);
        return !IsRectEmpty(&r);
    }
};

Snapshot Render(HWND hwnd) {
    Snapshot shot;
    RECT client;
    GetClientRect(hwnd, &client);
    shot.width = client.right;
    shot.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) return shot;
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A colour no control draws, so an unpainted pixel shows.
    RECT all{0, 0, shot.width, shot.height};
    HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc, &all, marker);
    DeleteObject(marker);
    SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    auto* pixels = static_cast<const std::uint32_t*>(bits);
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        std::uint32_t p = pixels[i];
        shot.pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return shot;
}

std::string TextOf(HWND hwnd) {
    char buffer[256] = {};
    LRESULT n = SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer, static_cast<size_t>(n));
}

COLORREF ButtonFace() {
    // As a 32-bit DIB stores it: the system colour itself.
    return GetSysColor(COLOR_BTNFACE);
}

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "FixerControlsTestParent";
        RegisterClassA(&wc);  // fails harmlessly after the first test
        parent_ = CreateWindowExA(0, wc.lpszClassName, "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  0, 0, 500, 400, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent_, nullptr);
        g_commands.clear();
    }
    void TearDown() override {
        if (parent_) DestroyWindow(parent_);
        PumpMessages();
    }
    HWND parent_ = nullptr;
};

// ---------------------------------------------------------------- captions

TEST_F(ControlsTest, CaptionIsWindowTextAndNewTextRepaints) {
    HWND link = CreateLink(parent_, 11, "链接", 0, 0, 80, 20, LinkSettings{});
    HWND label = CreatePictureLabel(parent_, 12, "状态", 0, 30, 200, 20, PictureLabelSettings{});
    ASSERT_TRUE(link && label);
    for (HWND control : {link, label}) {
        SCOPED_TRACE(control == link ? "link" : "label");
        EXPECT_EQ(GetDlgCtrlID(control), control == link ? 11 : 12);
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP, 0);
        EXPECT_EQ(TextOf(control), control == link ? "链接" : "状态");
        UpdateWindow(control);
        RECT dirty;
        ASSERT_FALSE(GetUpdateRect(control, &dirty, FALSE));
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\新的\\file.pdf"));
        EXPECT_EQ(TextOf(control), "C:\\新的\\file.pdf");
        // A new caption must reach the screen: the control marks itself dirty.
        EXPECT_TRUE(GetUpdateRect(control, &dirty, FALSE));
        EXPECT_EQ(SendMessageA(control, WM_GETFONT, 0, 0), 0);  // none set: the default font
    }
}

TEST_F(ControlsTest, LabelCaptionFromAWorkerIsTheWindowTextAtOnce) {
    HWND label = CreatePictureLabel(parent_, 13, "", 0, 0, 200, 20, PictureLabelSettings{});
    ASSERT_NE(label, nullptr);
    UpdateWindow(label);
    // The worker never waits for this thread, which does not pump meanwhile.
    std::thread worker([label] {
        for (int i = 0; i < 200; ++i) {
            SetLabelCaptionFromAnyThread(label, "C:\\目录\\file" + std::to_string(i));
        }
    });
    worker.join();
    EXPECT_EQ(TextOf(label), "C:\\目录\\file199");
    EXPECT_EQ(GetWindowTextLengthA(label), 15);
    RECT dirty;
    EXPECT_TRUE(GetUpdateRect(label, &dirty, FALSE));
    EXPECT_TRUE(Render(label).Has(RGB(0, 0, 0)));

    // A short buffer gets whole characters only: "C:\" and not half of 目.
    char buffer[5] = {};
    EXPECT_EQ(SendMessageA(label, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "C:\\");

    // Nothing but a live label is written to.
    SetLabelCaptionFromAnyThread(parent_, "not a label");
    EXPECT_EQ(TextOf(parent_), "controls");
    DestroyWindow(label);
    SetLabelCaptionFromAnyThread(label, "late");
}

// ---------------------------------------------------------------- link

TEST_F(ControlsTest, LinkColourFollowsHoverThenVisitedThenNormal) {
    LinkSettings settings;
    settings.colours = kStandardLinkColours;
    settings.webAddress = "fixer-unused:";
    HWND link = CreateLink(parent_, 1, "WWWWWW", 10, 10, 120, 24, settings);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(LinkTarget(link), "fixer-unused:");

    EXPECT_EQ(LinkTextColour(link), kStandardLinkColours.normal);
    Snapshot normal = Render(link);
    EXPECT_TRUE(normal.Has(kStandardLinkColours.normal));
    EXPECT_FALSE(normal.Has(RGB(1, 2, 3))) << "every pixel is painted";
    // The caption sits centred both ways on the button face.
    EXPECT_EQ(normal.At(0, 0), ButtonFace());
    RECT text = normal.Bounds(kStandardLinkColours.normal);
    EXPECT_NEAR((text.left + text.right) / 2, 60, 4);
    EXPECT_NEAR((text.top + text.bottom) / 2, 12, 4);

    // No message is pumped between the move and the checks: tracking may
    // post WM_MOUSELEAVE at once, since the real pointer is elsewhere.
    SendMessageA(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(LinkHovered(link));
    EXPECT_EQ(LinkTextColour(link), kStandardLinkColours.hover);
    EXPECT_TRUE(Render(link).Has(kStandardLinkColours.hover));
    EXPECT_FALSE(Render(link).Has(kStandardLinkColours.normal));

    SendMessageA(link, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(LinkHovered(link));
    EXPECT_EQ(LinkTextColour(link), kStandardLinkColours.normal);
    EXPECT_FALSE(LinkVisited(link));
    EXPECT_EQ(LinkTextColour(parent_), CLR_INVALID);
}

TEST_F(ControlsTest, LinkWithoutTargetRunsOnlyItsHandler) {
    int presses = 0;
    LinkSettings settings;
    settings.onPressed = [&presses] { ++presses; };
    HWND link = CreateLink(parent_, 2, "[资助Corvane]", 0, 0, 100, 20, settings);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(OpenLinkTarget(link, SW_SHOW), 0);
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(LinkVisited(link));
    EXPECT_EQ(LinkTextColour(link), kStandardLinkColours.normal);

    // A mail link with no address has no target either; a window that is not
    // a link has none at all.
    LinkSettings mail;
    mail.kind = LinkKind::Mail;
    mail.webAddress = "http://ignored.example/";
    HWND mailLink = CreateLink(parent_, 3, "mail", 0, 30, 100, 20, mail);
    EXPECT_EQ(LinkTarget(mailLink), "");
    EXPECT_EQ(OpenLinkTarget(mailLink, SW_SHOW), 0);
    EXPECT_EQ(OpenLinkTarget(parent_, SW_SHOW), 0);
    mail.mailAddress = "a@b.example";
    EXPECT_EQ(LinkTarget(CreateLink(parent_, 4, "", 0, 60, 100, 20, mail)), "mailto:a@b.example");
}

TEST(HandlerCommandLine, CutsAtThePlaceholder) {
    struct Case {
        const char* registered;
        const char* expected;
    } cases[] = {
        {"\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\"",
         "\"C:\\Program Files\\Web\\web.exe\" -nohome  http://a.example/"},
        {"C:\\web.exe %1 -x", "C:\\web.exe  http://a.example/"},
        {"C:\\web.exe -url", "C:\\web.exe -url http://a.example/"},
        {"\"%1\"", " http://a.example/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HandlerCommandLine(c.registered, "http://a.example/"), c.expected)
            << c.registered;
    }
}

// Registry entries of HKEY_CLASSES_ROOT for one test, put back afterwards.
// Windows merges HKEY_CURRENT_USER\Software\Classes into it, which needs no
// rights; Wine does not merge them, so there the entries go to
// HKEY_CLASSES_ROOT itself (the prefix's machine-wide classes).
class ClassesOverride {
  public:
    ClassesOverride()
        : root_(test::IsWine() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER),
          prefix_(test::IsWine() ? "" : "Software\\Classes\\") {}
    ~ClassesOverride() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }
    // Sets the key's default value (and optionally one named value),
    // remembering what was there.
    bool Set(const std::string& subkey, const std::string& value, DWORD type = REG_SZ,
             const char* name = nullptr) {
        std::string path = prefix_ + subkey;
        HKEY root = root_;
        HKEY key = nullptr;
        bool existed = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (existed) {
            std::string old;
            DWORD oldType = 0;
            DWORD size = 0;
            bool hadValue =
                RegQueryValueExA(key, name, nullptr, &oldType, nullptr, &size) == ERROR_SUCCESS;
            if (hadValue) {
                old.resize(size);
                RegQueryValueExA(key, name, nullptr, &oldType, reinterpret_cast<BYTE*>(old.data()),
                                 &size);
            }
            RegCloseKey(key);
            std::string valueName = name ? name : "";
            undo_.push_back([root, path, valueName, hadValue, old, oldType] {
                HKEY k = nullptr;
                if (RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) {
                    return;
                }
                const char* n = valueName.empty() ? nullptr : valueName.c_str();
                if (hadValue) {
                    RegSetValueExA(k, n, 0, oldType, reinterpret_cast<const BYTE*>(old.data()),
                                   static_cast<DWORD>(old.size()));
                } else {
                    RegDeleteValueA(k, n);
                }
                RegCloseKey(k);
            });
        } else {
            // Creating the key creates the missing keys above it too: remove
            // from the first of them down.
            std::string created = path;
            for (size_t cut = path.find('\\', prefix_.size()); cut != std::string::npos;
                 cut = path.find('\\', cut + 1)) {
                HKEY above = nullptr;
                if (RegOpenKeyExA(root, path.substr(0, cut).c_str(), 0, KEY_READ, &above) !=
                    ERROR_SUCCESS) {
                    created = path.substr(0, cut);
                    break;
                }
                RegCloseKey(above);
            }
            undo_.push_back([root, created] { RegDeleteTreeA(root, created.c_str()); });
        }
        if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        LONG set = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }

  private:
    HKEY root_;
    std::string prefix_;
    std::vector<std::function<void()>> undo_;
};

// A batch file that writes its first argument into marker.txt beside it.
std::string WriteMarkerScript(const test::TempDir& dir) {
    std::string script = dir / "marker.bat";
    test::WriteFile(script, "@echo %~1> \"%~dp0marker.txt\"\r\n");
    return script;
}

// The marker's text once the started program has written it; empty when it
// has not within the time given.
std::string WaitForMarker(const test::TempDir& dir, int milliseconds = 15000) {
    for (int waited = 0; waited < milliseconds; waited += 100) {
        std::string text = test::ReadFile(dir / "marker.txt");
        if (!text.empty()) return text;
        PumpMessages();
        Sleep(100);
    }
    return std::string();
}

TEST_F(ControlsTest, PressOpensTargetThroughTheShellAndMarksVisited) {
    test::TempDir dir;
    std::string script = WriteMarkerScript(dir);
    ClassesOverride classes;
    ASSERT_TRUE(classes.Set("fixer-test-open", "URL:fixer-test-open"));
    ASSERT_TRUE(classes.Set("fixer-test-open", "", REG_SZ, "URL Protocol"));
    ASSERT_TRUE(classes.Set("fixer-test-open\\shell\\open\\command",
                            // cmd drops the outermost pair of quotation marks.
                            "cmd.exe /c \"\"" + script + "\" \"%1\"\""));

    LinkSettings settings;
    settings.colours = kRedHoverLinkColours;
    settings.webAddress = "fixer-test-open:page";
    HWND link = CreateLink(parent_, 5, "", 0, 0, 200, 20, settings);
    ASSERT_NE(link, nullptr);
    // An empty caption shows the target address.
    EXPECT_TRUE(Render(link).Has(kRedHoverLinkColours.normal));

    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(LinkVisited(link));
    EXPECT_EQ(LinkTextColour(link), kRedHoverLinkColours.visited);
    EXPECT_TRUE(Render(link).Has(kRedHoverLinkColours.visited));
    EXPECT_EQ(WaitForMarker(dir).rfind("fixer-test-open:page", 0), 0u);
}

TEST_F(ControlsTest, ShellRefusalFallsBackToTheHtmHandler) {
    test::TempDir dir;
    std::string script = WriteMarkerScript(dir);
    // Stored as REG_EXPAND_SZ, as browsers register it: the variable must be
    // expanded before the line runs.
    SetEnvironmentVariableA("FIXER_TEST_MARKER_DIR", dir.path().c_str());
    ClassesOverride classes;
    ASSERT_TRUE(classes.Set(".htm", "FixerTest.HtmlFile"));
    ASSERT_TRUE(classes.Set("FixerTest.HtmlFile\\shell\\open\\command",
                            "cmd.exe /c \"%FIXER_TEST_MARKER_DIR%\\marker.bat\" \"%1\"",
                            REG_EXPAND_SZ));

    struct Case {
        const char* target;
        int opened;
    } cases[] = {
        // An unquoted quotation mark or control character could smuggle
        // further arguments onto the handler's line: refused, nothing runs.
        {"fixer-no-such-scheme:a\" & echo injected", 0},
        {"fixer-no-such-scheme:a\r\nb", 0},
        // No scheme handler, so the shell refuses and the ".htm" line runs.
        {"fixer-no-such-scheme:page", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        LinkSettings settings;
        settings.webAddress = c.target;
        HWND link = CreateLink(parent_, 6, "open", 0, 0, 100, 20, settings);
        EXPECT_EQ(OpenLinkTarget(link, SW_HIDE), c.opened);
        // Opening through the operation alone leaves the visited flag alone.
        EXPECT_FALSE(LinkVisited(link));
        std::string marker = WaitForMarker(dir, c.opened ? 15000 : 2000);
        if (c.opened) {
            EXPECT_EQ(marker.rfind("fixer-no-such-scheme:page", 0), 0u) << marker;
        } else {
            EXPECT_EQ(marker, "");
        }
        DestroyWindow(link);
    }
    SetEnvironmentVariableA("FIXER_TEST_MARKER_DIR", nullptr);
}

// ---------------------------------------------------------------- pictures

// An 8 x 8 picture: red in its top-left 4 x 4 quarter, green elsewhere.
COLORREF Quarters(int x, int y) {
    return x < 4 && y < 4 ? RGB(255, 0, 0) : RGB(0, 128, 0);
}

TEST_F(ControlsTest, PictureLabelTilesItsPictureUnderTheCaption) {
    Bitmap picture = MakePicture(8, 8, Quarters);
    ASSERT_TRUE(picture);
    PictureLabelSettings settings;
    settings.picture = picture.get();
    settings.textColour = RGB(255, 255, 255);
    HWND label = CreatePictureLabel(parent_, 7, "MMMM", 0, 0, 120, 30, settings);
    ASSERT_NE(label, nullptr);
    Snapshot shot = Render(label);
    // Tiled from the top-left corner, away from the text.
    for (POINT p : {POINT{0, 0}, POINT{8, 8}, POINT{112, 0}, POINT{3, 27}, POINT{115, 27}}) {
        EXPECT_EQ(shot.At(p.x, p.y), Quarters(p.x % 8, p.y % 8)) << p.x << "," << p.y;
    }
    // The caption in white, centred both ways over the picture.
    RECT text = shot.Bounds(RGB(255, 255, 255));
    ASSERT_FALSE(IsRectEmpty(&text));
    // Glyph bearings and where capitals sit in a line depend on the font
    // (CJK faces have tall line boxes), hence the slack.
    EXPECT_NEAR((text.left + text.right) / 2, 60, 6);
    EXPECT_NEAR((text.top + text.bottom) / 2, 15, 6);

    SetWindowTextA(label, "");
    EXPECT_FALSE(Render(label).Has(RGB(255, 255, 255)));
}

TEST_F(ControlsTest, PictureLabelPlacesTextByItsSettings) {
    struct Case {
        const char* name;
        UINT align;
        bool verticalCentre;
        bool wordWrap;
        COLORREF background;
    } cases[] = {
        {"left, centred vertically", DT_LEFT, true, false, CLR_INVALID},
        {"centred, at the top", DT_CENTER, false, false, RGB(255, 255, 255)},
        {"left, wrapped from the top", DT_LEFT, true, true, RGB(255, 255, 255)},
    };
    const char* caption = "Iiii Wwww Mmmm Kkkk Llll Oooo Pppp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureLabelSettings settings;
        settings.align = c.align;
        settings.verticalCentre = c.verticalCentre;
        settings.wordWrap = c.wordWrap;
        settings.background = c.background;
        settings.textColour = RGB(0, 0, 0);
        HWND label = CreatePictureLabel(parent_, 8, caption, 0, 0, 100, 90, settings);
        Snapshot shot = Render(label);
        COLORREF fill = c.background == CLR_INVALID ? ButtonFace() : c.background;
        EXPECT_EQ(shot.At(99, 89), fill);
        RECT text = shot.Bounds(RGB(0, 0, 0));
        ASSERT_FALSE(IsRectEmpty(&text));
        if (c.align == DT_LEFT) {
            EXPECT_LT(text.left, 8);
        }
        if (c.wordWrap) {
            EXPECT_LT(text.top, 6);
            EXPECT_GT(text.bottom, 25) << "broken over several lines";
            EXPECT_LT(text.right, 100);
        } else if (c.verticalCentre) {
            EXPECT_NEAR((text.top + text.bottom) / 2, 45, 6);
        } else {
            EXPECT_LT(text.top, 6);
            EXPECT_LT(text.bottom, 20) << "one line";
        }
        DestroyWindow(label);
    }
}

TEST_F(ControlsTest, PictureBoxAndShapeBoxPaintOnTheButtonFace) {
    Bitmap picture = MakePicture(8, 8, Quarters);
    HWND box = CreatePictureBox(parent_, 9, 0, 0, 20, 6, picture.get());
    ASSERT_NE(box, nullptr);
    Snapshot shot = Render(box);
    EXPECT_EQ(shot.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(shot.At(7, 5), RGB(0, 128, 0));
    EXPECT_EQ(shot.At(8, 0), ButtonFace()) << "beside the picture, not tiled";
    EXPECT_EQ(shot.At(19, 5), ButtonFace());

    HWND shape = CreateShapeBox(parent_, 10, 0, 10, 50, 40);
    ASSERT_NE(shape, nullptr);
    Snapshot plain = Render(shape);
    RECT face = plain.Bounds(ButtonFace());
    EXPECT_EQ(face.right, 50);
    EXPECT_EQ(face.bottom, 40);
    EXPECT_FALSE(plain.Has(RGB(1, 2, 3)));
    NMHDR note{shape, 1, 0};
    EXPECT_EQ(SendMessageA(shape, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&note)), 0);
}

// ---------------------------------------------------------------- picture button

TEST_F(ControlsTest, PictureButtonClicksOnlyWhenReleasedOverIt) {
    Bitmap picture = MakePicture(30, 20, [](int, int) { return RGB(255, 128, 0); });
    HWND button = CreatePictureButton(parent_, 42, 10, 10, 30, 20, picture.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(Render(button).At(0, 0), RGB(255, 128, 0));

    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Held: the picture moves one pixel down and right.
    Snapshot held = Render(button);
    EXPECT_EQ(held.At(0, 0), ButtonFace());
    EXPECT_EQ(held.At(1, 1), RGB(255, 128, 0));
    EXPECT_TRUE(g_commands.empty()) << "nothing before the button comes up";
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].wParam, MAKEWPARAM(42, BN_CLICKED));
    EXPECT_EQ(g_commands[0].lParam, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(Render(button).At(0, 0), RGB(255, 128, 0)) << "back out";
    EXPECT_NE(GetCapture(), button);

    // Released off the button, or up without a press: no click.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 5));
    EXPECT_EQ(Render(button).At(0, 0), RGB(255, 128, 0)) << "out while the mouse is off it";
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(60, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(-1, 5));
    EXPECT_EQ(g_commands.size(), 1u);
}

}  // namespace
}  // namespace fixer
