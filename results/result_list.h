// The report-style list view that shows one row per finding.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "scan/text.h"

namespace fixer {

// The ANSI item record as the list view's first version knows it: ten
// fields ending at iIndent. The system header's LVITEMA grows with the
// targeted version; the list view accepts this shorter form as long as the
// mask asks for none of the newer fields.
struct ListItemRecord {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
// Every field where the system's record has it, on either architecture; the
// system's record only goes on after iIndent.
static_assert(offsetof(ListItemRecord, pszText) == offsetof(LVITEMA, pszText) &&
                  offsetof(ListItemRecord, cchTextMax) == offsetof(LVITEMA, cchTextMax) &&
                  offsetof(ListItemRecord, lParam) == offsetof(LVITEMA, lParam) &&
                  offsetof(ListItemRecord, iIndent) == offsetof(LVITEMA, iIndent) &&
                  sizeof(ListItemRecord) < sizeof(LVITEMA),
              "the list view's first-version item layout");

// The ANSI column record without the fields of later versions.
struct ListColumnRecord {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
};
static_assert(offsetof(ListColumnRecord, pszText) == offsetof(LVCOLUMNA, pszText) &&
                  offsetof(ListColumnRecord, iOrder) == offsetof(LVCOLUMNA, iOrder) &&
                  sizeof(ListColumnRecord) < sizeof(LVCOLUMNA),
              "the list view's first-version column layout");

// Wraps one "SysListView32" window. Talks to it only with SendMessageA, using
// one item record and one column record of its own for every message that
// needs one. An operation writes only the record fields it names; the others
// keep what an earlier operation left. Use it on the thread that owns the
// window.
class ResultList {
  public:
    ResultList();
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    virtual ~ResultList();
    // A new object on the same window, with its own copies of both records
    // and of their texts.
    virtual ResultList* Copy() const;
    // Makes the list view (WS_CHILD | WS_VISIBLE | style, WS_EX_CLIENTEDGE,
    // control id 1). An omitted extended list style means 0x402. Returns the
    // window, or 0 when it was not made or when exStyle is 0 (the window then
    // exists without an extended list style).
    virtual HWND Create(HWND parent, DWORD style = 0, std::optional<DWORD> exStyle = std::nullopt,
                        int x = 0, int y = 0, int width = 0, int height = 0);
    // The text of a cell; "" when the list refuses.
    virtual Text GetItemText(int row, int subItem = 0);
    virtual LPARAM GetItemParam(int row);
    // Ends with the item record's iSubItem back at 0.
    virtual void SetItemText(int row, int subItem, const Text& text);
    virtual void SetItemParam(int row, LPARAM value = 0);
    virtual int GetSelectionMark();
    virtual void SetSelectionMark(int row);
    virtual int GetItemCount();
    // An omitted index, or -1, appends. Omitted image and state image mean -1
    // (a state image of -1 gives state 0). Returns the new row or -1.
    virtual int InsertItem(std::optional<int> index, const Text& text,
                           std::optional<int> image = std::nullopt,
                           std::optional<int> stateImage = std::nullopt, int indent = 0,
                           LPARAM value = 0);
    virtual LRESULT DeleteItem(int row);
    virtual LRESULT DeleteAllItems();
    virtual int EnsureVisible(int row, int partlyVisibleIsEnough = 1);
    virtual void SetSelectedColumn(int column);
    virtual void SetColumnText(int column, const Text& text);
    // An omitted index, or -1, appends; an omitted width means 50; an image
    // is shown only when one other than -1 is given.
    virtual int InsertColumn(std::optional<int> index, const Text& text,
                             std::optional<int> width = std::nullopt, int format = 0,
                             std::optional<int> image = std::nullopt, int imageOnRight = 0);
    virtual void RedrawVisibleItems();
    virtual int GetColumnCount();
    virtual void DestroyListView();
    virtual HWND GetHandle() const;
    virtual LRESULT SetCheckBoxes(int on);
    // 1 ticked, 0 not ticked, -1 no check box.
    virtual int GetCheckState(int row);
    virtual LRESULT SetCheckState(int row, int ticked = 0);
    virtual void ShowAndActivate();
    virtual void Hide();
    virtual BOOL Move(int x, int y, int width, int height);

    // The records as the last operation left them.
    const ListItemRecord& ItemRecord() const { return item_; }
    const ListColumnRecord& ColumnRecord() const { return column_; }

  private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
    void SetItemTextCopy(const Text& text);
    void SetColumnTextCopy(const Text& text);

    HWND handle_ = nullptr;
    ListItemRecord item_{};
    ListColumnRecord column_{};
    // The texts the records own. pszText points into them when an operation
    // stores a text; the list view may point pszText elsewhere while it
    // answers a message, so ownership never follows pszText.
    std::unique_ptr<char[]> itemText_;
    std::unique_ptr<char[]> columnText_;
};

// Appends one row to this list: the row count before it as a decimal label,
// then the status and the path as the second and third cells.
void AppendRow(ResultList& list, const Text& status, const Text& path);
// The same for a path as the walk names it exactly: one the ANSI code page
// holds goes in as AppendRow puts it, byte for byte; any other is written
// into its cell whole, in UTF-16, where the ANSI form would show "?".
void AppendRowExact(ResultList& list, const Text& status, const WText& path);
// The same with a label of the caller's own in the first cell (an undo's
// rows carry the number of their journal record).
void AppendRowExact(ResultList& list, const Text& label, const Text& status, const WText& path);
// The text of a cell as the list holds it, in UTF-16: an exact path comes
// back whole, where GetItemText gives its ANSI form. "" when there is none.
WText GetCellText(HWND list, int row, int subItem);

}  // namespace fixer
