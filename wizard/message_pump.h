#pragma once
// The event pump of a run: the dialog's pending messages, handled between scan entries.

#include <windows.h>

#include "engine/progress.h"
#include "wizard/run_log.h"

class MessagePump : public tarnmoss::EventPump {
 public:
  // Not owned: the dialog's window and the run's log, both outlive the run.
  MessagePump(HWND dialog, RunLog& log) : dialog_(dialog), log_(log) {}

  // Cheap when called again within a few milliseconds: the scan calls it before every
  // entry, and an empty message check costs many times what a directory entry does.
  void Pump() override;

 private:
  HWND dialog_;
  RunLog& log_;
  bool checkedOnce_ = false;
  DWORD lastCheck_ = 0;
  DWORD lastFlush_ = 0;
  DWORD flushInterval_ = 0;
};
