#include "ui/layout.h"

#include <cstring>

#include "resources/resource.h"
#include "ui/handlers.h"
#include "web/addresses.h"

namespace fixer {

const char* const kSupportChatAddress = SupportChatAddress;

namespace {

using K = ControlKind;

constexpr const char* kExtensionList =
    "pdf\r\nbmp\r\nPDF\r\nDOC\r\nRAR\r\nzip\r\n7z\r\njpg\r\ngif\r\npng\r\nrmvb\r\navi\r\nmkv\r\n"
    "ppt\r\nxls\r\n\r\n";
constexpr const char* kDescription =
    "感染引擎: Corvane反毒.破坏文件修复工具\r\n"
    "病毒行为:\r\n"
    "    文件夹都变成了回收站,破坏文件,文件名尾加空格,\r\n"
    "    目前已知该病毒通过破坏文件(PDF,DOC,RAR等)\r\n";

constexpr DWORD kTab = WS_TABSTOP;
// Multi-line boxes wrap at their width (no ES_AUTOHSCROLL) and scroll
// vertically. The selection is hidden without the focus: no ES_NOHIDESEL.
constexpr DWORD kWrapEdit = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;

}  // namespace

const std::vector<LayoutRow>& MainLayout() {
    // name, kind, parent, page, x, y, w, h, text, style, state, selected, picture, target, handler
    static const std::vector<LayoutRow> rows = {
        {"超级链接框5", K::Link, "分组框1", kNoPage, 192, 21, 61, 11, "[修复视频]", 0, kShown, -1, 0,
         nullptr, OnVideoLinkPressed},
        {"超级链接框4", K::Link, nullptr, kNoPage, 342, 76, 61, 11, "[修复视频]", 0, kShown, -1, 0,
         nullptr, OnVideoLinkPressed},
        {"超级链接框2", K::Link, nullptr, kNoPage, 264, 76, 61, 11, "[资助Corvane]", 0, kShown, -1, 0,
         nullptr, OnSupportLinkPressed},
        {"图片框1", K::PictureBox, "分组框1", kNoPage, 15, 19, 143, 81, "", 0, kShown, -1,
         IDR_PICTURE_SYMPTOM, nullptr, nullptr},
        {"分组框1", K::GroupBox, "选择夹1", kAboutPage, 7, 192, 560, 107, "文件夹都变成了回收站", 0,
         kShown, -1, 0, nullptr, nullptr},
        {"选择框_指定要修复的扩展名", K::CheckBox, "选择夹1", kScanPage, 183, 80, 128, 16,
         "指定要修复的扩展名", kTab, kShown | kTicked, -1, 0, nullptr, OnExtensionFilterClicked},
        {"分组框2", K::GroupBox, "选择夹1", kScanPage, 6, 21, 161, 81, "要处理的扩展名(一行一个)", 0,
         kShown, -1, 0, nullptr, nullptr},
        {"编辑框_处理的", K::Edit, "分组框2", kNoPage, 11, 12, 139, 66, kExtensionList,
         kTab | kWrapEdit | ES_WANTRETURN, kShown, -1, 0, nullptr, nullptr},
        {"选择框_修复文件", K::CheckBox, "选择夹1", kScanPage, 407, 78, 80, 16, "修复文件", kTab, kShown,
         -1, 0, nullptr, OnRepairBoxClicked},
        {"编辑框A", K::Edit, nullptr, kNoPage, -264, 64, 40, 24, "", kTab | ES_AUTOHSCROLL, 0, -1, 0,
         nullptr, OnHiddenBoxChanged},
        {"外形框B", K::ShapeBox, "选择夹1", kScanPage, 12, 101, 551, 192, "", 0, kShown, -1, 0, nullptr,
         nullptr},
        {"标签_状态", K::PictureLabel, nullptr, kNoPage, 0, 400, 600, 30, "", 0, kShown, -1,
         IDR_PICTURE_SKY, nullptr, nullptr},
        {"超级链接框3", K::Link, nullptr, kNoPage, 499, 76, 61, 11, "[客服支持]", 0,
         kShown | kColoursB, -1, 0, kSupportChatAddress, nullptr},
        {"超级链接框1", K::Link, nullptr, kNoPage, 420, 76, 61, 11, "[Corvane反毒]", 0,
         kShown | kColoursB, -1, 0, nullptr, OnHomeLinkPressed},
        {"编辑框1", K::Edit, "选择夹1", kAboutPage, 6, 23, 565, 160, kDescription,
         kTab | kWrapEdit | ES_READONLY, kShown, -1, 0, nullptr, nullptr},
        {"按钮_结束", K::PushButton, "选择夹1", kScanPage, 499, 76, 70, 24, "结束", kTab, kShown, -1, 0,
         nullptr, OnStopClicked},
        {"选择框_暂停", K::PushLikeCheckBox, "选择夹1", kScanPage, 499, 50, 70, 24, "暂停", kTab,
         kShown, -1, 0, nullptr, OnPauseBoxClicked},
        {"选择框_扫描", K::PushLikeCheckBox, "选择夹1", kScanPage, 499, 24, 70, 24, "扫描", kTab,
         kShown, -1, 0, nullptr, OnScanBoxClicked},
        {"组合框1", K::ComboBox, "选择夹1", kScanPage, 414, 26, 64, 20,
         "*.*\n*.doc\n*.pdf\n*.gif\n*.jpg\n*.rar\n", kTab, kShown, 1, 0, nullptr, nullptr},
        {"组合框2", K::ComboBox, "选择夹1", kScanPage, 314, 26, 96, 20,
         "c:\\\nd:\\\ne:\\\nf:\\\ng:\\\nh:\\\n", kTab, kShown, 0, 0, nullptr, nullptr},
        {"标签2", K::PictureLabel, "选择夹1", kScanPage, 278, 26, 31, 20, "目录:", 0,
         kShown | kAlignLeft, -1, 0, nullptr, nullptr},
        {"选择夹1", K::TabControl, nullptr, kNoPage, 9, 94, 575, 301, "扫描\n关于\n", 0, kShown,
         kScanPage, 0, nullptr, nullptr},
        {"标签a", K::PictureLabel, nullptr, kNoPage, 0, 0, 600, 72, "Corvane反毒.破坏文件修复工具2.2",
         0, kShown | kWhiteText, -1, IDR_PICTURE_SKY, nullptr, nullptr},
    };
    return rows;
}

int LayoutIndex(const char* name) {
    if (!name) return -1;
    const auto& rows = MainLayout();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (std::strcmp(rows[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace fixer
