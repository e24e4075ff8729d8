#pragma once
// The progress log of a run, backed by the final step's log box.

#include <string>

#include "engine/progress.h"
#include "wizard/framework/wnd.h"

// Appends are gathered and handed to the box in one piece by Flush: one replace per line
// would make a large run crawl, and the box is only painted when the pump runs anyway.
class RunLog : public tarnmoss::ProgressLog {
 public:
  // Not owned: the page list owns the box; the log must not outlive it.
  explicit RunLog(fw::CEdit& box) : box_(box) {}

  void Append(const std::string& text) override;
  // Puts the gathered text at the end of the box, whatever the user selected meanwhile,
  // and gives the user's selection back.
  void Flush();
  bool HasPending() const { return !pending_.empty(); }

 private:
  fw::CEdit& box_;
  std::string pending_;
  // Where the last piece ended in the box.
  DWORD logEnd_ = 0;
};
