#pragma once
// The checks a chosen folder must pass before a run.

#include <string>
#include <vector>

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
// for the job's operation: a rebinding needs the folder's own binding, unless one was named or
// it goes by field.
// The folder stays open in the job for the run, and a binding read goes to currentRoot.
FolderProblem CheckChosenFolder(JobRecord& job, const std::string& typed);

// The user-facing text for a problem (empty for kNone).
std::string FolderProblemMessage(const JobRecord& job, FolderProblem problem);

// Why a new binding cannot be written, or the empty text: only a binding that reads back as
// written may go into Root files (no line end, NUL or Ctrl-Z inside it, no longer than a read
// takes).
std::string NewBindingProblem(const std::string& binding);

// What is probably a mistake in a new binding that CVS takes (ReadCvsroot finds no problem): a
// password, which every Root file would hold in the clear; "c:/path" without a method, which CVS
// reads as ext to the host "c"; method options, which CVS 1.11 ignores, and options CVS ignores
// with the binding's method; CVS's own warning about an option's value. None names a password.
std::vector<std::string> NewBindingWarnings(const std::string& binding);

}  // namespace tarnmoss
