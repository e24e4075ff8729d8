#pragma once
// The run's log as plain text on a stream, in place of the wizard's log box.

#include <cstdio>
#include <string>

#include "engine/progress.h"

namespace tarnmoss::cli {

class TextLog : public ProgressLog {
 public:
  // Not owned: the stream outlives the log.
  explicit TextLog(std::FILE* out) : out_(out) {}
  void Append(const std::string& text) override;

 private:
  std::FILE* out_;
};

}  // namespace tarnmoss::cli
