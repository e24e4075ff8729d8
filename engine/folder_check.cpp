#include "engine/folder_check.h"

#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss {

FolderProblem CheckChosenFolder(JobRecord& job, const std::string& typed) {
  job.folder = StripTrailingSeparators(typed);
  // A text too long for the platform would be cut to another folder by its path functions.
  const bool found = !fs::ExceedsPathLimit(job.folder) &&
                     (fs::PathExists(job.folder) || fs::IsDriveSpec(job.folder));
  if (!found) return typed.empty() ? FolderProblem::kEmpty : FolderProblem::kNotFound;
  if (job.operation == kChangeRoot && !fs::PathExists(job.folder + fs::kSeparator + job.rootFileTail))
    return FolderProblem::kNotManaged;
  return FolderProblem::kNone;
}

std::string FolderProblemMessage(const JobRecord& job, FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kEmpty:
      return "You must define folder for processing";
    case FolderProblem::kNotFound:
      return "You specifiy not existing folder, please change it:\n" + job.folder;
    case FolderProblem::kNotManaged:
      return "You specify folder not managed by CVS:\n" + job.folder + fs::kSeparator +
             job.rootFileTail;
    case FolderProblem::kNone:
      break;
  }
  return std::string();
}

}  // namespace tarnmoss
