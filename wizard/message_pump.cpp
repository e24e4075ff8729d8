#include "wizard/message_pump.h"

#include <algorithm>

namespace {

// Painting, Stop and the close box still answer within a frame.
constexpr DWORD kCheckInterval = 15;
// The log box's cost per hand-over is large and mostly fixed, so the pieces are kept large
// enough that handing them over never takes more than a fraction of the run.
constexpr DWORD kMinFlushInterval = 50;
constexpr DWORD kMaxFlushInterval = 250;
constexpr DWORD kFlushShare = 4;

}  // namespace

void MessagePump::Pump() {
  const DWORD now = ::GetTickCount();
  if (checkedOnce_ && now - lastCheck_ < kCheckInterval) return;
  checkedOnce_ = true;
  lastCheck_ = now;
  if (now - lastFlush_ >= flushInterval_) {
    log_.Flush();
    lastFlush_ = ::GetTickCount();
    flushInterval_ = std::clamp((lastFlush_ - now) * kFlushShare, kMinFlushInterval, kMaxFlushInterval);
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
