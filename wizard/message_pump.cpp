#include "wizard/message_pump.h"

#include <algorithm>

namespace {

// Painting, Stop and the close box still answer within a frame.
constexpr DWORD kCheckInterval = 15;
// A hand-over to the log box costs a fixed part that grows with the log and a part per line;
// the pieces are kept large enough that handing them over stays a small share of the run,
// and small enough that the log still moves at least once a second.
constexpr DWORD kMinFlushInterval = 50;
constexpr DWORD kMaxFlushInterval = 1000;
constexpr DWORD kFlushShare = 5;

}  // namespace

void MessagePump::Pump() {
  const DWORD now = ::GetTickCount();
  if (checkedOnce_ && now - lastCheck_ < kCheckInterval) return;
  checkedOnce_ = true;
  lastCheck_ = now;
  if (now - lastFlush_ >= flushInterval_) {
    log_.Flush();
    lastFlush_ = ::GetTickCount();
    flushInterval_ =
        std::clamp((lastFlush_ - now) * kFlushShare, kMinFlushInterval, kMaxFlushInterval);
  }
  // A window filter that has become empty would take every message of the thread.
  MSG msg;
  while (::IsWindow(dialog_) && ::PeekMessageA(&msg, dialog_, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Some systems hand the thread's quit request to a window's peek too; it belongs to
      // the framework's loop, which meets it once the run is over.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}
