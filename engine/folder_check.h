#pragma once
// The checks a chosen folder must pass before a run.

#include <string>

#include "engine/job_record.h"

namespace tarnmoss {

enum class FolderProblem {
  kNone,
  kEmpty,       // nothing typed
  kNotFound,    // nothing exists at the folder
  kNotManaged,  // rebinding only: no Root file in the folder's CVS folder
};

// Stores the typed text, without trailing separators, as the job's folder and checks it
// for the job's operation. Texts too long for the platform count as not found.
FolderProblem CheckChosenFolder(JobRecord& job, const std::string& typed);

// The user-facing text for a problem (empty for kNone).
std::string FolderProblemMessage(const JobRecord& job, FolderProblem problem);

}  // namespace tarnmoss
