#pragma once
// Why a run's errors happened, for the message at its end: the errors grouped by their cause,
// each group with its count and its first paths, in memory bounded whatever the count.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/fs.h"

class ErrorCauses {
 public:
  // An error line of the log, with the system's cause (empty where none is known).
  void Add(const tarnmoss::fs::Cause& cause, const std::string& path);
  std::size_t Count() const { return count_; }
  // What the user is told: the count, then the groups, most errors first (of as many, the one
  // met first), each with the system's message and its first paths as the log shows them.
  std::wstring Message() const;

 private:
  struct Group {
    tarnmoss::fs::Cause cause;
    std::size_t count = 0;
    std::vector<std::string> firstPaths;
  };
  std::vector<Group> groups_;
  std::size_t count_ = 0;
  // Errors whose cause came after as many other causes as are kept.
  std::size_t ungrouped_ = 0;
};
