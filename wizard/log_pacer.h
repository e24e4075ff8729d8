#pragma once
// When and how much of the run's gathered text goes into the log box, on the window's thread.
// New text should show at least every quarter of a second, and this thread must keep up with
// the scan: under Wine the box costs a part per line and a part per hand-over that grows with
// the log (it walks all its lines on every change and every paint).

#include <windows.h>

#include <cstddef>

#include "wizard/log_hand_over.h"
#include "wizard/run_log.h"

class LogPacer {
 public:
  // Not owned: both outlive the pacer.
  LogPacer(LogHandOver& source, RunLog& log) : source_(source), log_(log) {}

  // Milliseconds until the next piece is due; 0 when it is due now.
  DWORD DueIn() const;
  // Hands a piece over: what gathered, cut so that laying it out stays within a time budget.
  void HandOverPiece();
  // Is text from before the after-scan point still waiting?
  bool Waiting() { return source_.Waiting(); }

 private:
  LogHandOver& source_;
  RunLog& log_;
  // When the last piece was in the box, painted, and how long the next one waits after that.
  DWORD lastEnd_ = ::GetTickCount();
  DWORD period_ = 0;
  // What one piece may hold, learnt from what pieces cost.
  std::size_t maxBytes_ = static_cast<std::size_t>(-1);
};
