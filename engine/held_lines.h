#pragma once
// The lines a step writes ahead of the walk, held until the walk reaches the step's place.

#include <functional>
#include <string>
#include <vector>

#include "engine/progress.h"

namespace tarnmoss {

class HeldLines : public ProgressLog {
 public:
  void Append(const std::string& text) override;
  void AppendVerdict(Verdict verdict, const std::string& text) override;
  void AtTurn(const std::function<void()>& change) override;
  // Writes the held lines to the log and makes the held changes, in the order they came.
  void HandOn(ProgressLog& log);

 private:
  struct Held {
    std::string text;
    std::function<void()> change;
    Verdict verdict = Verdict::kError;
    bool hasVerdict = false;
  };
  std::vector<Held> held_;
};

}  // namespace tarnmoss
