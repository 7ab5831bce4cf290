// The main window's result list: made inside its frame, and a row added from
// any thread.
#include "ui/result_rows.h"

#include <windows.h>
#include <commctrl.h>

#include "results/result_list.h"
#include "ui/globals.h"
#include "ui/main_window.h"
#include "win/ui_thread.h"

namespace fixer {

void CreateResultList() {
    if (resultList == nullptr) return;
    HWND parent = MainControl(MainControlId::ResultFrame);
    resultList->Create(parent, LVS_REPORT, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, 1, 1, 550, 190);
    resultList->InsertColumn(std::nullopt, "", 40);
    resultList->InsertColumn(std::nullopt, "状态", 150);
    resultList->InsertColumn(std::nullopt, "文件", 700);
}

void AddResultRow(const Text& status, const Text& path) {
    // The list and its records belong to the UI thread: a worker's row is
    // added there, one row at a time, so two callers never share the records
    // mid-row. Once the UI side is released a worker's row is dropped.
    CallOnUiThread([&status, &path] {
        if (resultList != nullptr) AppendRow(*resultList, status, path);
    });
}

}  // namespace fixer
