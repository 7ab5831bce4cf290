// The start folder of the real main window, given every way the window
// takes one (set, typed, pasted, dropped), named with characters the code
// page cannot hold: the scan repairs exactly that tree, and nothing of the
// folders a lossy conversion of the name would reach.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "results/result_list.h"
#include "scan/scan_host.h"
#include "tests/support/drop_files.h"
#include "tests/support/exact_names.h"
#include "tests/support/sample_files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/scan_window.h"
#include "ui/drive_watch.h"
#include "ui/result_menu.h"
#include "win/window_util.h"

namespace fixer::test {
namespace {

constexpr DWORD kDisguise = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
const char kRecycleIni[] = "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n";

// Where a best-fit or trimming conversion of "À " would land.
const wchar_t* const kLookAlikes[] = {L"A", L"A ", L"\u00C0"};

// A damaged file, and a disguised folder holding another, under root.
bool LayOutStartFolder(const std::wstring& root) {
    const std::wstring bin = root + L"\\bin";
    return MakeDir(root) && WriteFile(root + L"\\a.pdf", DamagedPdf()) && MakeDir(bin) &&
           WriteFile(bin + L"\\desktop.ini", kRecycleIni) &&
           WriteFile(bin + L"\\b.pdf", DamagedPdf(600)) &&
           SetFileAttributesW(bin.c_str(), kDisguise) != 0;
}

enum class Way { SetText, Typed, Pasted, Dropped };

struct Given {
    Way way;
    const char* what;
};
const Given kWays[] = {
    {Way::SetText, "set as the box's text"},
    {Way::Typed, "typed into the box"},
    {Way::Pasted, "pasted into the box"},
    {Way::Dropped, "dropped on the window"},
};

// Every name beyond the code page, and one GBK holds, which must come
// through byte for byte as before.
std::vector<ExactName> Names() {
    std::vector<ExactName> names(std::begin(kNamesBeyondTheCodePage),
                                 std::end(kNamesBeyondTheCodePage));
    names.push_back({L"\u6570\u636E", "GBK can hold it"});
    return names;
}

class StartFolderTest : public MainWindowTest {
  protected:
    static HWND DirectoryBox() { return Control(kDirectoryBox); }
    static HWND DirectoryEdit() {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        return GetComboBoxInfo(DirectoryBox(), &info) ? info.hwndItem : nullptr;
    }

    // Gives the folder to the window the one way, and pumps until it shows.
    static void Give(Way way, const std::wstring& folder) {
        switch (way) {
            case Way::SetText:
                SetWindowTextW(DirectoryBox(), folder.c_str());
                break;
            case Way::Typed:
                // Each UTF-16 unit as the keyboard brings it, a character
                // beyond the first plane as two, run through the program's
                // own message loop until the quit that follows them.
                SetWindowTextW(DirectoryBox(), L"");
                for (wchar_t unit : folder) PostMessageW(DirectoryEdit(), WM_CHAR, unit, 1);
                PostQuitMessage(0);
                RunMessageLoop();
                break;
            case Way::Pasted: {
                SetWindowTextW(DirectoryBox(), L"");
                HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (folder.size() + 1) * sizeof(wchar_t));
                ASSERT_NE(memory, nullptr);
                std::memcpy(GlobalLock(memory), folder.c_str(),
                            (folder.size() + 1) * sizeof(wchar_t));
                GlobalUnlock(memory);
                ASSERT_TRUE(OpenClipboard(MainWindowHandle()));
                EmptyClipboard();
                ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
                CloseClipboard();
                SendMessageW(DirectoryEdit(), WM_PASTE, 0, 0);
                break;
            }
            case Way::Dropped:
                PostMessageW(MainWindowHandle(), WM_DROPFILES,
                             reinterpret_cast<WPARAM>(MakeWideDrop({folder})), 0);
                break;
        }
        PumpFor(50);
    }
};

TEST_F(StartFolderTest, TheScanRepairsExactlyTheFolderGiven) {
    if (!Ticked(kRepairBox)) Click(kRepairBox);
    ASSERT_TRUE(Ticked(kRepairBox));
    for (const Given& given : kWays) {
        for (const ExactName& name : Names()) {
            SCOPED_TRACE(std::string(given.what) + ", " + name.what);
            TempDir dir;
            const std::wstring parent = W(dir.path());
            const std::wstring root = parent + L"\\" + name.leaf;
            ASSERT_TRUE(LayOutStartFolder(root));
            for (const wchar_t* lookAlike : kLookAlikes) {
                ASSERT_TRUE(MakeDir(parent + L"\\" + lookAlike));
                ASSERT_TRUE(WriteFile(parent + L"\\" + lookAlike + L"\\a.pdf", DamagedPdf()));
            }

            Give(given.way, root);
            // A dropped plain folder gets its backslash.
            const std::wstring shown = given.way == Way::Dropped ? root + L"\\" : root;
            ASSERT_EQ(WideWindowText(DirectoryBox()), shown);
            // A drive that comes or goes meanwhile leaves the folder as given.
            RefreshDriveList();
            ASSERT_EQ(WideWindowText(DirectoryBox()), shown);
            resultList->DeleteAllItems();
            Click(kScanBox);
            ASSERT_TRUE(StepUntil([] { return WorkersEnded() && Status() == kStatusScanDone; }));
            PumpOnce();

            EXPECT_EQ(ReadFile(root + L"\\a.pdf"), PdfContent());
            EXPECT_EQ(ReadFile(root + L"\\bin\\b.pdf"), PdfContent(600));
            const DWORD bin = GetFileAttributesW((root + L"\\bin").c_str());
            ASSERT_NE(bin, INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(bin & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
            if (!IsWine()) {  // Wine never shows read-only on a folder
                EXPECT_EQ(bin & FILE_ATTRIBUTE_READONLY, 0u);
            }
            EXPECT_EQ(GetFileAttributesW((root + L"\\bin\\desktop.ini").c_str()),
                      INVALID_FILE_ATTRIBUTES);
            for (const wchar_t* lookAlike : kLookAlikes) {
                EXPECT_EQ(ReadFile(parent + L"\\" + lookAlike + L"\\a.pdf"), DamagedPdf())
                    << Narrow(lookAlike) << " was scanned";
            }
            // Read in the code page, the rows of a GBK name are byte for
            // byte as before.
            const std::string rootShown = Narrow(root);
            const bool gbk = Widen(rootShown) == root;
            EXPECT_EQ(RowsWith(kStatusRepaired), 2);
            for (const auto& row : Rows()) {
                if (gbk && row.first == kStatusRepaired) {
                    EXPECT_TRUE(row.second == rootShown + "\\a.pdf" ||
                                row.second == rootShown + "\\bin\\b.pdf")
                        << row.second;
                }
            }
            // In UTF-16 the list holds each path exactly, and "open the
            // folder" selects that very file.
            const std::wstring repaired[] = {root + L"\\a.pdf", root + L"\\bin\\b.pdf"};
            int exact = 0;
            for (int row = 0; row < RowCount(); ++row) {
                const std::wstring cell = GetCellText(resultList->GetHandle(), row, 2);
                if (cell != repaired[0] && cell != repaired[1]) continue;
                ++exact;
                EXPECT_EQ(ResultRowTargetExact(row), cell);
            }
            EXPECT_EQ(exact, 2);
            // The export, in UTF-8, names the scanned folder and the files
            // exactly.
            const std::wstring exported = parent + L"\\export.txt";
            ASSERT_TRUE(ExportResults(exported));
            const std::string header = ToUtf8(L"\xFEFF" + Widen("扫描目录\t") + shown + L"\r\n");
            const std::string text = ReadFile(exported);
            EXPECT_EQ(text.substr(0, header.size()), header);
            for (const std::wstring& path : repaired)
                EXPECT_NE(text.find(ToUtf8(L"\t" + path + L"\r\n")), std::string::npos);
            if (name.leaf == L"\u6570\u636E") {
                EXPECT_EQ(rootShown, dir / "数据");
            }
        }
    }
}

}  // namespace
}  // namespace fixer::test
