#include "engine/runs.h"

#include "engine/root_file.h"
#include "engine/scan.h"
#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss {

namespace {

// The scan between its start text and its summary, with the stop flag down while it runs.
void RunScan(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan,
             const char* startText) {
  log.Append(startText);
  job.stopFlag = false;
  ScanFolder(job, log, pump, job.folder);
  job.stopFlag = true;
  if (afterScan) afterScan();
}

}  // namespace

std::string PrepareRebind(JobRecord& job) {
  // An unreadable file proposes the empty text; it can then match nothing but empty files.
  job.currentRoot =
      ReadFirstLine(job.folder + fs::kSeparator + job.rootFileTail).value_or(std::string());
  job.newRoot = TrimTrailingSpace(job.currentRoot);
  return job.newRoot;
}

void RunClean(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan) {
  job.changedCount = 0;
  job.errorCount = 0;
  RunScan(job, log, pump, afterScan, "Starting deleting of temporary files:\r\n\r\n");
  log.Append("\r\nFinished.\r\n\t" + std::to_string(job.changedCount) + " files deleted\r\n\t" +
             std::to_string(job.errorCount) + " errors");
}

void RunRebind(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan) {
  job.changedCount = 0;
  job.errorCount = 0;
  job.skippedCount = 0;
  RunScan(job, log, pump, afterScan, "Starting changing CVSROOT:\r\n\r\n");
  log.Append("\r\nFinished.\r\n\t" + std::to_string(job.changedCount) + " files processed\r\n\t" +
             std::to_string(job.skippedCount) + " files skipped\r\n\t" +
             std::to_string(job.errorCount) + " errors");
}

}  // namespace tarnmoss
