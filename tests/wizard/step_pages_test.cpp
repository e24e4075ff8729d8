// The pages of every step: controls, ids, styles, places, texts, titles and button states.

#include <gtest/gtest.h>

#include <mutex>

#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

// Drives the real wizard dialog through its steps and compares every page with a hand-written
// table of controls. The page functions build those tables from the first id a page should get,
// because each newly built page takes ids that go on from the last one used. The tests therefore
// depend on the exact path walked: one more page on the way shifts every later id. A message hook
// in the last test also checks the order in which a page's controls are destroyed.
const char* const kRebindName = "Change CVSROOT (server binding)";
const char* const kCleanName = "Clean unnecessary temporary files";
// Compared with the dialog's text to the character, so the leading spaces, the space before the
// line break and the wording all count.
const char* const kRebindDescription =
    "    This operation allows to change server bindings of working copy of files. The program "
    "will recursively scan and replace content of /cvs/root files containing CVSROOT. \n"
    "    Changing some parts of CVSROOT you can change username, protocol, server address and "
    "path.";
const char* const kCleanDescription =
    "    Deleting some unnecessary temporary files you can gain some space on you local file "
    "system. Such temporary files can appears during certain CVS operations like merge or "
    "updating.\n";

// Uses up three running ids, firstId to firstId + 2; the operation box and the Browse button keep
// fixed ids. The box has no text to compare here, since ExpectOperationBox checks its items.
std::vector<PageControl> ChoosePage(int firstId, const std::string& folder,
                                    const char* description) {
  return {
      {IDC_OPERATION, "ComboBox", 0x54210043, 10, 100, 200, 50, std::nullopt},
      {firstId, "Static", 0x50000000, 10, 130, 400, 70, description},
      {firstId + 1, "Static", 0x50000000, 10, 220, 400, 20,
       "Choose root folder managed by CVS for processing."},
      // The boxes the user types into are tab stops.
      {firstId + 2, "Edit", 0x508100C0, 10, 235, 400, 20, folder},
      {IDC_BROWSE, "Button", 0x50010000, 415, 235, 60, 20, "Browse"},
  };
}

// Uses up four running ids. Both boxes start with the same binding: the new one is offered as a
// copy of the current one for the user to edit.
std::vector<PageControl> PreparePage(int firstId, const std::string& binding) {
  return {
      {firstId, "Static", 0x50000000, 10, 105, 180, 20, "Current CVSROOT: "},
      {firstId + 1, "Edit", 0x508008C0, 105, 100, 360, 20, binding},
      {firstId + 2, "Static", 0x50000000, 10, 135, 180, 20, "New CVSROOT: "},
      {firstId + 3, "Edit", 0x508100C0, 105, 130, 360, 20, binding},
  };
}

std::vector<PageControl> FinalPage(int logId) {
  return {{logId, "Edit", 0x50B108C4, 0, 79, 480, 200, std::nullopt}};
}

// Filled by position, so {false, true, true} means Back disabled, Next and Exit enabled.
struct ButtonStates {
  bool back, next, exit;
};

void ExpectButtons(const DialogDriver& driver, ButtonStates expected) {
  EXPECT_EQ(IsWindowEnabled(driver.Control(IDC_BACK)) != FALSE, expected.back);
  EXPECT_EQ(IsWindowEnabled(driver.Control(IDC_NEXT)) != FALSE, expected.next);
  EXPECT_EQ(IsWindowEnabled(driver.Control(IDC_EXIT)) != FALSE, expected.exit);
}

void ExpectOperationBox(const DialogDriver& driver, int selected) {
  HWND box = driver.Control(IDC_OPERATION);
  // A failed count leaves only this helper, before items 0 and 1 are asked for; the calling test
  // goes on.
  ASSERT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 2);
  // CB_GETLBTEXT is given no buffer size, so this must hold the longest item and its terminator:
  // the cleaning name needs 34 of the 64.
  char item[64];
  SendMessageA(box, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, kRebindName);
  SendMessageA(box, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, kCleanName);
  EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), selected);
}

TEST(StepPagesTest, RebindingForwardAndBackRebuildsEveryPageWithNewIds) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  // The two files name the same binding but end in CRLF and LF; the page has to show it without
  // either line ending.
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\r\n");
  tree.MakeCvsFolder("copy/sub", ":pserver:anna@old:/cvs\n");
  ControlRecorder recorder;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ExpectPage(driver, recorder, ChoosePage(3000, "", kRebindDescription));
    ExpectOperationBox(driver, 0);
    ExpectTitle(driver, "Choose operation");
    ExpectButtons(driver, {false, true, true});

    // Trailing separators are dropped from the stored folder.
    SetText(driver.Control(3002), copy + "\\\\");
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ExpectPage(driver, recorder, PreparePage(3003, ":pserver:anna@old:/cvs"));
    ExpectTitle(driver, std::string(kRebindName) + " (prepare)");
    ExpectButtons(driver, {true, true, true});

    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    // The folder comes back without the two backslashes typed after it. The ids go on from the
    // prepare page, which took 3003 to 3006.
    ExpectPage(driver, recorder, ChoosePage(3007, copy, kRebindDescription));
    ExpectOperationBox(driver, 0);
    ExpectTitle(driver, "Choose operation");
    ExpectButtons(driver, {false, true, true});

    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ExpectPage(driver, recorder, PreparePage(3010, ":pserver:anna@old:/cvs"));
    // The box for the new binding is the fourth control of the page: 3010 + 3.
    SetText(driver.Control(3013), ":ext:anna@new:/cvs");
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    ExpectPage(driver, recorder, FinalPage(3014));
    EXPECT_EQ(SendMessageA(driver.Control(3014), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFF);
    // The two operations' final titles differ in the capital F, and both end in a space.
    ExpectTitle(driver, std::string(kRebindName) + " (Final operation) ");
    ExpectButtons(driver, {true, false, true});

    // The prepare step reads the rewritten binding again.
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    ExpectPage(driver, recorder, PreparePage(3015, ":ext:anna@new:/cvs"));
    ExpectButtons(driver, {true, true, true});
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    ExpectPage(driver, recorder, ChoosePage(3019, copy, kRebindDescription));
  });
}

TEST(StepPagesTest, CleaningGoesFromTheFirstStepStraightToItsRun) {
  TempTree tree;
  // There is no CVS folder in it, and the cleaning still runs to its end.
  const std::string folder = tree.MakeFolder("plain");
  ControlRecorder recorder;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ChooseOperation(driver, 1);
    ASSERT_TRUE(driver.Sync());
    EXPECT_EQ(Text(driver.Control(3000)), kCleanDescription);
    // Switching there and back rewrites the text of control 3000 in place and uses up no ids, so
    // the next page still starts at 3003.
    ChooseOperation(driver, 0);
    ASSERT_TRUE(driver.Sync());
    EXPECT_EQ(Text(driver.Control(3000)), kRebindDescription);
    ChooseOperation(driver, 1);
    SetText(driver.Control(3002), folder);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    // 3003 follows the first page's 3002 directly, which shows that no prepare page was built in
    // between.
    ExpectPage(driver, recorder, FinalPage(3003));
    ExpectTitle(driver, std::string(kCleanName) + " (final operation) ");
    ExpectButtons(driver, {true, false, true});

    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    ExpectPage(driver, recorder, ChoosePage(3004, folder, kCleanDescription));
    ExpectOperationBox(driver, 1);
    ExpectButtons(driver, {false, true, true});
  });
}

TEST(StepPagesTest, SelectingWithoutClosingTheListChangesNoDescription) {
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    // CB_SETCURSEL moves the selection without notifying the parent window, so the description
    // stays that of operation 0.
    SendMessageA(driver.Control(IDC_OPERATION), CB_SETCURSEL, 1, 0);
    ASSERT_TRUE(driver.Sync());
    EXPECT_EQ(Text(driver.Control(3000)), kRebindDescription);
  });
}

// Leaving a page destroys its controls in the order of the page list.
class DestroyRecorder {
 public:
  explicit DestroyRecorder(DWORD thread) {
    // Set before the hook goes in and cleared after it comes out, so that Record finds its
    // recorder while it can be called. Only one recorder may exist at a time.
    active_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Record, nullptr, thread);
  }
  ~DestroyRecorder() {
    UnhookWindowsHookEx(hook_);
    active_ = nullptr;
  }
  // Empties the list as well, so each check sees only what was destroyed since the one before.
  std::vector<int> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(ids_, {});
  }

 private:
  // The hook runs before the window handles WM_DESTROY, while its id and parent can still be asked
  // for. "#32770" is the class of dialogs: the test keeps their direct children and passes over
  // windows nested inside a control. A message box has that class too, so closing one while
  // recording would add its buttons.
  static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_DESTROY && active_ != nullptr &&
        WindowClass(GetAncestor(message->hwnd, GA_PARENT)) == "#32770") {
      std::lock_guard<std::mutex> lock(active_->mutex_);
      active_->ids_.push_back(GetDlgCtrlID(message->hwnd));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  // A hook procedure gets no pointer of the caller's, so Record reaches the recorder through this.
  static DestroyRecorder* active_;
  HHOOK hook_;
  // Record adds ids on the hooked thread, while Take may be called from another.
  std::mutex mutex_;
  std::vector<int> ids_;
};
DestroyRecorder* DestroyRecorder::active_ = nullptr;

TEST(StepPagesTest, PageControlsGoInTheOrderOfThePageList) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  CWizardDlg dialog;
  // Taken outside the callback, because the hook must watch the thread that destroys the controls,
  // here the one that calls Run.
  const DWORD uiThread = GetCurrentThreadId();
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    DestroyRecorder recorder(uiThread);
    SetText(driver.Control(3002), copy);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    EXPECT_EQ(recorder.Take(), (std::vector<int>{IDC_OPERATION, 3000, 3001, 3002, IDC_BROWSE}));
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    // The Stop button goes only when the run ends, so without this wait its id could be missing
    // from the list.
    ASSERT_TRUE(WaitForRunEnd(driver));
    // The new box comes before its label; the Stop button went at the end of the scan.
    EXPECT_EQ(recorder.Take(), (std::vector<int>{3003, 3004, 3006, 3005, IDC_STOP}));
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    EXPECT_EQ(recorder.Take(), (std::vector<int>{3007}));
  });
}

}  // namespace
}  // namespace wizard_test
