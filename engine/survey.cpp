#include "engine/survey.h"

#include <algorithm>

#include "engine/scan.h"

namespace tarnmoss {

void BindingTally::Add(const std::string& binding, const std::string& path) {
  const auto [found, added] = indexOf_.emplace(binding, counts_.size());
  if (added) counts_.push_back({binding, 0, path});
  ++counts_[found->second].rootFiles;
}

std::vector<BindingCount> BindingTally::MostFrequentFirst() const {
  std::vector<BindingCount> sorted = counts_;
  // Ties in the order of their text, so that the same tree always gives the same list.
  std::sort(sorted.begin(), sorted.end(), [](const BindingCount& a, const BindingCount& b) {
    return a.rootFiles != b.rootFiles ? a.rootFiles > b.rootFiles : a.binding < b.binding;
  });
  return sorted;
}

BindingTally SurveyBindings(JobRecord& job, ProgressLog& log, EventPump& pump) {
  BindingTally tally;
  job.operation = kChangeRoot;
  job.tally = &tally;
  job.errorCount = 0;
  job.stopFlag = false;
  ScanFolder(job, log, pump, job.folder);
  job.stopFlag = true;
  job.tally = nullptr;
  return tally;
}

}  // namespace tarnmoss
