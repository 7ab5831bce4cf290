/*
 * Tests ResultList, a wrapper around a report-style list view, by building it under a plain STATIC
 * parent and reading the results with raw list-view messages rather than the wrapper's own
 * getters. The tests also inspect the item and column records the wrapper keeps between calls,
 * because later operations reuse what earlier ones left there. AppendRow numbers each row from the
 * current item count. AddResultRow from a worker is checked to run on the thread that called
 * InitUiThread, and to be dropped after ReleaseUiThread. The last test starts the whole
 * application and checks the list inside the main window.
 */
#include "results/result_list.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/message_pump.h"
#include "ui/app.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "ui/result_rows.h"
#include "win/ui_thread.h"

namespace fixer {
namespace {

using test::PlacedAt;
using test::PumpMessages;
using test::PumpUntil;

// Reads a heading and a width straight from the list view, not through the
// wrapper under test.
struct Heading {
    std::string text;
    int width;
};
Heading ReadHeading(HWND list, int column) {
    char buffer[260] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = buffer;
    col.cchTextMax = sizeof buffer;
    if (!SendMessageA(list, LVM_GETCOLUMNA, column, reinterpret_cast<LPARAM>(&col))) {
        return {"<none>", -1};
    }
    return {buffer, col.cx};
}

// The buffer starts zeroed and the message's result is ignored, so a missing row or cell reads as
// "" rather than as leftover bytes.
std::string CellText(HWND list, int row, int column) {
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

class ResultListTest : public ::testing::Test {
  protected:
    // Registers the list-view window classes once for the whole suite, before any test creates a
    // list.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void SetUp() override {
        // The parent is visible so that IsWindowVisible on a child can report true after
        // ShowAndActivate.
        parent_ = CreateWindowExA(0, "STATIC", "results", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  600, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // Destroying the parent also destroys any list still under it; pumping afterwards drains
        // the messages that destruction leaves, so they don't reach the next test.
        DestroyWindow(parent_);
        PumpMessages();
    }
    // A list as the program makes it, with its three columns.
    HWND MakeReportList(ResultList& list) {
        // 0x21 is the grid and full-row style, the same value the main window test expects; the
        // list gets control ID 1 and the 550x190 box at (1,1) that the program uses.
        HWND h = list.Create(parent_, LVS_REPORT, 0x21, 1, 1, 550, 190);
        // A nullopt index appends, so the columns land at 0, 1 and 2 in this order.
        list.InsertColumn(std::nullopt, "", 40);
        list.InsertColumn(std::nullopt, "状态", 150);
        list.InsertColumn(std::nullopt, "文件", 700);
        return h;
    }

    HWND parent_ = nullptr;
};

TEST_F(ResultListTest, StartsWithEmptyRecordsOfCapacity260) {
    ResultList list;
    EXPECT_EQ(list.GetHandle(), nullptr);
    EXPECT_EQ(list.ItemRecord().cchTextMax, 260);
    EXPECT_EQ(list.ColumnRecord().cchTextMax, 260);
    EXPECT_EQ(list.ItemRecord().pszText, nullptr);
    EXPECT_EQ(list.ItemRecord().mask, 0u);
    // Without a window every message answers 0 and nothing breaks.
    EXPECT_EQ(list.GetItemCount(), 0);
    // With no window these calls are no-ops, and GetItemText answers an empty string.
    AppendRow(list, "修复", "C:\\a.doc");
    EXPECT_EQ(list.GetItemText(0, 1), "");
}

TEST_F(ResultListTest, CreateAppliesTheExtendedListStyle) {
    struct Case {
        const char* name;
        std::optional<DWORD> exStyle;
        DWORD applied;
        bool returnsHandle;
    };
    // With no extended style given, Create applies 0x402; with zero it applies nothing and returns
    // nullptr, although GetHandle still holds the new window.
    const Case cases[] = {
        {"omitted", std::nullopt, 0x402, true},
        {"grid and full row", 0x21, 0x21, true},
        {"zero", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultList list;
        HWND result = list.Create(parent_, LVS_REPORT, c.exStyle, 1, 2, 300, 100);
        HWND window = list.GetHandle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(result, c.returnsHandle ? window : nullptr);
        EXPECT_EQ(GetParent(window), parent_);
        EXPECT_EQ(GetDlgCtrlID(window), 1);
        // Only the child, visible and view-type bits are compared, so other styles the control
        // adds on its own don't affect the result.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) &
                      (WS_CHILD | WS_VISIBLE | LVS_TYPEMASK),
                  static_cast<DWORD>(WS_CHILD | WS_VISIBLE | LVS_REPORT));
        EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        EXPECT_EQ(SendMessageA(window, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
                  static_cast<LRESULT>(c.applied));
        EXPECT_TRUE(PlacedAt(window, parent_, 1, 2, 300, 100));
        DestroyWindow(window);
    }
}

TEST_F(ResultListTest, ColumnsTakeTextWidthAndPosition) {
    ResultList list;
    HWND h = MakeReportList(list);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(list.GetColumnCount(), 3);
    // Column 2 is 700 wide, wider than the 550-pixel list, so the path column scrolls.
    const Heading expected[] = {{"", 40}, {"状态", 150}, {"文件", 700}};
    for (int i = 0; i < 3; ++i) {
        Heading got = ReadHeading(h, i);
        EXPECT_EQ(got.text, expected[i].text) << "column " << i;
        EXPECT_EQ(got.width, expected[i].width) << "column " << i;
    }

    // No width: 50. Index -1 appends like an omitted one; an explicit index
    // puts the column there.
    EXPECT_EQ(list.InsertColumn(-1, "D"), 3);
    EXPECT_EQ(ReadHeading(h, 3).width, 50);
    // Inserting at index 1 returns 1 and shifts "状态" to index 2, making five columns.
    EXPECT_EQ(list.InsertColumn(1, "B", 60), 1);
    EXPECT_EQ(ReadHeading(h, 1).text, "B");
    EXPECT_EQ(ReadHeading(h, 2).text, "状态");
    EXPECT_EQ(list.GetColumnCount(), 5);
    // A plain insert leaves the mask at format, width and text only.
    EXPECT_EQ(list.ColumnRecord().mask, static_cast<UINT>(LVCF_FMT | LVCF_WIDTH | LVCF_TEXT));

    // An image other than -1 adds the image flag; on the right sets the bit.
    list.InsertColumn(std::nullopt, "I", 30, LVCFMT_LEFT, 2, 1);
    EXPECT_TRUE(list.ColumnRecord().mask & LVCF_IMAGE);
    EXPECT_EQ(list.ColumnRecord().iImage, 2);
    // LVCFMT_LEFT is 0, so fmt holds the on-right bit alone.
    EXPECT_EQ(list.ColumnRecord().fmt, LVCFMT_BITMAP_ON_RIGHT);
    // An image of -1 clears the image flag again, so the mask is rebuilt on each insert rather
    // than built up.
    list.InsertColumn(std::nullopt, "J", 30, LVCFMT_LEFT, -1);
    EXPECT_FALSE(list.ColumnRecord().mask & LVCF_IMAGE);

    list.SetColumnText(0, "序号");
    EXPECT_EQ(ReadHeading(h, 0).text, "序号");
    // SetColumnText narrows the mask to the text flag alone.
    EXPECT_EQ(list.ColumnRecord().mask, static_cast<UINT>(LVCF_TEXT));
    // Never written by any column operation.
    EXPECT_EQ(list.ColumnRecord().iSubItem, 0);
    EXPECT_EQ(list.ColumnRecord().iOrder, 0);
}

TEST_F(ResultListTest, ItemOperationsKeepTheRecordRules) {
    ResultList list;
    HWND h = MakeReportList(list);

    EXPECT_EQ(list.InsertItem(std::nullopt, "a"), 0);
    EXPECT_EQ(list.InsertItem(-1, "c"), 1);  // -1 appends like an omitted index
    // The last argument, 77, is the row's param, read back below with GetItemParam(1).
    EXPECT_EQ(list.InsertItem(1, "b", std::nullopt, std::nullopt, 0, 77), 1);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(CellText(h, 0, 0), "a");
    EXPECT_EQ(CellText(h, 1, 0), "b");
    EXPECT_EQ(CellText(h, 2, 0), "c");
    // What InsertItem leaves in the record for later operations.
    EXPECT_EQ(list.ItemRecord().state, 0u);
    EXPECT_EQ(list.ItemRecord().stateMask, static_cast<UINT>(LVIS_STATEIMAGEMASK));
    EXPECT_EQ(list.ItemRecord().iImage, -1);
    EXPECT_EQ(list.ItemRecord().mask, 0x101Fu);
    EXPECT_EQ(list.GetItemParam(1), 77);

    // SetItemText leaves iSubItem at 0 while GetItemText leaves it at the column it read, so the
    // record's iSubItem depends on whichever call ran last.
    list.SetItemText(2, 2, "C:\\文件.doc");
    EXPECT_EQ(list.ItemRecord().iSubItem, 0);
    EXPECT_EQ(list.GetItemText(2, 2), "C:\\文件.doc");
    EXPECT_EQ(list.ItemRecord().iSubItem, 2);  // left as GetItemText set it
    EXPECT_EQ(list.ItemRecord().state, 0u);    // untouched since InsertItem
    EXPECT_EQ(list.GetItemText(2), "c");
    // Row 9 doesn't exist, and the answer is an empty string.
    EXPECT_EQ(list.GetItemText(9, 1), "");  // no such row

    list.SetItemParam(0, 1234);
    EXPECT_EQ(list.GetItemParam(0), 1234);
    // Leaving out the value sets the param to 0.
    list.SetItemParam(0);
    EXPECT_EQ(list.GetItemParam(0), 0);

    // DeleteItem answers nonzero on success, and row "c" moves up from 2 to 1.
    EXPECT_NE(list.DeleteItem(1), 0);
    EXPECT_EQ(CellText(h, 1, 0), "c");
    EXPECT_NE(list.DeleteAllItems(), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ResultListTest, RowsAreNumberedFromZeroAgainAfterEmptying) {
    ResultList list;
    HWND h = MakeReportList(list);
    // AppendRow puts the row number in column 0, the status in column 1 and the path in column 2.
    for (int i = 0; i < 10; ++i) AppendRow(list, "修复", "C:\\" + std::to_string(i));
    ASSERT_EQ(list.GetItemCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(CellText(h, i, 0), std::to_string(i));
        EXPECT_EQ(CellText(h, i, 1), "修复");
        EXPECT_EQ(CellText(h, i, 2), "C:\\" + std::to_string(i));
    }

    // Because the number comes from the current item count, emptying the list makes the next row 0
    // again.
    list.DeleteAllItems();
    AppendRow(list, "", "");
    AppendRow(list, "----------修复文件名", "a.doc");
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(CellText(h, 0, 0), "0");
    EXPECT_EQ(CellText(h, 0, 1), "");
    EXPECT_EQ(CellText(h, 0, 2), "");
    EXPECT_EQ(CellText(h, 1, 0), "1");
    EXPECT_EQ(CellText(h, 1, 1), "----------修复文件名");
}

TEST_F(ResultListTest, CheckBoxesAndStateImages) {
    ResultList list;
    MakeReportList(list);
    list.InsertItem(std::nullopt, "a");
    // GetCheckState answers -1 while check boxes are off.
    EXPECT_EQ(list.GetCheckState(0), -1);  // no check box yet

    list.SetCheckBoxes(1);
    EXPECT_TRUE(SendMessageA(list.GetHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) &
                LVS_EX_CHECKBOXES);
    // The fourth argument is the state image; 0 gives an unticked box, read back as check state 0.
    list.InsertItem(std::nullopt, "b", std::nullopt, 0);  // state image 0: unticked box
    EXPECT_EQ(list.GetCheckState(1), 0);
    list.SetCheckState(1, 1);
    EXPECT_EQ(list.GetCheckState(1), 1);
    // With no value, SetCheckState unticks.
    list.SetCheckState(1);
    EXPECT_EQ(list.GetCheckState(1), 0);

    list.SetCheckBoxes(2);  // only exactly 1 switches them on
    EXPECT_FALSE(SendMessageA(list.GetHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) &
                 LVS_EX_CHECKBOXES);
}

TEST_F(ResultListTest, WindowOperations) {
    ResultList list;
    HWND h = MakeReportList(list);
    // Forty rows can't all fit in the 190-pixel list, so EnsureVisible(39) has to scroll and the
    // top index moves past 0.
    for (int i = 0; i < 40; ++i) AppendRow(list, "s", "p");

    list.SetSelectionMark(3);
    EXPECT_EQ(list.GetSelectionMark(), 3);
    EXPECT_EQ(list.EnsureVisible(39), 1);
    EXPECT_GT(SendMessageA(h, LVM_GETTOPINDEX, 0, 0), 0);
    list.SetSelectedColumn(1);
    EXPECT_EQ(SendMessageA(h, LVM_GETSELECTEDCOLUMN, 0, 0), 1);
    // Only called, to show that it runs on a full list without error.
    list.RedrawVisibleItems();

    list.Hide();
    EXPECT_FALSE(IsWindowVisible(h));
    list.ShowAndActivate();
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(list.Move(5, 6, 200, 120));
    EXPECT_TRUE(PlacedAt(h, parent_, 5, 6, 200, 120));

    // The window goes away once, the object forgets it, and later calls on
    // the object are harmless.
    list.DestroyListView();
    // Pumping lets the destruction finish before IsWindow is checked.
    PumpMessages();
    EXPECT_EQ(list.GetHandle(), nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(list.GetItemCount(), 0);
    AppendRow(list, "s", "p");
}

TEST_F(ResultListTest, CopyHoldsTheSameWindowAndItsOwnTexts) {
    ResultList list;
    HWND h = MakeReportList(list);
    list.InsertItem(std::nullopt, "原来");
    // Copy returns a new object that the caller owns, here held by unique_ptr.
    std::unique_ptr<ResultList> copy(list.Copy());
    EXPECT_EQ(copy->GetHandle(), h);
    ASSERT_NE(copy->ItemRecord().pszText, nullptr);
    EXPECT_NE(copy->ItemRecord().pszText, list.ItemRecord().pszText);
    EXPECT_STREQ(copy->ItemRecord().pszText, "原来");
    EXPECT_NE(copy->ColumnRecord().pszText, list.ColumnRecord().pszText);
    // The column record still holds the text of the last column MakeReportList inserted.
    EXPECT_STREQ(copy->ColumnRecord().pszText, "文件");
    EXPECT_EQ(copy->ItemRecord().stateMask, list.ItemRecord().stateMask);

    // The original's next text leaves the copy's alone, and both drive the
    // one window.
    list.InsertItem(std::nullopt, "新");
    EXPECT_STREQ(copy->ItemRecord().pszText, "原来");
    // The copy counts two items because counts come from the one shared window, not from either
    // object.
    EXPECT_EQ(copy->GetItemCount(), 2);
}

// Records the thread that runs each row, through the table of operations.
class ThreadRecordingList : public ResultList {
  public:
    // The count is read through the overridable method, so each call records the thread it ran on.
    int GetItemCount() override {
        threads.push_back(GetCurrentThreadId());
        return ResultList::GetItemCount();
    }
    std::vector<DWORD> threads;
};

TEST_F(ResultListTest, AddResultRowFromAWorkerRunsOnTheUiThread) {
    ThreadRecordingList list;
    MakeReportList(list);
    // AddResultRow goes through the global resultList, which is swapped for this test and restored
    // at the end.
    ResultList* saved = resultList;
    resultList = &list;
    // Makes this test's thread the one that AddResultRow hands rows to.
    InitUiThread();

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) AddResultRow("文件被破坏", "D:\\" + std::to_string(i));
        done = true;
    });
    // Rows from the worker run only while this thread pumps messages, so it pumps until the worker
    // reports done.
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(done);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(2, 0), "2");
    EXPECT_EQ(list.GetItemText(2, 1), "文件被破坏");
    EXPECT_EQ(list.GetItemText(2, 2), "D:\\2");
    // Each row asked for the count twice (the label and the insert), on this
    // thread every time.
    ASSERT_GE(list.threads.size(), 6u);
    for (DWORD id : list.threads) EXPECT_EQ(id, GetCurrentThreadId());

    // Once released, a worker's row is dropped and the worker is not held.
    ReleaseUiThread();
    std::thread late([] { AddResultRow("修复", "E:\\x"); });
    // The join returns, so the late worker was not held, and its row never appears.
    late.join();
    PumpMessages();
    EXPECT_EQ(list.GetItemCount(), 3);
    resultList = saved;
}

// The list as the program makes it, inside the real main window.
TEST(ResultListInMainWindowTest, SitsInTheShapeBoxAndTakesRowsFromAWorker) {
    // Builds the main window and sets resultList to the list inside it.
    ASSERT_TRUE(StartApplication());
    HWND box = MainControl("外形框B");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(resultList, nullptr);
    HWND list = resultList->GetHandle();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetParent(list), box);
    char className[32] = {};
    GetClassNameA(list, className, sizeof className);
    EXPECT_STREQ(className, "SysListView32");
    // Same placement and, below, the same styles and columns that MakeReportList sets up.
    EXPECT_TRUE(PlacedAt(list, box, 1, 1, 550, 190));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE)) & LVS_TYPEMASK,
              static_cast<DWORD>(LVS_REPORT));
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(resultList->GetColumnCount(), 3);
    EXPECT_EQ(ReadHeading(list, 1).text, "状态");
    EXPECT_EQ(ReadHeading(list, 2).width, 700);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        AddResultRow("----------修复目录", "C:\\a\\");
        AddResultRow("----------删除病毒文件", "C:\\a\\desktop.ini");
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    // Numbering starts at 0, so the list holds no rows when the application starts.
    EXPECT_EQ(CellText(list, 0, 0), "0");
    EXPECT_EQ(CellText(list, 1, 0), "1");
    EXPECT_EQ(CellText(list, 1, 2), "C:\\a\\desktop.ini");

    // The main window is destroyed and its messages drained before ShutdownApplication runs.
    DestroyWindow(MainWindowHandle());
    PumpMessages();
    ShutdownApplication();
}

}  // namespace
}  // namespace fixer
