#include "engine/runs.h"

#include <utility>
#include <vector>

#include "engine/log_text.h"
#include "engine/root_file.h"
#include "engine/text.h"

namespace tarnmoss {

std::string PrepareRebind(JobRecord& job, std::string ownBinding) {
  job.currentRoot = std::move(ownBinding);
  job.newRoot = TrimTrailingSpace(job.currentRoot);
  return job.newRoot;
}

std::string PrepareRebind(JobRecord& job) {
  // An unreadable file proposes the empty text; the folder check refuses it before a run.
  const FirstLine own = ReadOwnBinding(job);
  return PrepareRebind(job, own.status == ReadStatus::kRead ? own.text : std::string());
}

namespace {

// A dry run says so before anything else, so that its log is never taken for a real run's.
void LogStart(const JobRecord& job, ProgressLog& log, const char* startText) {
  if (job.dryRun) log.Append("Dry run: nothing is changed on disk.\r\n");
  log.Append(startText);
}

}  // namespace

WalkActions CleaningActions(JobRecord& job) {
  WalkActions actions;
  actions.tempFileOnlyLogs = job.dryRun;
  actions.tempFile = [&job](ProgressLog& log, const fs::Folder& folder, const std::string& name,
                            const std::string& path) {
    fs::Cause why;
    const bool deleted = job.dryRun || folder.RemoveFile(name, why, &job.stopAsked);
    Report(job, log,
           !deleted ? Verdict::kError : job.dryRun ? Verdict::kWouldDelete : Verdict::kDeleted,
           path, why);
  };
  return actions;
}

WalkActions RebindingActions(JobRecord& job, const BindingChange& change,
                             std::vector<HeldCvsFolder>* ownCvsFolders) {
  WalkActions actions;
  actions.cvsFolder = [&job, &change, ownCvsFolders](ProgressLog& log, fs::Folder cvs,
                                                     const std::string& path, bool inChosenFolder) {
    if (inChosenFolder && ownCvsFolders != nullptr)
      ownCvsFolders->push_back({std::move(cvs), path});
    else
      RebindCvsFolder(job, change, log, cvs, path);
  };
  actions.rootFile = [&job, &change](ProgressLog& log, const fs::Folder& folder,
                                     const std::string& name, const std::string& path) {
    RebindRootFile(job, change, log, folder, name, path);
  };
  return actions;
}

void RunClean(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan) {
  job.changedCount = 0;
  job.errorCount = 0;
  LogStart(job, log, "Starting deleting of temporary files:\r\n\r\n");
  job.stopAsked = false;
  job.stopFlag = false;
  ScanFolder(job, log, pump, CleaningActions(job));
  job.stopFlag = true;
  if (afterScan) afterScan();
  log.Append("\r\nFinished.\r\n\t" + std::to_string(job.changedCount) + " files deleted\r\n\t" +
             std::to_string(job.errorCount) + " errors");
}

void RunRebind(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan) {
  job.changedCount = 0;
  job.errorCount = 0;
  job.skippedCount = 0;
  LogStart(job, log, "Starting changing CVSROOT:\r\n\r\n");
  job.stopAsked = false;
  job.stopFlag = false;
  // The chosen folder's own Root goes last, and not at all after a stop or an error: until the
  // whole tree is done it still names the old binding, so that running again finishes the job.
  // The log says so either way.
  std::vector<HeldCvsFolder> ownCvsFolders;
  // What the run changes, made once for every Root.
  const BindingChange change(job);
  ScanFolder(job, log, pump, RebindingActions(job, change, &ownCvsFolders));
  // A stop asked for during the last entries still counts.
  pump.Pump();
  for (const HeldCvsFolder& cvs : ownCvsFolders) {
    if (job.errorCount == 0 && !job.stopFlag)
      RebindCvsFolder(job, change, log, cvs.folder, cvs.path);
    else if (cvs.folder.Has(job.rootFileName))
      Report(job, log, Verdict::kLeftForRerun, cvs.path + fs::kSeparator + job.rootFileName);
  }
  job.stopFlag = true;
  if (afterScan) afterScan();
  log.Append("\r\nFinished.\r\n\t" + std::to_string(job.changedCount) + " files processed\r\n\t" +
             std::to_string(job.skippedCount) + " files skipped\r\n\t" +
             std::to_string(job.errorCount) + " errors");
}

}  // namespace tarnmoss
