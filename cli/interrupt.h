#pragma once
// Interrupts as the Stop button: the handler only notes the signal, the event pump acts on it.

#include <chrono>

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss::cli {

// From here on an interrupt (SIGINT, SIGTERM, SIGHUP, a closed output pipe; Ctrl-C or
// Ctrl-Break on Windows) is noted instead of ending the program; a second one ends it as usual.
// The stop signal is set the moment it comes, so that a wait for a held file ends at once. A
// write past the file-size limit (SIGXFSZ) fails as any failed write does. Not owned: the
// signal outlives the program's run.
void CatchInterrupts(fs::StopSignal& stop);

// The exit status the noted interrupt calls for (128 and the signal's number), 0 while none came.
int InterruptStatus();

// The run's pump: confirms the stop as soon as an interrupt came, or as soon as standard output
// fails, and hands the log on every 100 ms, so that a killed run loses at most that much of it.
class InterruptPump : public EventPump {
 public:
  // Not owned: the job outlives the pump.
  explicit InterruptPump(JobRecord& job) : job_(job) {}
  void Pump() override;

 private:
  JobRecord& job_;
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace tarnmoss::cli
