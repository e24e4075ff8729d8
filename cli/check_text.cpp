/*
 * Words the error messages of the command line: Quoted makes a typed or stored string fit to show,
 * and FolderProblemText builds on it to explain why a folder cannot be used.
 */
#include "cli/check_text.h"

#include "engine/root_file.h"
#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss::cli {

std::string Quoted(const std::string& text) { return "'" + EscapeForLog(text) + "'"; }

// Returns the bare reason, without a line end, and an empty string for kNone.
std::string FolderProblemText(const JobRecord& job, FolderProblem problem) {
  const std::string rootFile = Quoted(job.folder + fs::kSeparator + job.rootFileTail);
  switch (problem) {
    case FolderProblem::kEmpty:
      return "FOLDER is empty";
    case FolderProblem::kNotFound:
      return "cannot open the folder " + Quoted(job.folder);
    case FolderProblem::kNotManaged:
      return "not a CVS working copy: " + rootFile + " is missing";
    case FolderProblem::kBindingUnreadable:
      return "cannot read the binding in " + rootFile;
    case FolderProblem::kBindingTooLong:
      return "the binding in " + rootFile + " is longer than " +
             std::to_string(kMaxBindingLength) + " bytes";
    case FolderProblem::kNone:
      break;
  }
  return std::string();
}

}  // namespace tarnmoss::cli
