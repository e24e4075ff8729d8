#include <cstdio>

#include "cli/interrupt.h"

namespace tarnmoss::cli {

namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(100);
constexpr unsigned kCallsPerLook = 64;

}  // namespace

void InterruptPump::Pump() {
  if (InterruptStatus() != 0) job_.stopFlag = true;
  // The clock is read once every few entries: read for each, it costs a warm walk a few percent.
  if (++calls_ % kCallsPerLook == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush_ >= kFlushInterval) {
      lastFlush_ = now;
      // A log nobody receives any more is a reason to stop, as the closed pipe is on POSIX.
      if (std::fflush(stdout) != 0) job_.stopFlag = true;
    }
  }
  // The run clears the signal as it starts, after an interrupt that came before.
  if (job_.stopFlag) job_.stopAsked = true;
}

}  // namespace tarnmoss::cli
