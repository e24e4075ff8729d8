/*
 * Runs a modal call on the calling thread while a helper thread finds the dialog, runs the script
 * and then closes what is left open. Input is posted to the dialog's thread. Work that must run
 * there goes through OnUiThread, which stores a task, posts its serial number and waits until the
 * message hook has run it. The mutex guards the task and its three serials, and the atomic ended_
 * tells the helper that the modal call has returned. The hook and activeDriver must be in place
 * before the helper starts, and stay until it has been joined.
 */
#include "tests/wizard/dialog_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/wide_text.h"

namespace wizard_test {

namespace {

// Carries a task to the dialog's thread; the message hook takes it out of the queue there.
UINT TaskMessage() {
  // A registered message number does not collide with the WM_USER and WM_APP numbers a dialog may
  // use itself.
  static const UINT message = RegisterWindowMessageA("Tarnmoss test task");
  return message;
}

// The driver whose modal run is going on; there is one at a time.
DialogDriver* activeDriver = nullptr;

// The system gives dialogs and message boxes this same class, so callers tell them apart by
// comparing with dialog_.
bool IsDialogClass(HWND window) { return WindowClass(window) == "#32770"; }

BOOL CALLBACK CollectWindow(HWND window, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a limit of zero tests it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string WindowText(HWND window) {
  // The extra character is room for the terminating zero; the resize below cuts the text to the
  // count really copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return tarnmoss::wide::ToUtf8(text);
}

std::string WindowClass(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

INT_PTR DialogDriver::Run(fw::CDialog& dialog, const Script& script) {
  INT_PTR result = 0;
  RunModal([&] { result = dialog.DoModal(); }, script);
  return result;
}

void DialogDriver::RunModal(const std::function<void()>& modalCall, const Script& script) {
  DialogDriver driver(GetCurrentThreadId());
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  activeDriver = &driver;
  std::thread helper([&driver, &script] {
    driver.dialog_ = driver.WaitForDialog();
    if (driver.dialog_ != nullptr) {
      script(driver);
    } else {
      ADD_FAILURE() << "the dialog did not appear";
    }
    driver.CloseEverything();
  });
  modalCall();
  // Set before the join, because the helper's waits end on it; otherwise join() would sit through
  // their time limits.
  driver.ended_ = true;
  helper.join();
  UnhookWindowsHookEx(hook);
  activeDriver = nullptr;
}

bool DialogDriver::WaitForEnd(std::chrono::milliseconds limit) const {
  return WaitUntil([this] { return ended_.load(); }, limit);
}

LRESULT CALLBACK DialogDriver::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // The hook is also called for messages that are only peeked at; taking the task on PM_REMOVE
  // alone keeps it from running while its message stays queued.
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == TaskMessage() &&
      activeDriver != nullptr) {
    activeDriver->RunTask(static_cast<unsigned>(msg->wParam));
    msg->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogDriver::RunTask(unsigned serial) {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    // A task whose caller gave up waiting is not run any more.
    if (serial != taskSerial_ || !task_) return;
    // The task is copied under the lock but run without it, so the waiting caller can wake and see
    // that it has started.
    task = task_;
    startedSerial_ = serial;
  }
  task();
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    doneSerial_ = serial;
  }
  taskDone_.notify_all();
}

bool DialogDriver::OnUiThread(const std::function<void()>& task) {
  std::unique_lock<std::mutex> lock(taskMutex_);
  task_ = task;
  // The serial tells a late message from the current one: if call 1 gives up and call 2 follows,
  // message 1 no longer equals taskSerial_ and is ignored.
  const unsigned serial = ++taskSerial_;
  if (!PostMessageA(dialog_, TaskMessage(), serial, 0)) {
    task_ = nullptr;
    return false;
  }
  const auto done = [&] { return doneSerial_ >= serial; };
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  // A window destroyed with the task in its queue drops it.
  while (!taskDone_.wait_for(lock, 20ms, done)) {
    // A started task may still be using the caller's locals by reference, as CaptureClient's does,
    // so neither the deadline nor a destroyed window ends the wait from here on.
    if (startedSerial_ == serial) continue;
    if (!IsWindow(dialog_) || std::chrono::steady_clock::now() >= deadline) {
      task_ = nullptr;
      return false;
    }
  }
  task_ = nullptr;
  return true;
}

std::vector<HWND> DialogDriver::Children() const {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

RECT DialogDriver::RectInDialog(HWND window) const {
  RECT rect;
  GetWindowRect(window, &rect);
  // The rectangle is mapped as two points, its top left and bottom right corners.
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT DialogDriver::DialogUnitsToPixels(int x, int y, int width, int height) const {
  // Position and size are converted apart, as the dialog manager places template items.
  RECT converted{x, y, width, height};
  MapDialogRect(dialog_, &converted);
  // With a horizontal base unit of 6, x = 1 and width = 1 are 1.5 pixels each; rounded up to 2
  // they put the right edge at 4, while converting the edge 2 at once would give 3.
  return {converted.left, converted.top, converted.left + converted.right,
          converted.top + converted.bottom};
}

HWND DialogDriver::Focus() const {
  // GetFocus would answer for the calling thread's own queue, and scripts call this from the
  // helper thread.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(uiThread_, &info) ? info.hwndFocus : nullptr;
}

void DialogDriver::PressKey(UINT virtualKey) const {
  HWND focus = Focus();
  HWND target = focus != nullptr ? focus : dialog_;
  // Bits 16 to 23 of lParam hold the scan code and the low word a repeat count of 1; the key-up
  // adds bits 30 and 31, for a key that was down and is being released.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | scan);
  PostMessageA(target, WM_KEYUP, virtualKey, 1 | scan | (LPARAM{3} << 30));
}

std::optional<MessageBoxView> DialogDriver::WaitForMessageBox(
    std::chrono::milliseconds limit) const {
  std::optional<MessageBoxView> box;
  WaitUntil(
      [&] {
        const std::vector<MessageBoxView> open = OpenMessageBoxes();
        if (!open.empty()) box = open.front();
        return box.has_value();
      },
      limit);
  return box;
}

std::vector<MessageBoxView> DialogDriver::OpenMessageBoxes() const {
  std::vector<MessageBoxView> boxes;
  for (HWND window : ThreadWindows(uiThread_)) {
    if (window != dialog_ && IsWindowVisible(window) && IsDialogClass(window)) {
      boxes.push_back(MessageBoxView::Read(window));
    }
  }
  return boxes;
}

std::vector<HWND> DialogDriver::OtherVisibleWindows() const {
  std::vector<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> others;
  for (HWND window : all) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && window != dialog_ && IsWindowVisible(window)) {
      others.push_back(window);
    }
  }
  return others;
}

std::optional<ClientImage> DialogDriver::CaptureClient() {
  std::optional<ClientImage> image;
  OnUiThread([&] {
    // RDW_UPDATENOW has the painting done before RedrawWindow returns, so the capture does not see
    // a half-painted dialog. If the task is not run, the image stays empty.
    RedrawWindow(dialog_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    image = ClientImage::Capture(dialog_);
  });
  return image;
}

HWND DialogDriver::WaitForDialog() const {
  HWND found = nullptr;
  WaitUntil([&] {
    for (HWND window : ThreadWindows(uiThread_)) {
      if (IsWindowVisible(window) && IsDialogClass(window)) found = window;
    }
    // A modal call that returns without showing a dialog ends the wait early, with a null result.
    return found != nullptr || ended_;
  });
  return found;
}

void DialogDriver::CloseEverything() {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    for (const MessageBoxView& box : OpenMessageBoxes()) {
      // The first answer the box offers is pressed: No on a Yes/No box, Cancel on OK/Cancel, OK
      // where it is the only button.
      for (int answer : {IDNO, IDCANCEL, IDOK}) {
        if (std::count(box.buttons.begin(), box.buttons.end(), answer) != 0) {
          box.Press(answer);
          break;
        }
      }
    }
    // Repeated in each round, since cancelling may bring up another message box, which the next
    // round answers. dialog_ is null when no dialog appeared, and IsWindow then fails.
    if (IsWindow(dialog_)) Post(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    WaitForEnd(200ms);
  }
  EXPECT_TRUE(ended_) << "the dialog could not be closed";
}

}  // namespace wizard_test
