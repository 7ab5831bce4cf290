#include "ui/result_menu.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "results/result_list.h"
#include "scan/files.h"
#include "scan/journal.h"
#include "scan/paths.h"
#include "scan/scan.h"
#include "scan/scan_host.h"
#include "scan/text.h"
#include "scan/undo.h"
#include "ui/globals.h"
#include "ui/list_redraw.h"
#include "ui/main_window.h"
#include "ui/scan_controls.h"
#include "ui/scan_summary_balloon.h"
#include "win/ui_thread.h"
#include "win/window_util.h"

namespace fixer {

namespace {

// The scan whose rows the list shows, as it was when it started.
struct ShownScan {
    WText folder;  // exact: the export is UTF-8
    SYSTEMTIME started{};
    WText journal;
    bool scanned = false;
    bool undone = false;
    bool ended = false;
    // The journal of a scan that this one replaced before its end (the scan
    // box unticked, or clicked twice): its rows went with the list.
    WText replacedJournal;
};
ShownScan shown;
// The undo whose rows the list shows, once it shows them: a journal that
// cannot be read leaves the rows of the scan before in place.
struct ShownUndo {
    WText journal;
    SYSTEMTIME started{};
    unsigned epoch = 0;  // of the undo listed; 0 while the list holds none
    bool Listed() const { return epoch != 0; }
};
ShownUndo shownUndo;
// Counts the changes of what the list shows: a new scan, an undo. Rows of an
// undo that started before the last change are dropped.
unsigned listEpoch = 0;

// What an undo that ended behind a scan which took the list did not take
// back: said with that scan's summary, as the undo's own balloon is not
// shown over another's rows.
Text undoLeftNote;

HANDLE undoThread = nullptr;
std::function<void(const WText&)> openFolderAction;

HWND ListWindow() {
    return resultList ? resultList->GetHandle() : nullptr;
}

int RowCount() {
    return resultList ? resultList->GetItemCount() : 0;
}

int SelectedCount() {
    HWND list = ListWindow();
    return list ? static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

// The focused row, else the first selected one; -1 for none.
int CurrentRow() {
    HWND list = ListWindow();
    if (!list) return -1;
    int row = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
    if (row < 0)
        row = static_cast<int>(
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row;
}

bool RowSelected(int row) {
    HWND list = ListWindow();
    return list && (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                    LVIS_SELECTED);
}

bool FileExists(const WText& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return !path.empty() && attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

void SelectAllRows() {
    HWND list = ListWindow();
    if (!list) return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

void CopySelectedRows() {
    if (SelectedCount() > 0 && !PutTextOnClipboard(MainWindowHandle(), ResultRowsTextExact(true)))
        MessageBoxW(MainWindowHandle(), L"剪贴板正被其他程序使用，未能复制。", L"复制",
                    MB_OK | MB_ICONWARNING);
}

void OpenFolderOf(int row) {
    const WText path = ResultRowTargetExact(row);
    if (path.empty()) return;
    if (openFolderAction) {
        openFolderAction(path);
        return;
    }
    // Explorer opens the folder holding the item and selects it there.
    bool done = false;
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str())) {
        done = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        ILFree(item);
    }
    if (!done) {
        // Explorer by its full name: a bare one is looked for in the current
        // folder first, which is the program's own, where a download may lie
        // beside it.
        wchar_t windows[MAX_PATH];
        const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        const std::wstring explorer = std::wstring(windows, length) + L"\\explorer.exe";
        const std::wstring arguments = L"/select,\"" + path + L"\"";
        ShellExecuteW(MainWindowHandle(), nullptr, explorer.c_str(), arguments.c_str(), nullptr,
                      SW_SHOWNORMAL);
    }
}

Text Timestamp(const SYSTEMTIME& t) {
    char text[32];
    wsprintfA(text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
    return text;
}

// The save dialog, then the export; a failure is said in a message box.
void ExportWithDialog() {
    SYSTEMTIME t = shownUndo.Listed() ? shownUndo.started : shown.started;
    if (!shown.scanned && !shownUndo.Listed()) GetLocalTime(&t);
    // Room for a path of any length the file system takes.
    std::vector<wchar_t> file(32768, L'\0');
    wsprintfW(file.data(),
              shownUndo.Listed() ? L"撤销结果-%04u%02u%02u-%02u%02u%02u.txt"
                                 : L"扫描结果-%04u%02u%02u-%02u%02u%02u.txt",
              t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = MainWindowHandle();
    dialog.lpstrFilter = L"制表符分隔的文本 (*.txt)\0*.txt\0所有文件 (*.*)\0*.*\0";
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) return;
    if (!ExportResults(file.data())) {
        MessageBoxW(MainWindowHandle(), L"无法写入导出文件。", L"导出结果", MB_OK | MB_ICONERROR);
    }
}

void UndoThisScan() {
    if (!ResultCommandEnabled(ResultCommand::kUndoThisScan)) return;
    const int answer = MessageBoxW(
        MainWindowHandle(), L"撤销本次扫描对磁盘所做的全部修改？\n以后改动过的文件不会被覆盖。",
        L"撤销本次扫描的修改", MB_OKCANCEL | MB_ICONQUESTION);
    if (answer == IDOK) StartUndo(shown.journal);
}

// ---- the picker of earlier journals ----

struct JournalChoice {
    WText path;
    std::wstring label;
};

WText JournalsFolder() {
    // The folder of the journal a scan would start now.
    const WText sample = DefaultJournalPath();
    const size_t slash = sample.rfind(L'\\');
    return slash == WText::npos ? WText() : sample.substr(0, slash);
}

// Every journal of the folder, newest first (their names sort by time).
std::vector<JournalChoice> EarlierJournals() {
    std::vector<JournalChoice> found;
    const WText folder = JournalsFolder();
    if (folder.empty()) return found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*.journal").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        JournalChoice choice;
        choice.path = folder + L"\\" + data.cFileName;
        FILETIME local;
        SYSTEMTIME written;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &written);
        choice.label = data.cFileName + Widen("    " + Timestamp(written));
        found.push_back(std::move(choice));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end(),
              [](const JournalChoice& a, const JournalChoice& b) { return a.path > b.path; });
    return found;
}

constexpr int kPickerList = 100;

struct PickerState {
    std::vector<JournalChoice> choices;
    int chosen = -1;
};

INT_PTR CALLBACK PickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<PickerState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            state = reinterpret_cast<PickerState*>(lParam);
            HWND list = GetDlgItem(dialog, kPickerList);
            for (const JournalChoice& choice : state->choices)
                SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.label.c_str()));
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            EnableWindow(GetDlgItem(dialog, IDOK), !state->choices.empty());
            SetFocus(list);
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK ||
                (LOWORD(wParam) == kPickerList && HIWORD(wParam) == LBN_DBLCLK)) {
                const int at = static_cast<int>(
                    SendMessageW(GetDlgItem(dialog, kPickerList), LB_GETCURSEL, 0, 0));
                if (at < 0 || at >= static_cast<int>(state->choices.size())) return TRUE;
                state->chosen = at;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// An in-memory dialog template: a caption, a list box and two buttons.
class DialogTemplate {
  public:
    void Dialog(const wchar_t* caption, short width, short height, WORD controls) {
        DLGTEMPLATE t{};
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
        t.cdit = controls;
        t.cx = width;
        t.cy = height;
        Put(&t, sizeof t);
        Word(0);  // no menu
        Word(0);  // the standard class
        String(caption);
        Word(9);
        String(L"MS Shell Dlg");
    }
    void Control(WORD atom, const wchar_t* text, DWORD style, short x, short y, short cx, short cy,
                 WORD id) {
        Align();
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Put(&item, sizeof item);
        Word(0xFFFF);
        Word(atom);
        String(text);
        Word(0);  // no creation data
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

  private:
    void Put(const void* data, size_t size) {
        const auto* p = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Word(WORD w) { Put(&w, sizeof w); }
    void String(const wchar_t* s) { Put(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void Align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    // DWORD-aligned storage, as the template must be.
    std::vector<BYTE> bytes_;
};

void UndoEarlierScan() {
    if (!ResultCommandEnabled(ResultCommand::kUndoEarlierScan)) return;
    PickerState state;
    state.choices = EarlierJournals();
    DialogTemplate t;
    t.Dialog(L"撤销以前的扫描", 260, 160, 4);
    t.Control(0x0082, L"选择要撤销的扫描(最新的在前):", SS_LEFT, 7, 7, 246, 10, 0xFFFF);
    t.Control(0x0083, L"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 7, 20, 246, 112,
              kPickerList);
    t.Control(0x0080, L"撤销", BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 139, 50, 14, IDOK);
    t.Control(0x0080, L"取消", BS_PUSHBUTTON | WS_TABSTOP, 203, 139, 50, 14, IDCANCEL);
    const INT_PTR answer =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), MainWindowHandle(), PickerProc,
                                reinterpret_cast<LPARAM>(&state));
    if (answer != IDOK || state.chosen < 0) return;
    StartUndo(state.choices[static_cast<size_t>(state.chosen)].path);
}

// ---- the menu ----

struct MenuItem {
    ResultCommand command;
    const wchar_t* text;
};
constexpr MenuItem kMenu[] = {
    {ResultCommand::kCopy, L"复制(&C)"},
    {ResultCommand::kExport, L"导出结果(&E)…"},
    {ResultCommand::kOpenFolder, L"打开所在文件夹(&O)"},
    {ResultCommand::kUndoThisScan, L"撤销本次扫描的修改(&U)"},
    {ResultCommand::kUndoEarlierScan, L"撤销以前的扫描(&P)…"},
};

// at: screen position; from the keyboard (-1, -1), at the current row.
void ShowMenu(POINT at) {
    HWND list = ListWindow();
    if (!list) return;
    if (at.x == -1 && at.y == -1) {
        RECT place{};
        const int row = CurrentRow();
        if (row >= 0) {
            place.left = LVIR_LABEL;
            SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&place));
            at = {place.left, place.bottom};
        } else {
            at = {0, 0};
        }
        ClientToScreen(list, &at);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const MenuItem& item : kMenu) {
        if (item.command == ResultCommand::kUndoThisScan)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const UINT state = ResultCommandEnabled(item.command) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(item.command), item.text);
    }
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x,
                       at.y, 0, MainWindowHandle(), nullptr));
    DestroyMenu(menu);
    if (chosen) RunResultCommand(static_cast<ResultCommand>(chosen));
}

// The list's own procedure, kept in the list's user data. The common
// controls' subclass chain looks itself up in a window property on every
// message, and a scan sends the list several messages for each row.
WNDPROC ListDefault(HWND list) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(list, GWLP_USERDATA));
}

LRESULT CallListDefault(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(ListDefault(list), list, message, wParam, lParam);
}

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may unwind into the list's own dispatch.
    try {
        // Asked only for keys: every row a scan adds passes through here
        // several times, and each question about a key's state may be a trip
        // to the window system.
        auto control = [] { return GetKeyState(VK_CONTROL) < 0; };
        auto shift = [] { return GetKeyState(VK_SHIFT) < 0; };
        switch (message) {
            case WM_CONTEXTMENU:
                ShowMenu({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
                return 0;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                if (wParam == VK_APPS || (wParam == VK_F10 && shift())) {
                    ShowMenu({-1, -1});
                    return 0;
                }
                if (wParam == 'C' && control() && !shift()) {
                    CopySelectedRows();
                    return 0;
                }
                if (wParam == 'A' && control() && !shift()) {
                    SelectAllRows();
                    return 0;
                }
                break;
            case WM_KEYUP:
            case WM_SYSKEYUP:
                // The menu came on the key going down; the system's own menu
                // on its release would come a second time.
                if (wParam == VK_APPS || (wParam == VK_F10 && shift())) return 0;
                break;
            case WM_LBUTTONDBLCLK: {
                LRESULT result = CallListDefault(list, message, wParam, lParam);
                LVHITTESTINFO hit{};
                hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                const int row = static_cast<int>(
                    SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
                if (row >= 0 && (hit.flags & LVHT_ONITEM)) OpenFolderOf(row);
                return result;
            }
            case WM_NCDESTROY: {
                WNDPROC own = ListDefault(list);
                SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
                SetWindowLongPtrA(list, GWLP_USERDATA, 0);
                return CallWindowProcA(own, list, message, wParam, lParam);
            }
        }
    } catch (...) {
    }
    return CallListDefault(list, message, wParam, lParam);
}

struct UndoJob {
    WText journal;
    unsigned epoch;
    SYSTEMTIME started;
};

// The list gives up the rows shown before only once the journal has been
// read: with an undo's first rows, or at its end.
bool ListTheUndo(const UndoJob& job) {
    if (job.epoch != listEpoch) return false;
    if (shownUndo.epoch != job.epoch) {
        if (resultList) resultList->DeleteAllItems();
        shownUndo = {job.journal, job.started, job.epoch};
    }
    return true;
}

// Rows of an undo, given to the UI thread in batches: one message and one
// showing of the list per batch, so that clicks and keys get their turn
// while a long journal is undone.
void AddUndoRows(const UndoJob& job, const std::vector<UndoRow>& rows) {
    if (!ListTheUndo(job) || !resultList) return;
    HWND list = resultList->GetHandle();
    if (list) FreezeList(list);
    for (const UndoRow& row : rows)
        AppendRowExact(*resultList, std::to_string(row.index), row.status, row.path);
    ShowFrozenList(true, false);
}

// The end of an undo: what it did, beside the status line.
void UndoEnded(const UndoJob& job, int result, const UndoCounts& counts) {
    if (undoThread) {
        CloseHandle(undoThread);
        undoThread = nullptr;
    }
    // A scan started meanwhile has the list; an undo that left the disk not
    // as it was still says so, with that scan's summary once it ends.
    if (job.epoch != listEpoch && result != kUndoAllDone) {
        const Text title = result == kUndoIncomplete ? "撤销未完成" : "撤销失败";
        const Text what = result == kUndoIncomplete ? counts.Summary()
                          : result == kUndoBusy ? Text("另一个扫描正在进行,本次未撤销")
                                                : Text("无法读取日志");
        const Text note = title + ": " + what + " (" + Narrow(PlainPath(job.journal)) +
                          ")，可用“撤销以前的扫描”再试";
        if (shown.scanned && !shown.ended) {
            undoLeftNote += "\n" + note;
        } else {
            ShowSummaryBalloon(title, note);
        }
        return;
    }
    if (result == kUndoUnreadable || result == kUndoBusy) {
        // Nothing was undone: the rows shown before stay.
        if (job.epoch == listEpoch)
            ShowSummaryBalloon("撤销失败", result == kUndoBusy
                                               ? Text("另一个扫描正在进行,本次未撤销")
                                               : "无法读取日志: " + Narrow(job.journal));
        return;
    }
    // An undo that left changes (a file held elsewhere, say) can be run again
    // once they can be taken back.
    const bool whole = result == kUndoAllDone;
    if (job.journal == shown.journal && whole) shown.undone = true;
    if (!ListTheUndo(job)) return;
    ShowSummaryBalloon(whole ? "撤销完成" : "撤销未完成", counts.Summary());
}

constexpr DWORD kUndoBatchMs = 100;

DWORD WINAPI UndoThreadProc(void* parameter) {
    std::unique_ptr<UndoJob> job(static_cast<UndoJob*>(parameter));
    int result = kUndoUnreadable;
    UndoCounts counts;
    std::vector<UndoRow> batch;
    DWORD sent = GetTickCount();
    auto send = [&] {
        if (batch.empty()) return;
        PostToUiThread([job = *job, rows = std::move(batch)] { AddUndoRows(job, rows); });
        batch.clear();
        sent = GetTickCount();
    };
    try {
        result = UndoJournal(job->journal, [&](const UndoRow& row) {
            counts.Count(row.status);
            batch.push_back(row);
            if (GetTickCount() - sent >= kUndoBatchMs) send();
        });
    } catch (...) {
        // Out of memory: what was undone stays undone; the rest is said below.
    }
    try {
        send();
    } catch (...) {
    }
    PostToUiThread([job = *job, result, counts] { UndoEnded(job, result, counts); });
    return 0;
}

}  // namespace

void AttachResultMenu(HWND list) {
    // A new list shows no scan yet.
    shown = {};
    shownUndo = {};
    ++listEpoch;
    if (!list || ListDefault(list)) return;
    // Kept before the procedure changes, so no message finds it missing.
    SetWindowLongPtrA(list, GWLP_USERDATA, GetWindowLongPtrA(list, GWLP_WNDPROC));
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc));
}

bool PreTranslateResultListKey(const MSG& msg) {
    HWND list = ListWindow();
    if (!list || msg.hwnd != list || msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN)
        return false;
    OpenFolderOf(CurrentRow());
    return true;
}

void NoteScanStarted(const WText& journal) {
    HideSummaryBalloon();
    ++listEpoch;
    const WText replaced = shown.scanned && !shown.ended ? shown.journal : WText();
    shown = {};
    shownUndo = {};
    shown.replacedJournal = replaced;
    shown.folder = WithoutQuotes(WideWindowText(MainControl(MainControlId::DirectoryBox)));
    GetLocalTime(&shown.started);
    shown.journal = journal;
    shown.scanned = true;
}

void NoteScanEnded(bool walkedToEnd) {
    if (!shown.scanned || shown.ended) return;
    shown.ended = true;
    // A scan that walked nothing (no such folder, no file type, another scan
    // running) says so on the status line: a summary of nothing done under
    // "扫描完成" would say otherwise.
    const Text status = WindowText(MainControl(MainControlId::StatusLabel));
    const Text undoLeft = undoLeftNote;
    undoLeftNote.clear();
    if (status == kStatusNoFolder || status == kStatusNoMask || status == kStatusScanBusy) {
        if (!undoLeft.empty()) ShowSummaryBalloon(status, undoLeft.substr(1));
        return;
    }
    const ScanSummary summary = SummaryOfListedRows();
    Text text = SummaryText(summary) + undoLeft;
    // Every "未记录,未修改" has the one cause: the journal. Said once, here.
    if (summary.notJournaled > 0) {
        text += "\n撤销日志无法写入，“未记录,未修改”的均未修改";
        if (!shown.journal.empty()) text += ": " + Narrow(PlainPath(shown.journal));
    }
    if (FileExists(shown.journal)) {
        text += "\n可以撤销: 在结果列表上按右键，选“撤销本次扫描的修改”";
    } else if (FileExists(shown.replacedJournal)) {
        // The list no longer shows what the scan stopped by this one changed.
        text += "\n上一次扫描在结束前已修改磁盘，可以撤销: 在结果列表上按右键，选“撤销以前的扫描”";
    }
    // The balloon is a window of its own, and making one takes a while: it
    // comes after the answer to the click or to the last rows, so the window
    // answers in between. A scan started meanwhile brings its own.
    const Text title = walkedToEnd ? kStatusScanDone : "扫描已结束";
    const unsigned epoch = listEpoch;
    PostToUiThread([epoch, title, text] {
        if (epoch == listEpoch) ShowSummaryBalloon(title, text);
    });
}

HANDLE DuplicateUndoThread() {
    HANDLE copy = nullptr;
    if (!undoThread || !DuplicateHandle(GetCurrentProcess(), undoThread, GetCurrentProcess(), &copy,
                                        SYNCHRONIZE, FALSE, 0))
        return nullptr;
    return copy;
}

bool ResultCommandEnabled(ResultCommand command) {
    switch (command) {
        case ResultCommand::kCopy:
            return SelectedCount() > 0;
        case ResultCommand::kExport:
            return RowCount() > 0;
        case ResultCommand::kOpenFolder:
            return !ResultRowTarget(CurrentRow()).empty();
        // The journal is still open while the scan's worker runs, and an undo
        // must not meet a scan in the same tree: no undo beside any worker.
        case ResultCommand::kUndoThisScan:
            return !shown.undone && !undoThread && LiveScanWorkers() == 0 &&
                   FileExists(shown.journal);
        case ResultCommand::kUndoEarlierScan:
            return !undoThread && LiveScanWorkers() == 0;
    }
    return false;
}

void RunResultCommand(ResultCommand command) {
    if (!ResultCommandEnabled(command)) return;
    switch (command) {
        case ResultCommand::kCopy:
            CopySelectedRows();
            break;
        case ResultCommand::kExport:
            ExportWithDialog();
            break;
        case ResultCommand::kOpenFolder:
            OpenFolderOf(CurrentRow());
            break;
        case ResultCommand::kUndoThisScan:
            UndoThisScan();
            break;
        case ResultCommand::kUndoEarlierScan:
            UndoEarlierScan();
            break;
    }
}

Text ResultRowsText(bool selectedOnly) {
    Text text;
    if (!resultList) return text;
    const int count = RowCount();
    for (int row = 0; row < count; ++row) {
        if (selectedOnly && !RowSelected(row)) continue;
        text += resultList->GetItemText(row, 0) + "\t" + resultList->GetItemText(row, 1) + "\t" +
                resultList->GetItemText(row, 2) + "\r\n";
    }
    return text;
}

WText ResultRowsTextExact(bool selectedOnly) {
    WText text;
    if (!resultList) return text;
    const HWND list = resultList->GetHandle();
    const int count = RowCount();
    for (int row = 0; row < count; ++row) {
        if (selectedOnly && !RowSelected(row)) continue;
        text += Widen(resultList->GetItemText(row, 0)) + L"\t" +
                Widen(resultList->GetItemText(row, 1)) + L"\t" + GetCellText(list, row, 2) +
                L"\r\n";
    }
    return text;
}

bool PutTextOnClipboard(HWND owner, const Text& text) {
    return PutTextOnClipboard(owner, Widen(text));
}

bool PutTextOnClipboard(HWND owner, const WText& wide) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (!memory) return false;
    if (auto* p = static_cast<wchar_t*>(GlobalLock(memory))) {
        std::copy(wide.begin(), wide.end(), p);
        p[wide.size()] = L'\0';
        GlobalUnlock(memory);
    }
    // Another program (a clipboard manager, a remote desktop) may hold the
    // clipboard for a moment; only one that keeps it fails the copy.
    bool open = false;
    for (int tries = 0; !open && tries < 25; ++tries) {
        if (tries > 0) Sleep(20);
        open = OpenClipboard(owner) != 0;
    }
    if (!open) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // The system makes the ANSI form from this one for those who ask for it.
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!put) GlobalFree(memory);
    return put;
}

namespace {

// The file a name typed into the save dialog stands for, in the \\?\ form so
// that it may be of any length. The name means what it means to every other
// Windows program: "结果." or "结果.txt " is "结果" or "结果.txt", never a
// name that Explorer cannot open or delete. A path already in the \\?\ form
// is taken exactly.
WText ExportTarget(const std::wstring& typed) {
    if (typed.rfind(L"\\\\?\\", 0) == 0) return LongFilePath(typed);
    return LongFilePath(SystemFullPath(typed));
}

// The bytes go to a new file beside the target, which takes the target's
// place only once they are all on the disk: a write that fails (a full disk,
// a share gone away) leaves the file the user chose to replace as it was,
// and nothing else behind.
bool WriteReplacing(const WText& target, const std::string& bytes) {
    const WText folder = PathDirectory(target);
    if (folder.empty()) return false;
    WText temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t name[48];
        wsprintfW(name, L"~export-%lu-%u.tmp", GetCurrentProcessId(), attempt);
        temporary = folder + name;
        h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

}  // namespace

bool ExportResults(const std::wstring& file) {
    std::wstring text = L"\xFEFF";
    if (shownUndo.Listed()) {
        // The rows are an undo's: the header names the journal it took back.
        UndoCounts counts;
        for (int row = 0, count = RowCount(); row < count; ++row)
            counts.Count(resultList->GetItemText(row, 1));
        text += Widen("撤销日志\t") + shownUndo.journal + L"\r\n";
        text += Widen("撤销时间\t" + Timestamp(shownUndo.started) + "\r\n");
        text += Widen("摘要\t" + counts.Summary() + "\r\n");
    } else {
        text += Widen("扫描目录\t") + shown.folder + L"\r\n";
        text += Widen("扫描时间\t" + Timestamp(shown.started) + "\r\n");
        text += Widen("摘要\t" + SummaryText(SummaryOfListedRows()) + "\r\n");
    }
    text += L"\r\n";
    text += Widen("序号\t状态\t文件\r\n");
    text += ResultRowsTextExact(false);
    const WText target = ExportTarget(file);
    return WriteReplacing(target.empty() ? file : target, ToUtf8(text));
}

Text ResultRowTarget(int row) {
    return Narrow(ResultRowTargetExact(row));
}

WText ResultRowTargetExact(int row) {
    if (!resultList || row < 0 || row >= RowCount()) return {};
    const Text status = resultList->GetItemText(row, 1);
    // The row of text that reached the hidden box names nothing on disk.
    if (status == "结束进程") return {};
    const HWND list = resultList->GetHandle();
    // A repaired name's row shows the new name alone; the row of that file,
    // just before it, gives the folder. (Read in UTF-16, so a GBK name that
    // ends in a trail byte 0x5C is never cut at it.)
    WText wide = GetCellText(list, row, 2);
    if (PathDirectory(wide).empty()) {
        for (int before = row - 1; before >= 0; --before) {
            const WText folder = PathDirectory(GetCellText(list, before, 2));
            if (folder.empty()) continue;
            wide = folder + wide;
            break;
        }
    }
    // A damaged file's row keeps the name the file was found under; once the
    // row after it has given the file its name back, it lies there.
    if (row + 1 < RowCount() && resultList->GetItemText(row + 1, 1) == kStatusNameRepaired) {
        const WText renamed = RepairedFilePath(wide);
        const WText exact = LongFilePath(wide);
        if (PathLeaf(renamed) == GetCellText(list, row + 1, 2)) {
            // Looked for where the scan found it.
            WholeDiskView wholeDisk;
            if (GetFileAttributesW((exact.empty() ? wide : exact).c_str()) ==
                INVALID_FILE_ATTRIBUTES)
                wide = renamed;
        }
    }
    // A folder's row ends in a backslash: select the folder itself.
    if (!PathDirectory(wide).empty() && PathLeaf(wide).empty() && wide.size() > 3) wide.pop_back();
    return wide;
}

void SetOpenFolderAction(std::function<void(const WText&)> action) {
    openFolderAction = std::move(action);
}

ScanSummary SummaryOfListedRows() {
    ScanSummary summary;
    const int count = RowCount();
    for (int row = 0; row < count; ++row) summary.Count(resultList->GetItemText(row, 1));
    return summary;
}

bool StartUndo(const WText& journal) {
    if (undoThread || journal.empty()) return false;
    HideSummaryBalloon();
    ++listEpoch;
    auto job = std::make_unique<UndoJob>(UndoJob{journal, listEpoch, {}});
    GetLocalTime(&job->started);
    undoThread = CreateThread(nullptr, 0, UndoThreadProc, job.get(), 0, nullptr);
    if (!undoThread) return false;
    (void)job.release();
    return true;
}

bool UndoRunning() {
    return undoThread != nullptr;
}

void WaitForUndo() {
    if (!undoThread) return;
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &undoThread, INFINITE, QS_SENDMESSAGE,
                                                         MWMO_INPUTAVAILABLE);
        if (result != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(undoThread);
    undoThread = nullptr;
}

}  // namespace fixer
