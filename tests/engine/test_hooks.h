#pragma once
// A progress log that keeps its text and an event pump that runs a test's action.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/progress.h"

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
// An administrator has no pass through closed folders to give up here.
struct AsPlainUser {};
#else
// Root passes every permission check: a run that is to meet closed folders goes without the
// capabilities that let it pass, on this thread and so on the threads the walk starts
// (capabilities are each thread's own). Another user has none to give up.
class AsPlainUser {
 public:
  AsPlainUser() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~AsPlainUser() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  AsPlainUser(const AsPlainUser&) = delete;
  AsPlainUser& operator=(const AsPlainUser&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};
#endif

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace tarnmoss::testing
