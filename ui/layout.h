// The main window's layout as data: one row per control, in creation order
// (which is also the z-order among the children of one parent). Creation,
// page membership, the Tab order and event dispatch all read this table.
// Code names a control by its MainControlId; the table's own names are data,
// for the tests and tools that find a control from outside.
#pragma once

#include <windows.h>

#include <span>

namespace fixer {

// The controls of the main window, in table order: an id is its row's index.
enum class MainControlId : int {
    Window = -1,  // the main window itself, as a parent
    VideoLinkInGroup,
    VideoLink,
    SupportLink,
    SymptomPicture,
    SymptomGroup,
    ExtensionFilterBox,
    ExtensionGroup,
    ExtensionEdit,
    RepairBox,
    HiddenBox,
    ResultFrame,
    StatusLabel,
    SupportChatLink,
    HomeLink,
    DescriptionEdit,
    StopButton,
    PauseBox,
    ScanBox,
    MaskBox,
    DirectoryBox,
    DirectoryLabel,
    Pages,
    TitleLabel,
    Count
};
inline constexpr int kMainControlCount = static_cast<int>(MainControlId::Count);
inline constexpr int RowIndex(MainControlId id) {
    return static_cast<int>(id);
}

enum class ControlKind {
    Link,
    PictureLabel,
    PictureBox,
    ShapeBox,
    GroupBox,
    CheckBox,          // BS_AUTOCHECKBOX
    PushLikeCheckBox,  // BS_AUTOCHECKBOX | BS_PUSHLIKE
    PushButton,
    Edit,
    ComboBox,  // editable drop-down
    TabControl,
};

// Pages of the tab control.
enum : int {
    kNoPage = -1,  // not a direct child of the tab control
    kScanPage = 0,
    kAboutPage = 1,
};

// State bits of a row.
enum : unsigned {
    kShown = 1u << 0,         // own shown property at creation
    kTicked = 1u << 1,        // check boxes
    kRedHoverLink = 1u << 2,  // links: kRedHoverLinkColours (else the standard ones)
    kWhiteText = 1u << 3,     // labels (else black)
    kAlignLeft = 1u << 4,     // labels (else centred)
    // Combo boxes: a Unicode control, holding and giving its text in UTF-16
    // (else the code page's). For a box that names a file or folder.
    kWideText = 1u << 5,
};

struct LayoutRow {
    MainControlId id;
    const char* name;
    ControlKind kind;
    MainControlId parent;
    int page;  // kScanPage / kAboutPage for direct children of the tab control
    int x, y, width, height;
    // Caption; the text of an edit box; the items of a combo box or the tabs of
    // the tab control, each followed by '\n'.
    const char* text;
    DWORD style;         // kind-specific style bits on top of the kind's own (WS_TABSTOP, ES_*)
    unsigned state;      // k* bits above
    int selected;        // combo box: item selected at creation; tab control: page
    int picture;         // resource id of a JPEG picture, 0 for none
    const char* target;  // links: web address, null for none
    void (*handler)();   // clicked / text changed / left button pressed; null for none
};

std::span<const LayoutRow> MainLayout();
inline const LayoutRow& LayoutRowOf(MainControlId id) {
    return MainLayout()[static_cast<size_t>(RowIndex(id))];
}
// Index of the row with this layout name, or -1.
int LayoutIndex(const char* name);
// Control id of a row: the ids are 1000 + index, unique in the window.
inline int LayoutControlId(int index) {
    return 1000 + index;
}
// The row of a control id; -1 for an id outside the table.
inline int LayoutIndexOfControlId(int controlId) {
    const int index = controlId - 1000;
    return index >= 0 && index < kMainControlCount ? index : -1;
}

}  // namespace fixer
