// The main window's layout table: one row per control, in creation order.
#include "ui/layout.h"

#include <array>
#include <cstring>

#include "resources/resource.h"
#include "scan/options.h"
#include "ui/handlers.h"
#include "web/addresses.h"

namespace fixer {

namespace {

using K = ControlKind;
using Id = MainControlId;
constexpr const char* kDescription =
    "感染引擎: Corvane反毒.破坏文件修复工具\r\n"
    "病毒行为:\r\n"
    "    文件夹都变成了回收站,破坏文件,文件名尾加空格,\r\n"
    "    目前已知该病毒通过破坏文件(PDF,DOC,RAR等)\r\n";

constexpr DWORD kTab = WS_TABSTOP;
// Multi-line boxes wrap at their width (no ES_AUTOHSCROLL) and scroll
// vertically. The selection is hidden without the focus: no ES_NOHIDESEL.
constexpr DWORD kWrapEdit = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;

// id, name, kind, parent, page, x, y, w, h, text, style, state, selected, picture, target,
// handler
constexpr std::array<LayoutRow, kMainControlCount> kRows = {{
    {Id::VideoLinkInGroup, "超级链接框5", K::Link, Id::SymptomGroup, kNoPage, 192, 21, 61, 11,
     "[修复视频]", 0, kShown, -1, 0, nullptr, OnVideoLinkPressed},
    {Id::VideoLink, "超级链接框4", K::Link, Id::Window, kNoPage, 342, 76, 61, 11, "[修复视频]", 0,
     kShown, -1, 0, nullptr, OnVideoLinkPressed},
    {Id::SupportLink, "超级链接框2", K::Link, Id::Window, kNoPage, 264, 76, 61, 11, "[资助Corvane]",
     0, kShown, -1, 0, nullptr, OnSupportLinkPressed},
    {Id::SymptomPicture, "图片框1", K::PictureBox, Id::SymptomGroup, kNoPage, 15, 19, 143, 81, "",
     0, kShown, -1, IDR_PICTURE_SYMPTOM, nullptr, nullptr},
    {Id::SymptomGroup, "分组框1", K::GroupBox, Id::Pages, kAboutPage, 7, 192, 560, 107,
     "文件夹都变成了回收站", 0, kShown, -1, 0, nullptr, nullptr},
    {Id::ExtensionFilterBox, "选择框_指定要修复的扩展名", K::CheckBox, Id::Pages, kScanPage, 183,
     80, 128, 16, "指定要修复的扩展名", kTab, kShown | kTicked, -1, 0, nullptr,
     OnExtensionFilterClicked},
    {Id::ExtensionGroup, "分组框2", K::GroupBox, Id::Pages, kScanPage, 6, 21, 161, 81,
     "要处理的扩展名(一行一个)", 0, kShown, -1, 0, nullptr, nullptr},
    {Id::ExtensionEdit, "编辑框_处理的", K::Edit, Id::ExtensionGroup, kNoPage, 11, 12, 139, 66,
     kDefaultExtensionList, kTab | kWrapEdit | ES_WANTRETURN, kShown, -1, 0, nullptr, nullptr},
    {Id::RepairBox, "选择框_修复文件", K::CheckBox, Id::Pages, kScanPage, 407, 78, 80, 16,
     "修复文件", kTab, kShown, -1, 0, nullptr, OnRepairBoxClicked},
    {Id::HiddenBox, "编辑框A", K::Edit, Id::Window, kNoPage, -264, 64, 40, 24, "",
     kTab | ES_AUTOHSCROLL, 0, -1, 0, nullptr, OnHiddenBoxChanged},
    {Id::ResultFrame, "外形框B", K::ShapeBox, Id::Pages, kScanPage, 12, 101, 551, 192, "", 0,
     kShown, -1, 0, nullptr, nullptr},
    {Id::StatusLabel, "标签_状态", K::PictureLabel, Id::Window, kNoPage, 0, 400, 600, 30, "", 0,
     kShown, -1, IDR_PICTURE_SKY, nullptr, nullptr},
    {Id::SupportChatLink, "超级链接框3", K::Link, Id::Window, kNoPage, 499, 76, 61, 11,
     "[客服支持]", 0, kShown | kRedHoverLink, -1, 0, SupportChatAddress, nullptr},
    {Id::HomeLink, "超级链接框1", K::Link, Id::Window, kNoPage, 420, 76, 61, 11, "[Corvane反毒]", 0,
     kShown | kRedHoverLink, -1, 0, nullptr, OnHomeLinkPressed},
    {Id::DescriptionEdit, "编辑框1", K::Edit, Id::Pages, kAboutPage, 6, 23, 565, 160, kDescription,
     kTab | kWrapEdit | ES_READONLY, kShown, -1, 0, nullptr, nullptr},
    {Id::StopButton, "按钮_结束", K::PushButton, Id::Pages, kScanPage, 499, 76, 70, 24, "结束",
     kTab, kShown, -1, 0, nullptr, OnStopClicked},
    {Id::PauseBox, "选择框_暂停", K::PushLikeCheckBox, Id::Pages, kScanPage, 499, 50, 70, 24,
     "暂停", kTab, kShown, -1, 0, nullptr, OnPauseBoxClicked},
    {Id::ScanBox, "选择框_扫描", K::PushLikeCheckBox, Id::Pages, kScanPage, 499, 24, 70, 24, "扫描",
     kTab, kShown, -1, 0, nullptr, OnScanBoxClicked},
    {Id::MaskBox, "组合框1", K::ComboBox, Id::Pages, kScanPage, 414, 26, 64, 20,
     "*.*\n*.doc\n*.pdf\n*.gif\n*.jpg\n*.rar\n", kTab, kShown, 1, 0, nullptr, nullptr},
    {Id::DirectoryBox, "组合框2", K::ComboBox, Id::Pages, kScanPage, 314, 26, 96, 20,
     "c:\\\nd:\\\ne:\\\nf:\\\ng:\\\nh:\\\n", kTab, kShown | kWideText, 0, 0, nullptr, nullptr},
    {Id::DirectoryLabel, "标签2", K::PictureLabel, Id::Pages, kScanPage, 278, 26, 31, 20,
     "目录:", 0, kShown | kAlignLeft, -1, 0, nullptr, nullptr},
    {Id::Pages, "选择夹1", K::TabControl, Id::Window, kNoPage, 9, 94, 575, 301, "扫描\n关于\n", 0,
     kShown, kScanPage, 0, nullptr, nullptr},
    {Id::TitleLabel, "标签a", K::PictureLabel, Id::Window, kNoPage, 0, 0, 600, 72,
     "Corvane反毒.破坏文件修复工具2.2", 0, kShown | kWhiteText, -1, IDR_PICTURE_SKY, nullptr,
     nullptr},
}};

constexpr bool IdsFollowTableOrder() {
    for (int i = 0; i < kMainControlCount; ++i) {
        if (RowIndex(kRows[static_cast<size_t>(i)].id) != i) return false;
    }
    return true;
}
static_assert(IdsFollowTableOrder(), "a control's id is the index of its row");

}  // namespace

std::span<const LayoutRow> MainLayout() {
    return kRows;
}

int LayoutIndex(const char* name) {
    if (!name) return -1;
    const auto rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (std::strcmp(rows[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace fixer
