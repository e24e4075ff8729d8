#include "engine/survey.h"

#include <algorithm>

#include "engine/root_file.h"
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
  // Each Root file the walk hands over, read as a rebinding reads it and counted.
  const RootFileStep count = [&tally](const fs::Folder& folder, const std::string& name,
                                      const std::string& path) {
    const FirstLine line = ReadFirstLine(folder, name, kMaxBindingLength);
    if (line.status == ReadStatus::kMissing) return false;
    if (line.status == ReadStatus::kRead)
      tally.Add(line.text, path);
    else
      tally.AddUnreadable();
    return true;
  };
  WalkSteps steps;
  steps.cvsFolder = [&](fs::Folder cvs, const std::string& path, bool /*inChosenFolder*/) {
    ForCvsRootFile(job, log, cvs, path, count);
  };
  steps.rootFile = [&count](const fs::Folder& folder, const std::string& name,
                            const std::string& path) { count(folder, name, path); };
  job.errorCount = 0;
  job.stopFlag = false;
  ScanFolder(job, log, pump, HeldChosenFolder(job), job.folder, steps);
  job.stopFlag = true;
  return tally;
}

}  // namespace tarnmoss
