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

// The CR LF lines of a text, sorted, the text after the last CR LF last of all unless empty:
// a scan meets entries in the file system's order, which differs between platforms.
inline std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  std::sort(lines.begin(), lines.end());
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::string ExaminingLine(const std::string& path) { return "Examining folder:\t" + path; }

// A verdict word with its colon ("Deleted:") and the path, as one log line without CR LF.
inline std::string VerdictLine(const std::string& verdict, const std::string& path) {
  return "\t" + verdict + "\t" + path;
}

}  // namespace tarnmoss::testing
