#pragma once
// The run's progress log as the engine meets it on the run's own thread: the texts gather here
// until the window's thread takes them over into the log box.

#include <cstddef>
#include <mutex>
#include <string>

#include "engine/progress.h"

class LogHandOver : public tarnmoss::ProgressLog {
 public:
  // Run thread.
  void Append(const std::string& text) override;
  // Run thread, at the after-scan point: what follows (the summary) waits for TakeAll, so that
  // it only shows once the window's thread has removed the run controls.
  void HoldBack();

  // Window thread: what gathered before the after-scan point, in whole lines of at most
  // maxBytes together (at least one line).
  std::string Take(std::size_t maxBytes);
  // Window thread: is text from before the after-scan point waiting?
  bool Waiting();
  // Window thread, once the run has returned: everything left.
  std::string TakeAll();

 private:
  std::mutex mutex_;
  std::string gathered_;
  std::string heldBack_;
  bool holdingBack_ = false;
};
