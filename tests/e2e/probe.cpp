// probe.exe: reads and sets the controls of a running fixer.exe from outside,
// the way another program on the same desktop can, for the end-to-end scripts.
// It runs under the same Wine prefix and wineserver as the program it probes.
//
//   probe [--target TEXT] [--timeout MS] COMMAND [ARGS]
//
// The main window is the top-level window of class FixerMainWindow whose
// process image path contains TEXT (default "fixer.exe"; also taken from the
// environment variable FIXER_PROBE_TARGET), so test windows of other programs
// on the same wineserver are never mistaken for it.
//
// Commands (arguments and printed texts are UTF-8; controls are named by
// their layout names or by the short names below):
//   wait SECONDS       waits until the main window is visible
//   status             caption of the status label
//   text NAME          window text of a control
//   check NAME         1 ticked, 0 unticked
//   checks             NAME<TAB>state<TAB>caption for the scan, pause and repair boxes
//   rows               INDEX<TAB>STATUS<TAB>PATH for every row of the result list
//   count              number of rows of the result list
//   rect NAME          left top right bottom centre-x centre-y, screen pixels
//   set-dir TEXT       sets the text of the directory combo box, exactly
//                      (any name, in UTF-16)
//   windows            CLASS<TAB>visible<TAB>left top right bottom, one line per
//                      top-level window of the program
//   focus              CLASS of the active window and CLASS of the focus window
//                      of the program's UI thread
//   close              asks the main window to close (WM_CLOSE, posted)
//   clipboard          the Unicode text on the clipboard, line ends as they are
//   drives             the items of the directory box's list, one a line
//   device-change arrive|leave LETTER [FOLDER]
//                      sends the main window what the system sends when the
//                      volume of that drive letter comes or goes; with FOLDER
//                      the drive letter is first made or taken away
//                      (DefineDosDevice)
//
// Every message to the program waits at most --timeout milliseconds (default
// 5000). Exit codes: 0 done, 1 bad usage or unknown control, 2 no main
// window, 3 the program did not answer in time, 4 reading its memory failed.
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/layout.h"
#include "ui/main_window.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitNoWindow = 2;
constexpr int kExitTimeout = 3;
constexpr int kExitMemory = 4;

UINT timeoutMs = 5000;
std::string target = "fixer.exe";

struct ProbeError {
    int code;
    std::string what;
};

[[noreturn]] void Fail(int code, const std::string& what) {
    throw ProbeError{code, what};
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

// The program's texts are in the ANSI code page; the scripts read UTF-8.
std::string AnsiToUtf8(const std::string& ansi) {
    return Narrow(Widen(ansi, CP_ACP), CP_UTF8);
}

void Print(const std::string& ansiLine) {
    std::string line = AnsiToUtf8(ansiLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// Sends a message and fails with kExitTimeout when the program does not
// answer in time: a hung UI thread shows up here, not as a hung script.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide = false) {
    DWORD_PTR result = 0;
    const BOOL answered =
        wide ? SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result)
             : SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result);
    if (!answered) {
        DWORD error = GetLastError();
        if (!IsWindow(hwnd)) Fail(kExitNoWindow, "the window is gone");
        Fail(kExitTimeout, "no answer within " + std::to_string(timeoutMs) + " ms (error " +
                               std::to_string(error) + ")");
    }
    return static_cast<LRESULT>(result);
}

// The same with a text in UTF-16.
LRESULT SendW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Send(hwnd, message, wParam, lParam, true);
}

std::string ImagePathOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    char path[MAX_PATH * 2] = {};
    DWORD size = sizeof path;
    std::string result;
    if (QueryFullProcessImageNameA(process, 0, path, &size)) result.assign(path, size);
    CloseHandle(process);
    return result;
}

bool IsTargetProcess(DWORD pid) {
    std::string image = Lower(ImagePathOf(pid));
    for (char& c : image) {
        if (c == '\\') c = '/';
    }
    std::string wanted = Lower(target);
    for (char& c : wanted) {
        if (c == '\\') c = '/';
    }
    return !image.empty() && image.find(wanted) != std::string::npos;
}

struct WindowSearch {
    const char* className;  // null: any class
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    if (search->className) {
        char name[64] = {};
        if (!GetClassNameA(hwnd, name, sizeof name) || std::strcmp(name, search->className) != 0) {
            return TRUE;
        }
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (IsTargetProcess(pid)) search->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> TopWindows(const char* className) {
    WindowSearch search{className, {}};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindMainWindow() {
    for (HWND hwnd : TopWindows(fixer::kMainWindowClass)) {
        if (IsWindowVisible(hwnd)) return hwnd;
    }
    return nullptr;
}

HWND MainWindowOrFail() {
    HWND main = FindMainWindow();
    if (!main)
        Fail(kExitNoWindow, "no visible main window of a process matching \"" + target + "\"");
    return main;
}

// Short names for the controls the scripts use most.
std::string LayoutName(const std::string& name) {
    static const struct {
        const char* alias;
        const char* layoutName;
    } aliases[] = {
        {"status", "标签_状态"},       {"scan", "选择框_扫描"},
        {"pause", "选择框_暂停"},      {"stop", "按钮_结束"},
        {"repair", "选择框_修复文件"}, {"filter", "选择框_指定要修复的扩展名"},
        {"mask", "组合框1"},           {"dir", "组合框2"},
        {"tabs", "选择夹1"},           {"results", "外形框B"},
        {"hidden", "编辑框A"},
    };
    for (const auto& a : aliases) {
        if (name == a.alias) return a.layoutName;
    }
    return name;
}

struct ChildSearch {
    int id;
    const char* className;
    HWND found;
};

BOOL CALLBACK FindChild(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    if (search->className) {
        char name[64] = {};
        if (GetClassNameA(hwnd, name, sizeof name) && lstrcmpiA(name, search->className) == 0) {
            search->found = hwnd;
            return FALSE;
        }
    } else if (GetDlgCtrlID(hwnd) == search->id) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A control of the main window by its layout name: the window whose control
// id the layout table gives it, wherever it sits among the descendants.
HWND ControlOrFail(HWND main, const std::string& name) {
    const std::string layoutName = LayoutName(name);
    const int index = fixer::LayoutIndex(layoutName.c_str());
    if (index < 0) Fail(kExitUsage, "no control named " + layoutName);
    ChildSearch search{fixer::LayoutControlId(index), nullptr, nullptr};
    EnumChildWindows(main, FindChild, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Fail(kExitNoWindow, "control " + layoutName + " not found");
    return search.found;
}

HWND ResultListOrFail(HWND main) {
    ChildSearch search{0, WC_LISTVIEWA, nullptr};
    EnumChildWindows(main, FindChild, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Fail(kExitNoWindow, "no result list");
    return search.found;
}

std::wstring WideTextOf(HWND hwnd) {
    const LRESULT length = SendW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    const LRESULT got =
        SendW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return std::wstring(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

std::string TextOf(HWND hwnd) {
    return Narrow(WideTextOf(hwnd), CP_ACP);
}

// Memory inside the program's process, for list-view messages whose
// arguments are pointers: those are not carried across processes.
class RemoteBuffer {
  public:
    RemoteBuffer(HWND owner, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (!process_) Fail(kExitMemory, "cannot open the program's process");
        memory_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!memory_) {
            CloseHandle(process_);
            Fail(kExitMemory, "cannot allocate in the program's process");
        }
    }
    ~RemoteBuffer() {
        VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    char* Address(size_t offset = 0) const { return static_cast<char*>(memory_) + offset; }
    void Write(size_t offset, const void* data, size_t size) const {
        SIZE_T done = 0;
        if (offset + size > size_ ||
            !WriteProcessMemory(process_, Address(offset), data, size, &done) || done != size) {
            Fail(kExitMemory, "cannot write the program's memory");
        }
    }
    void Read(size_t offset, void* data, size_t size) const {
        SIZE_T done = 0;
        if (offset + size > size_ ||
            !ReadProcessMemory(process_, Address(offset), data, size, &done) || done != size) {
            Fail(kExitMemory, "cannot read the program's memory");
        }
    }

  private:
    HANDLE process_ = nullptr;
    void* memory_ = nullptr;
    size_t size_;
};

// Paths of a scan can be long; the row texts are cut at this many bytes.
constexpr size_t kItemTextBytes = 4096;

std::string ItemText(HWND list, const RemoteBuffer& remote, int item, int column) {
    LVITEMA record = {};
    record.iSubItem = column;
    record.pszText = remote.Address(sizeof record);
    record.cchTextMax = static_cast<int>(kItemTextBytes);
    remote.Write(0, &record, sizeof record);
    const char zero = 0;
    remote.Write(sizeof record, &zero, 1);
    const LRESULT got = Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item),
                             reinterpret_cast<LPARAM>(remote.Address()));
    std::vector<char> text(kItemTextBytes + 1, '\0');
    remote.Read(sizeof record, text.data(), kItemTextBytes);
    return std::string(text.data(), static_cast<size_t>(got > 0 ? got : 0));
}

bool Ticked(HWND box) {
    return Send(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string RectLine(HWND hwnd) {
    RECT r = {};
    GetWindowRect(hwnd, &r);
    char line[128];
    std::snprintf(line, sizeof line, "%ld %ld %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom,
                  (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return line;
}

int Usage() {
    std::fputs(
        "usage: probe [--target TEXT] [--timeout MS] COMMAND [ARGS]\n"
        "commands: wait SECONDS | status | text NAME | check NAME | checks | rows | count |\n"
        "          rect NAME | set-dir TEXT | windows | focus | close | clipboard | drives |\n"
        "          device-change arrive|leave LETTER [FOLDER]\n",
        stderr);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args, const std::vector<std::wstring>& exactArgs) {
    size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
        if (args[i] == "--target" && i + 1 < args.size()) {
            target = args[i + 1];
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            timeoutMs = static_cast<UINT>(std::strtoul(args[i + 1].c_str(), nullptr, 10));
        } else {
            return Usage();
        }
        i += 2;
    }
    if (i >= args.size()) return Usage();
    const std::string command = args[i];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                        args.end());
    auto needs = [&](size_t count) {
        if (rest.size() != count) Fail(kExitUsage, command + ": wrong number of arguments");
    };

    if (command == "wait") {
        needs(1);
        const DWORD limit = static_cast<DWORD>(std::strtod(rest[0].c_str(), nullptr) * 1000);
        const DWORD start = GetTickCount();
        for (;;) {
            if (HWND main = FindMainWindow()) {
                // Answering a message means the window is made and the loop runs.
                Send(main, WM_NULL, 0, 0);
                return 0;
            }
            if (GetTickCount() - start >= limit) Fail(kExitNoWindow, "no main window in time");
            Sleep(100);
        }
    }
    if (command == "windows") {
        needs(0);
        for (HWND hwnd : TopWindows(nullptr)) {
            char name[64] = {};
            GetClassNameA(hwnd, name, sizeof name);
            Print(std::string(name) + "\t" + (IsWindowVisible(hwnd) ? "1" : "0") + "\t" +
                  RectLine(hwnd));
        }
        return 0;
    }

    HWND main = MainWindowOrFail();
    if (command == "status") {
        needs(0);
        Print(TextOf(ControlOrFail(main, "status")));
    } else if (command == "text") {
        needs(1);
        Print(TextOf(ControlOrFail(main, rest[0])));
    } else if (command == "check") {
        needs(1);
        Print(Ticked(ControlOrFail(main, rest[0])) ? "1" : "0");
    } else if (command == "checks") {
        needs(0);
        for (const char* name : {"选择框_扫描", "选择框_暂停", "选择框_修复文件"}) {
            HWND box = ControlOrFail(main, name);
            Print(std::string(name) + "\t" + (Ticked(box) ? "1" : "0") + "\t" + TextOf(box));
        }
    } else if (command == "count") {
        needs(0);
        Print(std::to_string(Send(ResultListOrFail(main), LVM_GETITEMCOUNT, 0, 0)));
    } else if (command == "rows") {
        needs(0);
        HWND list = ResultListOrFail(main);
        RemoteBuffer remote(list, sizeof(LVITEMA) + kItemTextBytes + 1);
        const LRESULT count = Send(list, LVM_GETITEMCOUNT, 0, 0);
        for (int item = 0; item < count; ++item) {
            Print(ItemText(list, remote, item, 0) + "\t" + ItemText(list, remote, item, 1) + "\t" +
                  ItemText(list, remote, item, 2));
        }
    } else if (command == "rect") {
        needs(1);
        Print(RectLine(ControlOrFail(main, rest[0])));
    } else if (command == "set-dir") {
        needs(1);
        // The box holds UTF-16: the folder goes in exactly as given, whatever
        // the code page can hold of it.
        const std::wstring& text = exactArgs[i + 1];
        HWND combo = ControlOrFail(main, "dir");
        if (!SendW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) {
            Fail(kExitUsage, "the directory box refused the text");
        }
        if (WideTextOf(combo) != text) Fail(kExitUsage, "the directory box shows another text");
    } else if (command == "focus") {
        needs(0);
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) {
            Fail(kExitNoWindow, "no thread information");
        }
        auto classOf = [](HWND hwnd) {
            char name[64] = "-";
            if (hwnd) GetClassNameA(hwnd, name, sizeof name);
            return std::string(name);
        };
        Print(classOf(info.hwndActive) + "\t" + classOf(info.hwndFocus));
    } else if (command == "clipboard") {
        // The Unicode text on the clipboard, as UTF-8, line ends as they are.
        needs(0);
        if (!OpenClipboard(nullptr)) Fail(kExitNoWindow, "cannot open the clipboard");
        std::wstring text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        const std::string utf8 = Narrow(text, CP_UTF8);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    } else if (command == "drives") {
        // The items of the directory box's list.
        needs(0);
        HWND combo = ControlOrFail(main, "dir");
        const LRESULT count = Send(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t item[MAX_PATH] = {};
            // Sent across processes, the text comes back by the system's own
            // marshalling of CB_GETLBTEXT (Wine's hands back the Unicode form
            // whichever form was asked for: ask for that one).
            if (Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < MAX_PATH)
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(item));
            Print(Narrow(item, CP_ACP));
        }
    } else if (command == "device-change") {
        // device-change arrive|leave LETTER [FOLDER]: what the system sends
        // when a volume comes or goes; with FOLDER the drive letter is made
        // first (arrive) or taken away (leave) with DefineDosDevice.
        if (rest.size() != 2 && rest.size() != 3) needs(2);
        const std::string drive = std::string(1, rest[1][0]) + ":";
        if (rest.size() == 3) {
            const DWORD flags =
                rest[0] == "arrive" ? 0 : DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE;
            if (!DefineDosDeviceA(flags, drive.c_str(), rest[2].c_str()))
                Fail(kExitUsage, "DefineDosDevice failed, error " + std::to_string(GetLastError()));
        }
        DEV_BROADCAST_VOLUME volume = {};
        volume.dbcv_size = sizeof volume;
        volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        volume.dbcv_unitmask = 1u << (std::toupper(static_cast<unsigned char>(rest[1][0])) - 'A');
        const WPARAM event = rest[0] == "arrive" ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(main, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume),
                                 SMTO_ABORTIFHUNG, timeoutMs, &result))
            Fail(kExitTimeout,
                 "WM_DEVICECHANGE not delivered, error " + std::to_string(GetLastError()));
    } else if (command == "close") {
        needs(0);
        if (!PostMessageA(main, WM_CLOSE, 0, 0))
            Fail(kExitNoWindow, "cannot post to the main window");
    } else {
        return Usage();
    }
    return 0;
}

}  // namespace

int main() {
    // Lines end in LF alone, as the scripts on the Linux side expect.
    _setmode(_fileno(stdout), _O_BINARY);
    // Arguments in the ANSI code page, like every text of the program; the
    // names of the layout table compare byte for byte.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    std::vector<std::wstring> exactArgs;
    for (int i = 1; argv && i < argc; ++i) {
        args.push_back(Narrow(argv[i], CP_ACP));
        exactArgs.emplace_back(argv[i]);
    }
    if (argv) LocalFree(argv);
    if (const char* fromEnvironment = std::getenv("FIXER_PROBE_TARGET")) {
        if (*fromEnvironment) target = fromEnvironment;
    }
    try {
        const int code = Run(args, exactArgs);
        std::fflush(stdout);
        return code;
    } catch (const ProbeError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "probe: %s\n", AnsiToUtf8(e.what).c_str());
        return e.code;
    }
}
