#include "engine/survey.h"

#include <algorithm>

#include "engine/cvsroot.h"
#include "engine/root_file.h"
#include "engine/walk/scan.h"

namespace tarnmoss {

void BindingTally::Add(const std::string& binding, const std::string& path) {
  const auto [found, added] = indexOf_.emplace(binding, counts_.size());
  if (added) counts_.push_back({binding, 0, path, ReadCvsroot(binding).problem});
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
  // Counted in the walk's order, so that each binding's first Root file is the walk's first.
  const RootFileStep count = [&tally](ProgressLog& stepLog, const fs::Folder& folder,
                                      const std::string& name, const std::string& path) {
    const FirstLine line = ReadFirstLine(folder, name, kMaxBindingLength);
    if (line.status == ReadStatus::kMissing) return false;
    if (line.status == ReadStatus::kRead)
      stepLog.AtTurn([&tally, text = line.text, path] { tally.Add(text, path); });
    else
      stepLog.AtTurn([&tally] { tally.AddUnreadable(); });
    return true;
  };
  WalkActions actions;
  actions.cvsFolder = [&job, &count](ProgressLog& stepLog, fs::Folder cvs,
                                     const std::string& path, bool /*inChosenFolder*/) {
    ForCvsRootFile(job, stepLog, cvs, path, count);
  };
  actions.rootFile = [&count](ProgressLog& stepLog, const fs::Folder& folder,
                              const std::string& name,
                              const std::string& path) { count(stepLog, folder, name, path); };
  job.errorCount = 0;
  job.stopFlag = false;
  ScanFolder(job, log, pump, actions);
  job.stopFlag = true;
  return tally;
}

}  // namespace tarnmoss
