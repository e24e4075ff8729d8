#pragma once
// The run's progress on the window's taskbar button: busy while the scan runs, paused while a
// question holds the run, red when it ended with errors.

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <memory>

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
using OwnedTaskbarList = std::unique_ptr<ITaskbarList3, ComRelease>;

// Where the taskbar's interface comes from: the system's, unless a test puts in its own; an
// empty function brings the system's back.
void SetTaskbarListSource(std::function<OwnedTaskbarList()> source);

// The message the taskbar sends a window once its button is there: when the window first
// shows, and again for every window when Explorer has started anew, its buttons without a look.
UINT TaskbarButtonCreatedMessage();

class TaskbarProgress {
 public:
  enum class Look { kNone, kBusy, kPaused, kFailed };

  // Not owned: the window outlives this. Made in a COM apartment. Without a taskbar (older
  // systems, no shell) every call does nothing.
  explicit TaskbarProgress(HWND window);

  void Show(Look look);
  // The window's button was made anew: the taskbar's interface is taken afresh, and the look
  // shown on it again.
  void Reconnect();

 private:
  void Apply();

  HWND window_;
  OwnedTaskbarList taskbar_;
  Look look_ = Look::kNone;
};
