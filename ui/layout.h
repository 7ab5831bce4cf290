// The main window's layout as data: one row per control, in creation order
// (which is also the z-order among the children of one parent). Creation,
// page membership, the Tab order and event dispatch all read this table.
#pragma once

#include <windows.h>

#include <vector>

namespace fixer {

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

// Pages of the tab control 选择夹1.
enum : int {
    kNoPage = -1,  // not a direct child of the tab control
    kScanPage = 0,
    kAboutPage = 1,
};

// State bits of a row.
enum : unsigned {
    kShown = 1u << 0,    // own shown property at creation
    kTicked = 1u << 1,   // check boxes
    kColoursB = 1u << 2, // links: colour set B (else A)
    kWhiteText = 1u << 3,  // labels (else black)
    kAlignLeft = 1u << 4,  // labels (else centred)
};

struct LayoutRow {
    const char* name;
    ControlKind kind;
    const char* parent;  // layout name of the parent; null: the window itself
    int page;            // kScanPage / kAboutPage for direct children of the tab control
    int x, y, width, height;
    // Caption; the text of an edit box; the items of a combo box or the tabs of
    // the tab control, each followed by '\n'.
    const char* text;
    DWORD style;     // kind-specific style bits on top of the kind's own (WS_TABSTOP, ES_*)
    unsigned state;  // k* bits above
    int selected;    // combo box: item selected at creation; tab control: page
    int picture;     // resource id of a JPEG picture, 0 for none
    const char* target;  // links: web address, null for none
    void (*handler)();   // clicked / text changed / left button pressed; null for none
};

const std::vector<LayoutRow>& MainLayout();
// Index of the row with this layout name, or -1.
int LayoutIndex(const char* name);
// Control id of a row: the ids are 1000 + index, unique in the window.
inline int LayoutControlId(int index) { return 1000 + index; }

// The target of 超级链接框3: the maker's support chat.
extern const char* const kSupportChatAddress;

}  // namespace fixer
