// Folders dropped onto the window, in the memory layout the shell hands over with WM_DROPFILES:
// a DROPFILES header and the names after it, each ended, the list ended once more.

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/page_ids.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/framework/message_filter.h"
#include "wizard/resource_ids.h"
#include "wizard/taskbar_progress.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

// The receiver frees it (DragFinish).
HGLOBAL MakeDrop(const std::vector<std::string>& paths) {
  std::wstring names;
  for (const std::string& path : paths) names += tarnmoss::wide::FromUtf8(path) + L'\0';
  names += L'\0';
  const size_t bytes = names.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->pt = {100, 240};
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), bytes);
  GlobalUnlock(memory);
  return memory;
}

void Drop(DialogDriver& driver, const std::vector<std::string>& paths) {
  driver.Post(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)));
  ASSERT_TRUE(driver.Sync());
}

struct DropCase {
  const char* what;
  std::vector<const char*> dropped;  // relative to the tree
  const char* chosen;
};

const DropCase kDropCases[] = {
    {"a folder", {"one"}, "one"},
    {"a file: its folder", {"one/sub/file.txt"}, "one/sub"},
    {"several items: the first folder", {"one/sub/file.txt", "two", "one"}, "two"},
    {"files only: the first one's folder", {"two/b.txt", "one/sub/file.txt"}, "two"},
    {"a folder whose name has a dot", {"three.d"}, "three.d"},
    // Next then says that it does not exist, rather than take the folder it would be in.
    {"a name where nothing is: itself", {"one/missing"}, "one/missing"},
};

void MakeDropTree(const TempTree& tree) {
  tree.MakeFile("one/sub/file.txt", "text");
  tree.MakeFile("two/b.txt", "text");
  tree.MakeFolder("three.d");
}

TEST(FolderDrop, TheFolderOfWhatIsDroppedOnTheFirstStepGoesIntoTheFolderBox) {
  TempTree tree;
  MakeDropTree(tree);
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    // Explorer drops only on windows that take files.
    EXPECT_NE(GetWindowLongW(driver.dialog(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    for (const DropCase& drop : kDropCases) {
      SCOPED_TRACE(drop.what);
      SetText(driver.Control(kFolderBox), "C:\\before");
      std::vector<std::string> paths;
      for (const char* relative : drop.dropped) paths.push_back(tree.Path(relative));
      Drop(driver, paths);
      EXPECT_EQ(Text(driver.Control(kFolderBox)), tree.Path(drop.chosen));
    }
  });
}

// Opened on items ("Tarnmoss.exe FOLDER", as "Send To" and scripts start it), the wizard takes
// their folder as from a drop, and waits on the first step.
TEST(FolderDrop, TheWizardOpenedOnItemsStartsWithTheirFolderInTheFolderBox) {
  TempTree tree;
  MakeDropTree(tree);
  for (const DropCase& opened : kDropCases) {
    SCOPED_TRACE(opened.what);
    CWizardDlg dialog;
    for (const char* relative : opened.dropped)
      dialog.openedOn.push_back(tarnmoss::wide::FromUtf8(tree.Path(relative)));
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      EXPECT_EQ(Text(driver.Control(kFolderBox)), tree.Path(opened.chosen));
      EXPECT_FALSE(IsWindowEnabled(driver.Control(IDC_BACK)));
      EXPECT_EQ(driver.Control(kCleaningLogBox), nullptr);
    });
  }
}

// Run elevated, a window takes no message from a program of lower integrity, a normal
// Explorer's drop among them, unless it lets the message in. Wine has no integrity levels: the
// wizard is given a filter of the test's own that keeps what it is asked to let in.
TEST(FolderDrop, TheWindowLetsInADropFromANormalExplorerAndItsTaskbarsWord) {
  std::mutex mutex;
  std::vector<std::pair<HWND, UINT>> allowed;
  fw::SetMessageFilter([&](HWND window, UINT message) {
    const std::lock_guard<std::mutex> lock(mutex);
    allowed.emplace_back(window, message);
  });
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    constexpr UINT kCopyGlobalData = 0x0049;
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<HWND, UINT>> expected;
    for (UINT message :
         {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, kCopyGlobalData, TaskbarButtonCreatedMessage()})
      expected.emplace_back(driver.dialog(), message);
    std::sort(allowed.begin(), allowed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(allowed, expected);
  });
  fw::SetMessageFilter(nullptr);
}

TEST(FolderDrop, ADropOnAnotherStepChangesNothing) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  tree.MakeFolder("other");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), copy);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_NE(driver.Control(kNewBindingBox), nullptr);
    Drop(driver, {tree.Path("other")});
    EXPECT_EQ(Text(driver.Control(kCurrentBindingBox)), ":pserver:anna@old:/cvs");
    EXPECT_EQ(Text(driver.Control(kNewBindingBox)), ":pserver:anna@old:/cvs");
    // Back on the first step (its controls made anew, with new ids), the box holds the folder
    // chosen before.
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    std::vector<std::string> boxes;
    for (HWND control : PageControls(driver))
      if (WindowClass(control) == "Edit") boxes.push_back(Text(control));
    EXPECT_EQ(boxes, std::vector<std::string>{copy});
  });
}

}  // namespace
}  // namespace wizard_test
