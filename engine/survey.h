#pragma once
// The bindings a tree holds: each distinct first line of its Root files, how many hold it and
// where it was met first.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss {

struct BindingCount {
  std::string binding;  // the first line as read, line end included
  int rootFiles = 0;
  std::string firstPath;
  // CVS's message when CVS cannot use the binding (ReadCvsroot); empty when it can.
  std::string cvsProblem;
};

class BindingTally {
 public:
  void Add(const std::string& binding, const std::string& path);
  void AddUnreadable() { ++unreadable_; }
  // Most frequent first, ties in the order of their text.
  std::vector<BindingCount> MostFrequentFirst() const;
  int unreadable() const { return unreadable_; }

 private:
  std::vector<BindingCount> counts_;
  std::unordered_map<std::string, std::size_t> indexOf_;
  int unreadable_ = 0;
};

// Walks the job's folder as a rebinding would and counts its bindings; changes nothing. The log
// gets the walk's lines, folders it could not reach among them.
BindingTally SurveyBindings(JobRecord& job, ProgressLog& log, EventPump& pump);

}  // namespace tarnmoss
