#include "engine/folder_check.h"

#include "engine/cvsroot.h"
#include "engine/root_file.h"
#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss {

namespace {

// The values CVS reads as yes or no.
bool IsCvsBool(const std::string& value) {
  for (const char* word : {"yes", "true", "on", "no", "false", "off"})
    if (EqualsIgnoringCase(value, word)) return true;
  return value == "0" || value == "1";
}

}  // namespace

FolderProblem CheckChosenFolder(JobRecord& job, const std::string& typed) {
  job.folder = StripTrailingSeparators(typed);
  // Named in the log as the system takes it where the text would lead elsewhere ("C:" followed by
  // "\name" would lie in the drive's root).
  if (const auto resolved = fs::ResolvedTypedFolder(typed); resolved && !job.folder.empty())
    job.folder = *resolved;
  // Opened afresh, by the text as typed: the "C:" that trimming leaves of "C:\" would be drive
  // C's current folder, not its root. The folder at the path now is the one the run works on.
  job.heldFolder = job.folder.empty() ? fs::Folder() : fs::Folder::Open(typed);
  if (!job.heldFolder.IsOpen())
    return typed.empty() ? FolderProblem::kEmpty : FolderProblem::kNotFound;
  if (job.operation != kChangeRoot || job.currentRootNamed || !job.fieldChanges.empty())
    return FolderProblem::kNone;
  const FirstLine own = ReadOwnBinding(job);
  switch (own.status) {
    case ReadStatus::kRead:
      // The binding goes on to the run as read.
      job.currentRoot = own.text;
      return FolderProblem::kNone;
    case ReadStatus::kMissing:
      return FolderProblem::kNotManaged;
    case ReadStatus::kUnreadable:
      return FolderProblem::kBindingUnreadable;
    case ReadStatus::kTooLong:
      break;
  }
  return FolderProblem::kBindingTooLong;
}

std::string FolderProblemMessage(const JobRecord& job, FolderProblem problem) {
  // Built from the job's fixed spelling, so its case may differ from the file found on Windows.
  const std::string rootFile = job.folder + fs::kSeparator + job.rootFileTail;
  switch (problem) {
    case FolderProblem::kEmpty:
      return "You must define folder for processing";
    case FolderProblem::kNotFound:
      return "You specifiy not existing folder, please change it:\n" + job.folder;
    case FolderProblem::kNotManaged:
      return "You specify folder not managed by CVS:\n" + rootFile;
    case FolderProblem::kBindingUnreadable:
      return "The CVSROOT of this folder cannot be read:\n" + rootFile;
    case FolderProblem::kBindingTooLong:
      return "The CVSROOT of this folder is longer than " + std::to_string(kMaxBindingLength) +
             " bytes:\n" + rootFile;
    case FolderProblem::kNone:
      break;
  }
  return std::string();
}

std::string NewBindingProblem(const std::string& binding) {
  // The length 4 is needed: without it the string would end at the NUL, and neither NUL nor Ctrl-Z
  // would be looked for.
  if (binding.find_first_of(std::string("\r\n\0\x1a", 4)) != std::string::npos)
    return "The new CVSROOT holds a line break, NUL or Ctrl-Z, after which a Root file's binding "
           "would not read back";
  // Exactly 65536 bytes still pass, as ReadFirstLine refuses only a line above its limit.
  if (binding.size() > kMaxBindingLength)
    return "The new CVSROOT is longer than " + std::to_string(kMaxBindingLength) + " bytes";
  return std::string();
}

std::vector<std::string> NewBindingWarnings(const std::string& binding) {
  std::vector<std::string> warnings;
  const Cvsroot root = ReadCvsroot(binding);
  if (!root.problem.empty()) return warnings;
  if (root.password && !root.password->empty())
    warnings.push_back("The new CVSROOT holds a password, which would stand in the clear in every "
                       "Root file it is written to");
  const char drive = root.host.size() == 1 ? root.host[0] : '\0';
  if (!root.method && ((drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z')) &&
      !root.user && root.port && root.port->empty())
    warnings.push_back("CVS reads the new CVSROOT as the ext method to the host `" +
                       std::string(1, drive) + "', not as a path on drive " +
                       std::string(1, drive) + ":");
  const std::vector<MethodOption> options = MethodOptions(root);
  std::string spelt;
  for (const MethodOption& option : options)
    spelt += (spelt.empty() ? "" : ";") + option.name + (option.value ? "=" + *option.value : "");
  if (!options.empty())
    warnings.push_back("CVS 1.11 ignores the method options of the new CVSROOT (" + spelt +
                       "); CVS 1.12.7 and later read them");
  const bool ext = root.access == CvsAccess::kExt || root.access == CvsAccess::kExtssh;
  for (const MethodOption& option : options) {
    if (EqualsIgnoringCase(option.name, "CVS_RSH") && !ext)
      warnings.push_back("CVS ignores CVS_RSH in the new CVSROOT: it takes it with the ext method "
                         "only");
    if (EqualsIgnoringCase(option.name, "CVS_SERVER") && !ext && root.access != CvsAccess::kFork)
      warnings.push_back("CVS ignores CVS_SERVER in the new CVSROOT: it takes it with the ext and "
                         "fork methods only");
    // CVS says so itself, and takes the binding.
    if (EqualsIgnoringCase(option.name, "Redirect") && !IsCvsBool(*option.value))
      warnings.push_back("CVSROOT: unrecognized value `" + *option.value + "' for `Redirect'");
  }
  return warnings;
}

}  // namespace tarnmoss
