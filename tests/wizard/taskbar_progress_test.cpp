// The run's look on the taskbar button. Wine's taskbar takes the calls and shows nothing, so
// the wizard is given a taskbar of the test's own that keeps every call made to it.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/page_ids.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/taskbar_progress.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

// Keeps the progress states set, with the window each was set for; every other call succeeds
// and does nothing.
class RecordingTaskbar final : public ITaskbarList3 {
 public:
  struct State {
    HWND window;
    TBPFLAG flags;
  };

  // Picks out one window's states in the order they were set. The result is a copy made under the
  // lock, so a test can compare it while the wizard goes on adding to the record.
  std::vector<TBPFLAG> States(HWND window) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TBPFLAG> states;
    for (const State& state : states_)
      if (state.window == window) states.push_back(state.flags);
    return states;
  }
  // A window with no state set yet reads as TBPF_NOPROGRESS, the same as one whose progress was
  // cleared. A test that must tell the two apart compares States() instead. The lock is left to
  // States(), since the mutex cannot be taken twice by one thread.
  TBPFLAG Last(HWND window) const {
    const std::vector<TBPFLAG> states = States(window);
    return states.empty() ? TBPF_NOPROGRESS : states.back();
  }
  bool Initialised() const { return initialised_; }
  ULONG References() const { return references_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    // The four interfaces form one line of inheritance, so the same pointer serves for each of
    // them.
    if (id == IID_IUnknown || id == IID_ITaskbarList || id == IID_ITaskbarList2 ||
        id == IID_ITaskbarList3) {
      *object = this;
      // By COM's rule a pointer handed out carries a reference, which the receiver gives back
      // through Release().
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Nothing is deleted at zero: the object is a member of the fixture, and the count only shows
  // whether each reference came back.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE HrInit() override {
    initialised_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flags) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Repeats are kept too, so a state set twice in a row shows as an additional entry and fails a
    // comparison with the exact list.
    states_.push_back({window, flags});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

 private:
  // Mutable so that the const readers can lock it. It guards states_ alone; the two atomics below
  // are read without it.
  mutable std::mutex mutex_;
  std::vector<State> states_;
  std::atomic<bool> initialised_{false};
  // Starts at zero, not at one as a COM object made on the heap would, because the fixture's own
  // hold on it is not counted.
  std::atomic<ULONG> references_{0};
};

// The wizards made meanwhile get the recording taskbar in place of the system's.
class TaskbarProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTaskbarListSource([this] {
      ++taken_;
      taskbar_.AddRef();
      return OwnedTaskbarList(&taskbar_);
    });
  }
  void TearDown() override {
    SetTaskbarListSource(nullptr);
    // Every wizard let its taskbar go.
    EXPECT_EQ(taskbar_.References(), 0u);
  }

  RecordingTaskbar taskbar_;
  // How often a wizard took the taskbar's interface.
  std::atomic<int> taken_{0};
};

// Follows one run through its whole life. The look is checked at each stage, and the full list at
// the end shows that no other state came in between.
TEST_F(TaskbarProgressTest, BusyDuringTheRunPausedWhileTheStopQuestionIsUpPlainAfter) {
  TempTree tree;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    HWND window = driver.dialog();
    EXPECT_TRUE(taskbar_.Initialised());
    // Opening the wizard sets up the taskbar but leaves the button's look alone, so the list
    // compared at the end holds the run's states only.
    EXPECT_EQ(taskbar_.States(window), std::vector<TBPFLAG>{});
    // The many folders give the run enough work to be still going when Stop is clicked.
    StartLongCleaning(driver, tree);
    // The Stop button comes a moment before the run and its look.
    EXPECT_TRUE(WaitUntil([&] { return taskbar_.Last(window) == TBPF_INDETERMINATE; }));

    driver.Click(IDC_STOP);
    std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(taskbar_.Last(window), TBPF_PAUSED);
    // Answered, the run goes on until it has stopped, and looks busy until then.
    box->Press(IDYES);

    // The closing TBPF_NOPROGRESS belongs to the end of the run, so the list is compared only
    // after that.
    ASSERT_TRUE(WaitForRunEnd(driver));
    EXPECT_EQ(taskbar_.States(window),
              (std::vector<TBPFLAG>{TBPF_INDETERMINATE, TBPF_PAUSED, TBPF_INDETERMINATE,
                                    TBPF_NOPROGRESS}));
  });
}

TEST_F(TaskbarProgressTest, ARunWithErrorsEndsRedUntilTheUserGoesBack) {
  TempTree tree;
  const std::string work = tree.MakeFolder("work");
  tree.MakeFile("work/.#.old", "old");
  tree.MakeFile("work/locked/.#.held", "old");
  tree.MakeReadOnly("work/locked/.#.held");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    HWND window = driver.dialog();
    ChooseOperation(driver, 1);
    SetText(driver.Control(kFolderBox), work);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    // Red already while the message says why.
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(taskbar_.States(window),
              (std::vector<TBPFLAG>{TBPF_INDETERMINATE, TBPF_ERROR}));
    box->Press(IDOK);
    ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
    EXPECT_EQ(taskbar_.Last(window), TBPF_ERROR);
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    EXPECT_EQ(taskbar_.Last(window), TBPF_NOPROGRESS);
  });
}

// Explorer started anew makes every button again, without its look, and says so to each window:
// the wizard takes the taskbar afresh and shows the look it had.
TEST_F(TaskbarProgressTest, TheLookComesBackWhenExplorerMakesTheButtonAnew) {
  struct Moment {
    const char* name;
    // Brings a fresh wizard to a moment with a look, and returns that look.
    std::function<TBPFLAG(DialogDriver&, const TempTree&)> reach;
  };
  const Moment moments[] = {
      // The question holds the run, so that it is still going on when the button comes anew.
      {"a run the Stop question holds",
       [this](DialogDriver& driver, const TempTree& tree) {
         StartLongCleaning(driver, tree);
         driver.Click(IDC_STOP);
         EXPECT_TRUE(driver.WaitForMessageBox().has_value());
         EXPECT_TRUE(WaitUntil([&] { return taskbar_.Last(driver.dialog()) == TBPF_PAUSED; }));
         return TBPF_PAUSED;
       }},
      {"a run that ended with errors",
       [](DialogDriver& driver, const TempTree& tree) {
         const std::string work = tree.MakeFolder("work");
         tree.MakeFile("work/locked/.#.held", "old");
         tree.MakeReadOnly("work/locked/.#.held");
         ChooseOperation(driver, 1);
         SetText(driver.Control(kFolderBox), work);
         EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
         EXPECT_TRUE(WaitForRunEnd(driver));
         // The message of why stays open: the button comes anew behind it.
         EXPECT_TRUE(driver.WaitForMessageBox().has_value());
         return TBPF_ERROR;
       }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      HWND window = driver.dialog();
      const TBPFLAG look = moment.reach(driver, tree);
      const int taken = taken_;
      const size_t shown = taskbar_.States(window).size();
      driver.Post(TaskbarButtonCreatedMessage());
      ASSERT_TRUE(driver.Sync());
      EXPECT_EQ(taken_, taken + 1);
      const std::vector<TBPFLAG> states = taskbar_.States(window);
      ASSERT_EQ(states.size(), shown + 1);
      EXPECT_EQ(states.back(), look);
      // A run held ends at once.
      for (const MessageBoxView& box : driver.OpenMessageBoxes()) box.Press(IDYES);
    });
  }
}

}  // namespace
}  // namespace wizard_test
