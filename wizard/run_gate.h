#pragma once
// The run's event pump on the run's own thread: where the Stop button reaches the scan.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/job_record.h"
#include "engine/progress.h"

class RunGate : public tarnmoss::EventPump {
 public:
  // Not owned: the job outlives the run.
  explicit RunGate(tarnmoss::JobRecord& job) : job_(job) {}

  // Window thread. While held, the scan waits at its next entry: the Stop question pauses the
  // run, as it did when the run and the question shared a thread.
  void Hold();
  void Release();
  // Window thread: a confirmed stop; the scan honours it as it enters its next folder.
  void Stop();

  // Run thread, before every directory entry: the only place where the job's stop flag is set
  // during a run, so that no other thread writes the job.
  void Pump() override;

 private:
  void UpdateAttention();

  tarnmoss::JobRecord& job_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool stopRequested_ = false;
  // Held or stopped: the scan only takes the lock when there is something to do.
  std::atomic<bool> attention_{false};
};
