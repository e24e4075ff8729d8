// Next's checks with their messages, and Browse with the shell's folder browser.

#include <gtest/gtest.h>
#include <shlobj.h>

#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

constexpr int kFolderBox = 3002;

struct RefusedFolder {
  const char* name;
  int operation;
  std::string typed;
  std::string text;
  const char* caption;
};

// A file whose path is as long as the platform allows, and a text that only begins with it.
std::string LongestFilePath(const TempTree& tree) {
  const std::string folder = tree.MakeFolder("long");
  const std::string path = folder + "\\" + std::string(MAX_PATH - 1 - folder.size() - 1, 'f');
  return tree.MakeFile("long/" + path.substr(folder.size() + 1), "x");
}

TEST(NavigationTest, RefusedFoldersShowTheirMessageAndKeepTheStep) {
  TempTree tree;
  const std::string plain = tree.MakeFolder("plain");
  const std::string longest = LongestFilePath(tree);
  ASSERT_EQ(longest.size(), MAX_PATH - 1u);
  const std::string missing = tree.Path("missing");
  tree.MakeFolder("unreadable/CVS/Root");
  const std::string unreadable = tree.Path("unreadable");
  tree.MakeFile("too-long/CVS/Root", std::string(70000, 'x') + "\n");
  const std::string tooLong = tree.Path("too-long");
  const std::vector<RefusedFolder> cases = {
      {"empty", 0, "", "You must define folder for processing", "Error"},
      {"only separators", 1, "\\\\\\", "You specifiy not existing folder, please change it:\n",
       "Error"},
      {"missing", 1, missing + "\\",
       "You specifiy not existing folder, please change it:\n" + missing, "Error"},
      {"not managed", 0, plain, "You specify folder not managed by CVS:\n" + plain + "\\cvs\\root",
       "error"},
      // A binding that cannot be read is refused, never taken for the empty one.
      {"unreadable binding", 0, unreadable,
       "The CVSROOT of this folder cannot be read:\n" + unreadable + "\\cvs\\root", "Error"},
      {"binding too long", 0, tooLong,
       "The CVSROOT of this folder is longer than 65536 bytes:\n" + tooLong + "\\cvs\\root",
       "Error"},
      // Cut to the platform's limit, this text would name the existing file.
      {"too long", 1, longest + "ghi",
       "You specifiy not existing folder, please change it:\n" + longest + "ghi", "Error"},
  };
  for (const RefusedFolder& refused : cases) {
    SCOPED_TRACE(refused.name);
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      ChooseOperation(driver, refused.operation);
      SetText(driver.Control(kFolderBox), refused.typed);
      driver.Click(IDC_NEXT);
      const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->text, refused.text);
      EXPECT_EQ(box->caption, refused.caption);
      EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_HAND));
      EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
      EXPECT_EQ(GetWindow(box->window, GW_OWNER), driver.dialog());
      box->Press(IDOK);
      ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
      ASSERT_TRUE(driver.Sync());
      // Still the first step, with the text as typed.
      EXPECT_EQ(Text(driver.Control(kFolderBox)), refused.typed);
      EXPECT_EQ(driver.Control(3003), nullptr);
    });
  }
}

TEST(NavigationTest, AFolderWithoutCvsIsGoodForCleaning) {
  TempTree tree;
  const std::string plain = tree.MakeFolder("plain");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ChooseOperation(driver, 1);
    SetText(driver.Control(kFolderBox), plain);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    EXPECT_TRUE(driver.OpenMessageBoxes().empty());
    EXPECT_NE(LogBox(driver), nullptr);
  });
}

// The shell's folder browser of the dialog, once it shows.
HWND WaitForFolderBrowser(const DialogDriver& driver) {
  HWND browser = nullptr;
  WaitUntil([&] {
    for (HWND window : driver.OtherVisibleWindows())
      if (WindowClass(window) == "#32770") browser = window;
    return browser != nullptr;
  });
  return browser;
}

bool ShowsText(HWND window, const std::string& text) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (WindowText(child) == text) return true;
  return false;
}

enum class BrowseChoice { kFolder, kVirtualFolder, kCancel };

struct BrowseCase {
  const char* name;
  BrowseChoice choice;
};

// A folder on the desktop, where the browser starts: it shows it without searching.
class DesktopFolder {
 public:
  DesktopFolder() {
    char desktop[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, desktop);
    path_ = std::string(desktop) + "\\tarnmoss chosen " + std::to_string(GetCurrentProcessId());
    EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_;
  }
  ~DesktopFolder() { RemoveDirectoryA(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(NavigationTest, BrowsePutsTheChosenFolderIntoTheFolderBox) {
  const DesktopFolder folder;
  const std::string& chosen = folder.path();
  const BrowseCase cases[] = {
      {"folder", BrowseChoice::kFolder},
      {"virtual folder", BrowseChoice::kVirtualFolder},
      {"cancel", BrowseChoice::kCancel},
  };
  for (const BrowseCase& browse : cases) {
    SCOPED_TRACE(browse.name);
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      SetText(driver.Control(kFolderBox), "typed before");
      driver.Click(IDC_BROWSE);
      HWND browser = WaitForFolderBrowser(driver);
      ASSERT_NE(browser, nullptr);
      EXPECT_EQ(GetWindow(browser, GW_OWNER), driver.dialog());
      EXPECT_TRUE(ShowsText(browser, "Select directory"));
      if (browse.choice == BrowseChoice::kFolder) {
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chosen.c_str()));
      } else if (browse.choice == BrowseChoice::kVirtualFolder) {
        PIDLIST_ABSOLUTE computer = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
        SendMessageA(browser, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer));
        CoTaskMemFree(computer);
      }
      PostMessageA(GetDlgItem(browser, browse.choice == BrowseChoice::kCancel ? IDCANCEL : IDOK),
                   BM_CLICK, 0, 0);
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(browser); }));
      ASSERT_TRUE(driver.Sync());
      const std::string expected = browse.choice == BrowseChoice::kFolder ? chosen : "typed before";
      EXPECT_EQ(_stricmp(Text(driver.Control(kFolderBox)).c_str(), expected.c_str()), 0)
          << Text(driver.Control(kFolderBox));
    });
  }
}

}  // namespace
}  // namespace wizard_test
