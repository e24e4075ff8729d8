#include "wizard/run_thread.h"

#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Joins the run's thread however this thread leaves: a thread left running ends the program.
struct JoinOnExit {
  std::thread& thread;
  ~JoinOnExit() {
    if (thread.joinable()) thread.join();
  }
};

// Handles what is pending for the dialog and its controls. The thread's quit request is kept
// in quit: a window filter that has become empty, or some systems' peeks, would hand it over.
void HandleDialogMessages(HWND dialog, std::optional<WPARAM>& quit) {
  MSG msg;
  while (::IsWindow(dialog) && ::PeekMessageW(&msg, dialog, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = msg.wParam;
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace

void RunBesideWindow(HWND dialog, const std::function<void()>& run, LogPacer& pacer) {
  const OwnedHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE doneEvent = done.get();
  std::exception_ptr failure;
  std::thread runner([&run, &failure, doneEvent] {
    try {
      run();
    } catch (...) {
      failure = std::current_exception();
    }
    ::SetEvent(doneEvent);
  });
  {
    const JoinOnExit joinRunner{runner};
    std::optional<WPARAM> quit;
    bool runOver = false;
    // Once the run is over, what it left waiting still goes over piece by piece.
    while (!runOver || pacer.Waiting()) {
      if (::MsgWaitForMultipleObjects(runOver ? 0 : 1, &doneEvent, FALSE, pacer.DueIn(),
                                      QS_ALLINPUT) == WAIT_OBJECT_0 &&
          !runOver) {
        runOver = true;
      }
      HandleDialogMessages(dialog, quit);
      if (pacer.DueIn() == 0) pacer.HandOverPiece();
    }
    if (quit) ::PostQuitMessage(static_cast<int>(*quit));
  }
  if (failure) std::rethrow_exception(failure);
}
