#pragma once
// Runs a real dialog modally on the test's thread and drives it from a helper thread with real
// window messages, the way a user and the system would.
//
//   CWizardDlg dialog;
//   DialogDriver::Run(dialog, [&](DialogDriver& driver) {
//     driver.Click(IDC_EXIT);
//     std::optional<MessageBoxView> box = driver.WaitForMessageBox();
//     ASSERT_TRUE(box.has_value());
//     EXPECT_EQ(box->text, "Quit Tarnmoss?");
//     box->Press(IDYES);
//     EXPECT_TRUE(driver.WaitForEnd());
//   });
//
// The script runs on the helper thread and may use EXPECT_/ASSERT_. Whatever it leaves open
// (message boxes, the dialog itself) is closed after it returns, so a failing script ends the
// modal run instead of hanging the test.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/wizard/client_image.h"
#include "tests/wizard/message_box_view.h"
#include "wizard/framework/dialog.h"

namespace wizard_test {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kWaitLimit = 15s;

class DialogDriver {
 public:
  using Script = std::function<void(DialogDriver& driver)>;

  // Runs dialog.DoModal() here while the script runs on a helper thread; returns its result.
  static INT_PTR Run(fw::CDialog& dialog, const Script& script);
  // The same for any call that runs a dialog modally (CWizardApp::InitInstance).
  static void RunModal(const std::function<void()>& modalCall, const Script& script);

  // The dialog window, found when it became visible.
  HWND dialog() const { return dialog_; }
  // Is the modal call over?
  bool Ended() const { return ended_; }
  bool WaitForEnd(std::chrono::milliseconds limit = kWaitLimit) const;

  // Runs the task on the dialog's thread at its next message (in any message loop, the
  // run's pump included) and waits for it; false when the window is gone or does not answer.
  bool OnUiThread(const std::function<void()>& task);
  // Returns once every message posted before it has been taken by the dialog's thread: what a
  // handler would show in answer to them is there now.
  bool Sync() { return OnUiThread([] {}); }

  // Controls of the dialog.
  HWND Control(int id) const { return GetDlgItem(dialog_, id); }
  // Children in z-order, which is the tab order.
  std::vector<HWND> Children() const;
  // A window's rectangle in the dialog's client coordinates.
  RECT RectInDialog(HWND window) const;
  // A rectangle in dialog units converted to pixels with the dialog's base units, the way the
  // dialog manager places a template's items.
  RECT DialogUnitsToPixels(int x, int y, int width, int height) const;

  // Actions, posted so that the dialog's own loop handles them as it would a user's.
  void Click(int id) const { PostMessageA(Control(id), BM_CLICK, 0, 0); }
  void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    PostMessageA(dialog_, message, wParam, lParam);
  }
  // A key press (down and up) as the keyboard sends it to the window with the focus.
  void PressKey(UINT virtualKey) const;
  // The window of the dialog's thread that has the keyboard focus, or nullptr.
  HWND Focus() const;

  // Message boxes of the dialog's thread: the first to appear, or none after the limit.
  std::optional<MessageBoxView> WaitForMessageBox(
      std::chrono::milliseconds limit = kWaitLimit) const;
  // Message boxes showing right now.
  std::vector<MessageBoxView> OpenMessageBoxes() const;
  // Visible top-level windows of this process other than the dialog.
  std::vector<HWND> OtherVisibleWindows() const;

  // The dialog's client area as painted, after a full repaint on its own thread.
  std::optional<ClientImage> CaptureClient();

 private:
  explicit DialogDriver(DWORD uiThread) : uiThread_(uiThread) {}
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);
  void RunTask(unsigned serial);
  HWND WaitForDialog() const;
  void CloseEverything();

  const DWORD uiThread_;
  HWND dialog_ = nullptr;
  std::atomic<bool> ended_{false};

  std::mutex taskMutex_;
  std::condition_variable taskDone_;
  std::function<void()> task_;
  unsigned taskSerial_ = 0;
  unsigned startedSerial_ = 0;
  unsigned doneSerial_ = 0;
};

// Polls the condition until it holds or the limit has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWaitLimit);

// As UTF-8, whatever the window holds.
std::string WindowText(HWND window);
std::string WindowClass(HWND window);

}  // namespace wizard_test
