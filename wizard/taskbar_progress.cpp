#include "wizard/taskbar_progress.h"

#include <utility>

namespace {

std::function<OwnedTaskbarList()>& TaskbarListSource() {
  static std::function<OwnedTaskbarList()> source;
  return source;
}

OwnedTaskbarList SystemTaskbarList() {
  ITaskbarList3* taskbar = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar))))
    return nullptr;
  return OwnedTaskbarList(taskbar);
}

OwnedTaskbarList ReadyTaskbarList() {
  OwnedTaskbarList taskbar = TaskbarListSource() ? TaskbarListSource()() : SystemTaskbarList();
  // HrInit must succeed before other calls on the interface; on failure it is released and null is
  // returned.
  if (taskbar && FAILED(taskbar->HrInit())) taskbar.reset();
  return taskbar;
}

}  // namespace

// Affects only TaskbarProgress objects made afterwards: existing ones keep the interface they
// hold.
void SetTaskbarListSource(std::function<OwnedTaskbarList()> source) {
  TaskbarListSource() = std::move(source);
}

UINT TaskbarButtonCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

TaskbarProgress::TaskbarProgress(HWND window) : window_(window), taskbar_(ReadyTaskbarList()) {}

void TaskbarProgress::Show(Look look) {
  look_ = look;
  Apply();
}

void TaskbarProgress::Reconnect() {
  taskbar_ = ReadyTaskbarList();
  // A new button shows no progress of its own.
  if (look_ != Look::kNone) Apply();
}

void TaskbarProgress::Apply() {
  if (!taskbar_) return;
  switch (look_) {
    case Look::kNone:
      taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
      break;
    case Look::kBusy:
      taskbar_->SetProgressState(window_, TBPF_INDETERMINATE);
      break;
    case Look::kPaused:
      // A paused bar shows a value: the whole bar, as the scan's share done is not known.
      taskbar_->SetProgressValue(window_, 1, 1);
      taskbar_->SetProgressState(window_, TBPF_PAUSED);
      break;
    case Look::kFailed:
      taskbar_->SetProgressValue(window_, 1, 1);
      taskbar_->SetProgressState(window_, TBPF_ERROR);
      break;
  }
}
