#pragma once
// The run's log as plain text on a stream, in place of the wizard's log box.

#include <cstdio>
#include <string>

#include "engine/progress.h"

namespace tarnmoss::cli {

class TextLog : public ProgressLog {
 public:
  enum class Lines { kAll, kErrorsOnly };
  // Not owned: the stream outlives the log.
  explicit TextLog(std::FILE* out, Lines lines = Lines::kAll) : out_(out), lines_(lines) {}
  void Append(const std::string& text) override;
  // An error's cause goes to standard error: "tarnmoss-cli: PATH: the system's message"; why a
  // Root was skipped, where the run says, as a warning.
  void AppendVerdict(const PlaceReport& report, const std::string& text) override;

 private:
  std::FILE* out_;
  Lines lines_;
};

}  // namespace tarnmoss::cli
