#pragma once
// A progress log that keeps its text and an event pump that runs a test's action.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/progress.h"

namespace tarnmoss::testing {

// A CVS folder's Root file as a rebinding names it, relative to the folder that holds the CVS
// folder: Windows names it by its lower-case file name, elsewhere it is CVS's own spelling.
#ifdef _WIN32
inline const std::string kCvsRoot = "CVS/root";
#else
inline const std::string kCvsRoot = "CVS/Root";
#endif

class RecordingLog : public ProgressLog {
 public:
  void Append(const std::string& text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class ActionPump : public EventPump {
 public:
  explicit ActionPump(std::function<void()> action = {}) : action_(std::move(action)) {}
  void Pump() override {
    ++calls_;
    if (action_) action_();
  }
  int calls() const { return calls_; }

 private:
  std::function<void()> action_;
  int calls_ = 0;
};

// Names a parameterised test after its table row's name.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace tarnmoss::testing
