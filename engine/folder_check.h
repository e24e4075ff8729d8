#pragma once
// The checks a chosen folder must pass before a run.

#include <string>

#include "engine/job_record.h"

namespace tarnmoss {

enum class FolderProblem {
  kNone,
  kEmpty,              // nothing typed
  kNotFound,           // nothing exists at the folder
  kNotManaged,         // rebinding only: no Root file in the folder's CVS folder
  kBindingUnreadable,  // rebinding only: the folder's Root file exists but cannot be read
  kBindingTooLong,     // rebinding only: its first line is longer than any CVSROOT could be
};

// Stores the typed text, without trailing separators, as the job's folder and checks it
// for the job's operation: a rebinding needs the folder's own binding, unless one was named.
// The folder stays open in the job for the run, and a binding read goes to currentRoot.
FolderProblem CheckChosenFolder(JobRecord& job, const std::string& typed);

// The user-facing text for a problem (empty for kNone).
std::string FolderProblemMessage(const JobRecord& job, FolderProblem problem);

// Why a new binding cannot be written, or the empty text: only a binding that reads back as
// written may go into Root files (no line end, NUL or Ctrl-Z inside it, no longer than a read
// takes).
std::string NewBindingProblem(const std::string& binding);

}  // namespace tarnmoss
