#pragma once
// An action's result as a value: the lines it wrote and the counts it changed, held until the
// walk writes them in its own order, on its own thread.

#include <functional>
#include <string>
#include <vector>

#include "engine/progress.h"

namespace tarnmoss::walk {

class HeldLines : public ProgressLog {
 public:
  void Append(const std::string& text) override;
  void AppendVerdict(const PlaceReport& report, const std::string& text) override;
  void AtTurn(const std::function<void()>& change) override;
  // Writes the held lines to the log and makes the held changes, in the order they came.
  void HandOn(ProgressLog& log);

 private:
  struct Held {
    std::string text;
    std::function<void()> change;
    PlaceReport report;
    bool hasVerdict = false;
  };
  std::vector<Held> held_;
};

}  // namespace tarnmoss::walk
