#include "engine/scan.h"

#include "engine/root_file.h"
#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss {

namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

void DeleteTempFile(JobRecord& job, ProgressLog& log, const std::string& path) {
  const bool deleted = !fs::ExceedsPathLimit(path) && fs::RemoveFile(path);
  if (deleted)
    ++job.changedCount;
  else
    ++job.errorCount;
  log.Append((deleted ? "\tDeleted:\t" : "\tError:\t") + path + "\r\n");
}

}  // namespace

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, std::string path) {
  if (job.stopFlag) return;
  path = StripTrailingSeparators(std::move(path));
  log.Append("Examining folder:\t" + path + "\r\n");

  // A folder whose search pattern would not fit the platform's limit is not searched.
  if (fs::ExceedsPathLimit(path + fs::kSeparator + "*.*")) return;
  fs::DirectorySearch search(path);
  fs::DirEntry entry;
  const bool rebinding = job.operation == kChangeRoot;
  std::string fullPath;
  for (bool more = search.Next(entry); more; more = search.Next(entry)) {
    pump.Pump();
    if (entry.name == "." || entry.name == "..") continue;
    fullPath.assign(path).append(1, fs::kSeparator).append(entry.name);
    if (entry.isFolder) {
      if (rebinding && EqualsIgnoringCase(entry.name, job.adminFolderName))
        RebindRootFile(job, log, fullPath + fs::kSeparator + job.rootFileName);
      else
        ScanFolder(job, log, pump, fullPath);
    } else if (rebinding) {
      if (EqualsIgnoringCase(entry.name, job.rootFileName) &&
          EndsWithIgnoringCase(fullPath, job.rootFileTail))
        RebindRootFile(job, log, fullPath);
    } else if (entry.name.compare(0, job.tempFilePrefix.size(), job.tempFilePrefix) == 0) {
      DeleteTempFile(job, log, fullPath);
    }
  }
}

}  // namespace tarnmoss
