// The result list's wrapper: one list view, driven by messages alone.
#include "results/result_list.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

namespace fixer {

namespace {

constexpr int kTextCapacity = 260;
constexpr int kReadCapacity = 1024;
constexpr DWORD kDefaultListExStyle = LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP;  // 0x402

std::unique_ptr<char[]> CopyText(const char* text, size_t length) {
    auto copy = std::make_unique<char[]>(length + 1);
    if (length != 0) std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    return copy;
}

std::unique_ptr<char[]> CopyText(const Text& text) {
    // A text has no zero byte inside; should one slip in, the list view would
    // stop there anyway.
    return CopyText(text.c_str(), std::strlen(text.c_str()));
}

}  // namespace

ResultList::ResultList() {
    item_.cchTextMax = kTextCapacity;
    column_.cchTextMax = kTextCapacity;
}

ResultList::~ResultList() = default;

ResultList* ResultList::Copy() const {
    auto* copy = new ResultList();
    copy->handle_ = handle_;
    copy->item_ = item_;
    copy->column_ = column_;
    copy->item_.pszText = nullptr;
    copy->column_.pszText = nullptr;
    if (itemText_) {
        copy->itemText_ = CopyText(itemText_.get(), std::strlen(itemText_.get()));
        copy->item_.pszText = copy->itemText_.get();
    }
    if (columnText_) {
        copy->columnText_ = CopyText(columnText_.get(), std::strlen(columnText_.get()));
        copy->column_.pszText = copy->columnText_.get();
    }
    return copy;
}

LRESULT ResultList::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageA(handle_, message, wParam, lParam);
}

// New copy first, then the old one goes, then the record points at the new.
void ResultList::SetItemTextCopy(const Text& text) {
    auto copy = CopyText(text);
    itemText_ = std::move(copy);
    item_.pszText = itemText_.get();
}

void ResultList::SetColumnTextCopy(const Text& text) {
    auto copy = CopyText(text);
    columnText_ = std::move(copy);
    column_.pszText = columnText_.get();
}

HWND ResultList::Create(HWND parent, DWORD style, std::optional<DWORD> exStyle, int x, int y,
                        int width, int height) {
    DWORD listExStyle = exStyle.value_or(kDefaultListExStyle);
    handle_ =
        CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | style, x, y,
                        width, height, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    if (handle_ == nullptr || listExStyle == 0) return nullptr;
    Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(listExStyle));
    return handle_;
}

Text ResultList::GetItemText(int row, int subItem) {
    item_.iItem = row;
    item_.iSubItem = subItem;
    item_.mask = LVIF_TEXT;
    item_.cchTextMax = kReadCapacity;
    SetItemTextCopy(Text(kReadCapacity, ' '));
    if (Send(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item_)) == 0) return Text();
    const char* answer = item_.pszText;
    if (answer == nullptr) return Text();
    if (answer == itemText_.get()) {
        // Our own buffer: never read past it, even if the list left no zero.
        return Text(answer, strnlen(answer, kReadCapacity));
    }
    return Text(answer);
}

LPARAM ResultList::GetItemParam(int row) {
    item_.iItem = row;
    item_.mask = LVIF_PARAM;
    Send(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item_));
    return item_.lParam;
}

void ResultList::SetItemText(int row, int subItem, const Text& text) {
    item_.iItem = row;
    item_.iSubItem = subItem;
    SetItemTextCopy(text);
    item_.mask = LVIF_TEXT;
    Send(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item_));
    item_.iSubItem = 0;
}

void ResultList::SetItemParam(int row, LPARAM value) {
    item_.iItem = row;
    item_.lParam = value;
    item_.iSubItem = 0;
    item_.mask = LVIF_PARAM;
    Send(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item_));
}

int ResultList::GetSelectionMark() {
    return static_cast<int>(Send(LVM_GETSELECTIONMARK, 0, 0));
}

void ResultList::SetSelectionMark(int row) {
    Send(LVM_SETSELECTIONMARK, 0, row);
}

int ResultList::GetItemCount() {
    return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0));
}

int ResultList::InsertItem(std::optional<int> index, const Text& text, std::optional<int> image,
                           std::optional<int> stateImage, int indent, LPARAM value) {
    int count = GetItemCount();
    int position = (!index || *index == -1) ? count : *index;
    item_.iItem = position;
    item_.iSubItem = 0;
    item_.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT | LVIF_DI_SETITEM;
    item_.state = static_cast<UINT>((stateImage.value_or(-1) + 1) * 4096);
    SetItemTextCopy(text);
    item_.iImage = image.value_or(-1);
    item_.stateMask = LVIS_STATEIMAGEMASK;
    item_.iIndent = indent;
    item_.lParam = value;
    return static_cast<int>(Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item_)));
}

LRESULT ResultList::DeleteItem(int row) {
    return Send(LVM_DELETEITEM, row, 0);
}

LRESULT ResultList::DeleteAllItems() {
    return Send(LVM_DELETEALLITEMS, 0, 0);
}

int ResultList::EnsureVisible(int row, int partlyVisibleIsEnough) {
    return Send(LVM_ENSUREVISIBLE, row, partlyVisibleIsEnough != 0 ? 1 : 0) != 0 ? 1 : 0;
}

void ResultList::SetSelectedColumn(int column) {
    Send(LVM_SETSELECTEDCOLUMN, column, 0);
}

void ResultList::SetColumnText(int column, const Text& text) {
    column_.mask = LVCF_TEXT;
    SetColumnTextCopy(text);
    Send(LVM_SETCOLUMNA, column, reinterpret_cast<LPARAM>(&column_));
}

int ResultList::InsertColumn(std::optional<int> index, const Text& text, std::optional<int> width,
                             int format, std::optional<int> image, int imageOnRight) {
    column_.mask = 0;
    int position = (!index || *index == -1) ? GetColumnCount() : *index;
    column_.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    if (image && *image != -1) column_.mask |= LVCF_IMAGE;
    SetColumnTextCopy(text);
    column_.cx = width.value_or(50);
    column_.iImage = image.value_or(0);
    column_.fmt = format | (imageOnRight != 0 ? LVCFMT_BITMAP_ON_RIGHT : 0);
    return static_cast<int>(Send(LVM_INSERTCOLUMNA, position, reinterpret_cast<LPARAM>(&column_)));
}

void ResultList::RedrawVisibleItems() {
    LRESULT top = Send(LVM_GETTOPINDEX, 0, 0);
    LRESULT perPage = Send(LVM_GETCOUNTPERPAGE, 0, 0);
    Send(LVM_REDRAWITEMS, top, top + perPage - 1);
}

int ResultList::GetColumnCount() {
    auto header = reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, 0));
    return static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
}

void ResultList::DestroyListView() {
    // Sending WM_DESTROY and WM_NCDESTROY by hand would make the control free
    // its data while its window lives on, and the real destruction that
    // follows would free it again. WM_CLOSE lets the window destroy itself on
    // its own thread, once.
    Send(WM_CLOSE, 0, 0);
    handle_ = nullptr;
}

HWND ResultList::GetHandle() const {
    return handle_;
}

LRESULT ResultList::SetCheckBoxes(int on) {
    return Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, on == 1 ? LVS_EX_CHECKBOXES : 0);
}

int ResultList::GetCheckState(int row) {
    auto state = static_cast<UINT>(Send(LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return static_cast<int>(state / 4096) - 1;
}

LRESULT ResultList::SetCheckState(int row, int ticked) {
    ListItemRecord temporary{};
    temporary.mask = LVIF_STATE;
    temporary.iItem = row;
    temporary.state = static_cast<UINT>((ticked + 1) * 4096);
    temporary.stateMask = 0xFFFFF000u;
    return Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&temporary));
}

void ResultList::ShowAndActivate() {
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
}

void ResultList::Hide() {
    ShowWindow(handle_, SW_HIDE);
}

BOOL ResultList::Move(int x, int y, int width, int height) {
    return SetWindowPos(handle_, nullptr, x, y, width, height, 0);
}

void AppendRowExact(ResultList& list, const Text& status, const WText& path) {
    AppendRowExact(list, std::to_string(list.GetItemCount()), status, path);
}

void AppendRowExact(ResultList& list, const Text& label, const Text& status, const WText& path) {
    const Text ansi = Narrow(path);
    const int row = list.InsertItem(std::nullopt, label);
    if (row < 0) return;
    list.SetItemText(row, 1, status);
    list.SetItemText(row, 2, ansi);
    if (Widen(ansi) == path) return;
    LVITEMW item{};
    item.iSubItem = 2;
    item.pszText = const_cast<wchar_t*>(path.c_str());
    SendMessageW(list.GetHandle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

WText GetCellText(HWND list, int row, int subItem) {
    if (!list || row < 0) return WText();
    // The list answers with as much as fits: a buffer it filled may have cut
    // the text, so it is asked again with one twice as large.
    for (std::size_t size = 1024; size <= 65536; size *= 2) {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]);
        LVITEMW item{};
        item.iSubItem = subItem;
        item.pszText = buffer.get();
        item.cchTextMax = static_cast<int>(size);
        const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                       reinterpret_cast<LPARAM>(&item));
        if (n < 0) return WText();
        if (static_cast<std::size_t>(n) + 1 < size)
            return WText(buffer.get(), wcsnlen(buffer.get(), n));
    }
    return WText();
}

void AppendRow(ResultList& list, const Text& status, const Text& path) {
    int count = list.GetItemCount();
    int row = list.InsertItem(std::nullopt, std::to_string(count));
    // A refused insert leaves no row to fill; writing to row -1 would only be
    // refused in turn.
    if (row < 0) return;
    list.SetItemText(row, 1, status);
    list.SetItemText(row, 2, path);
}

}  // namespace fixer
