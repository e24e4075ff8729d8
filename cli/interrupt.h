#pragma once
// Ctrl-C as the Stop button: the handler only raises a flag, the event pump acts on it.

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss::cli {

// From here on an interrupt (SIGINT, Ctrl-C or Ctrl-Break) raises the flag instead of ending
// the program; a second one ends it as usual.
void CatchInterrupts();

// True once an interrupt came.
bool Interrupted();

// The run's pump: confirms the stop as soon as an interrupt came.
class InterruptPump : public EventPump {
 public:
  // Not owned: the job outlives the pump.
  explicit InterruptPump(JobRecord& job) : job_(job) {}
  void Pump() override;

 private:
  JobRecord& job_;
};

}  // namespace tarnmoss::cli
