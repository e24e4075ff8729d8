// The application object: its one modal run, and F1's help command.

#include "wizard/wizard_app.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/framework/command_line.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

TEST(WizardApp, InitInstanceRunsTheWizardAsMainWindowAndReturnsFalse) {
  CWizardApp app;
  BOOL result = TRUE;
  DialogDriver::RunModal([&] { result = app.InitInstance(); },
                         [&app](DialogDriver& driver) {
                           HWND mainWindow = nullptr;
                           ASSERT_TRUE(driver.OnUiThread([&] {
                             if (app.m_pMainWnd != nullptr) mainWindow = app.m_pMainWnd->m_hWnd;
                           }));
                           EXPECT_EQ(mainWindow, driver.dialog());
                           driver.Click(IDC_EXIT);
                           const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
                           ASSERT_TRUE(box.has_value());
                           box->Press(IDYES);
                           EXPECT_TRUE(driver.WaitForEnd());
                         });
  EXPECT_EQ(result, FALSE);
  // The dialog it named is gone with the call.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// As Explorer's "Send To" and scripts pass paths: quoted where they hold blanks, a drive's root
// with its backslash before the quote.
TEST(WizardApp, CommandLineArgumentsArePathsAsTheShellPassesThem) {
  const std::pair<const wchar_t*, std::vector<std::wstring>> cases[] = {
      {L"Tarnmoss.exe", {}},
      {L"\"C:\\Program Files\\Tarnmoss.exe\"  ", {}},
      {L"Tarnmoss.exe C:\\work\\copy", {L"C:\\work\\copy"}},
      {L"\"C:\\Program Files\\Tarnmoss.exe\" \"C:\\My Work\\copy\" D:\\other",
       {L"C:\\My Work\\copy", L"D:\\other"}},
      {L"Tarnmoss.exe \"D:\\\" \"E:\\a b\\\"", {L"D:\\", L"E:\\a b\\"}},
      {L"Tarnmoss.exe\tC:\\a\t \tC:\\b", {L"C:\\a", L"C:\\b"}},
      {L"Tarnmoss.exe C:\\\"My Work\"\\copy", {L"C:\\My Work\\copy"}},
  };
  for (const auto& [commandLine, arguments] : cases)
    EXPECT_EQ(fw::CommandLineArguments(commandLine), arguments) << tarnmoss::wide::ToUtf8(commandLine);
}

TEST(WizardApp, HelpFileIsNamedLikeTheExecutable) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Programs\\Tarnmoss.exe", L"C:\\Programs\\Tarnmoss.HLP"},
      {L"C:\\Programs\\Tarnmoss", L"C:\\Programs\\Tarnmoss.HLP"},
      {L"C:\\my.tools\\Tarnmoss", L"C:\\my.tools\\Tarnmoss.HLP"},
      {L"C:\\tools\\wizard.tests.exe", L"C:\\tools\\wizard.tests.HLP"},
      {L"C:\\Программы\\Tarnmoss.exe", L"C:\\Программы\\Tarnmoss.HLP"},
  };
  for (const auto& [module, help] : cases)
    EXPECT_EQ(fw::HelpFilePath(module), help) << tarnmoss::wide::ToUtf8(module);
}

std::wstring OwnHelpFile() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return fw::HelpFilePath(std::wstring(module, length));
}

// What reached the help viewer. Wine's WinHelpA hands each request to the window of class
// MS_WINHELP as WM_COPYDATA with this header, the file name following it.
struct HelpRequest {
  int count = 0;
  WORD command = 0;
  LONG context = 0;
  std::string file;
};
#pragma pack(push, 1)
struct WineHelpHeader {
  WORD size;
  WORD command;
  LONG data;
  LONG reserved;
  WORD fileOffset;
  WORD dataOffset;
};
#pragma pack(pop)

HelpRequest helpRequest;

LRESULT CALLBACK HelpViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  const auto* header = static_cast<const WineHelpHeader*>(copy->lpData);
  ++helpRequest.count;
  helpRequest.command = header->command;
  helpRequest.context = header->data;
  if (header->fileOffset != 0) {
    helpRequest.file = static_cast<const char*>(copy->lpData) + header->fileOffset;
  }
  return TRUE;
}

// Stands in for the system's help viewer: a hidden window of the class WinHelp looks for.
class HelpViewerWindow {
 public:
  HelpViewerWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = HelpViewerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MS_WINHELP";
    RegisterClassA(&windowClass);
    window_ = CreateWindowA("MS_WINHELP", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  ~HelpViewerWindow() {
    DestroyWindow(window_);
    UnregisterClassA("MS_WINHELP", GetModuleHandleA(nullptr));
  }
  HWND window() const { return window_; }

 private:
  HWND window_;
};

// A help file next to the test executable for the life of the object.
class HelpFile {
 public:
  HelpFile() : path_(OwnHelpFile()) {
    CloseHandle(CreateFileW(SystemPath(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  ~HelpFile() { DeleteFileW(SystemPath(path_).c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// F1 alone sends the application's help command while the wizard runs.
void PressF1InTheWizard() {
  CWizardDlg wizard;
  fw::AfxGetApp()->m_pMainWnd = &wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    driver.PressKey(VK_F1);
    ASSERT_TRUE(driver.Sync());
    EXPECT_TRUE(driver.OtherVisibleWindows().empty());
    EXPECT_TRUE(driver.OpenMessageBoxes().empty());
    EXPECT_FALSE(driver.Ended());
  });
  fw::AfxGetApp()->m_pMainWnd = nullptr;
}

TEST(WizardHelp, F1AsksTheHelpViewerForTheDialogsContext) {
  CWizardApp app;
  HelpViewerWindow viewer;
  ASSERT_NE(viewer.window(), nullptr);
  HelpFile helpFile;
  helpRequest = HelpRequest{};
  PressF1InTheWizard();
  EXPECT_EQ(helpRequest.count, 1);
  EXPECT_EQ(helpRequest.command, HELP_CONTEXT);
  EXPECT_EQ(helpRequest.context, 0x20000 + IDD_WIZARD);
  // The viewer takes the file name in the ANSI code page.
  EXPECT_EQ(tarnmoss::wide::FromAnsi(helpRequest.file), helpFile.path());
}

TEST(WizardHelp, F1WithoutAHelpFileDoesNothing) {
  CWizardApp app;
  HelpViewerWindow viewer;
  ASSERT_EQ(GetFileAttributesW(SystemPath(OwnHelpFile()).c_str()), INVALID_FILE_ATTRIBUTES);
  helpRequest = HelpRequest{};
  PressF1InTheWizard();
  EXPECT_EQ(helpRequest.count, 0);
}

TEST(WizardHelp, OnlyTheHelpCommandIsMapped) {
  CWizardApp app;
  EXPECT_TRUE(app.OnCmdMsg(fw::ID_HELP));
  EXPECT_FALSE(app.OnCmdMsg(IDOK));
}

}  // namespace
}  // namespace wizard_test
