// tarnmoss-cli: the working-copy engine with its log on standard output.

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/check_text.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/text_log.h"
#include "engine/cvsroot.h"
#include "engine/folder_check.h"
#include "engine/runs.h"
#include "engine/survey.h"
#include "engine/text.h"
#include "platform/fs.h"
#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace tarnmoss::cli {

namespace {

constexpr int kExitRunErrors = 1;
constexpr int kExitUsage = 2;

// The checks of the wizard's first step; a failure is said on stderr in the command line's words.
bool FolderPasses(JobRecord& job, const std::string& typed) {
  const FolderProblem problem = CheckChosenFolder(job, typed);
  if (problem == FolderProblem::kNone) return true;
  WriteOwnText(stderr, "tarnmoss-cli: " + FolderProblemText(job, problem) + "\n");
  return false;
}

// A binding from the command line, or a message why it cannot be one.
bool TakeBinding(const std::string& argument, const char* what, std::string& binding) {
  const std::optional<std::string> taken = BindingFromArgument(argument);
  if (taken) {
    binding = *taken;
    return true;
  }
  WriteOwnText(stderr, std::string("tarnmoss-cli: ") + what +
                           " holds characters that the system's code page cannot hold\n");
  return false;
}

// A binding that is to be written must read back as written, and CVS must be able to use it
// unless forced; what is probably a mistake is said and the run goes on.
bool CanWriteBinding(const std::string& binding, bool force) {
  const std::string problem = NewBindingProblem(binding);
  if (!problem.empty()) {
    WriteOwnText(stderr, "tarnmoss-cli: " + problem + "\n");
    return false;
  }
  // The messages quote parts of the binding, which is in the Root files' code page.
  const std::string refusal = BindingForDisplay(ReadCvsroot(binding).problem);
  if (!refusal.empty() && !force) {
    WriteOwnText(stderr, "tarnmoss-cli: CVS cannot use NEW_CVSROOT: " + refusal +
                             "\ntarnmoss-cli: --force writes it as typed all the same\n");
    return false;
  }
  if (!refusal.empty())
    WriteOwnText(stderr, "tarnmoss-cli: warning: CVS cannot use NEW_CVSROOT: " + refusal + "\n");
  for (const std::string& warning : NewBindingWarnings(binding))
    WriteOwnText(stderr, "tarnmoss-cli: warning: " + BindingForDisplay(warning) + "\n");
  return true;
}

// The fields of a rebinding by field, in the Root files' code page, each value one that a
// binding CVS reads can hold, and at least one that changes something.
bool TakeFields(const FieldReplacements& typed, FieldReplacements& fields) {
  bool changes = false;
  for (const FieldReplacement& replacement : typed) {
    const std::string option = FieldOptionName(replacement.field);
    FieldReplacement taken{replacement.field, {}, {}};
    if (!TakeBinding(replacement.from, (option + " OLD").c_str(), taken.from) ||
        !TakeBinding(replacement.to, (option + " NEW").c_str(), taken.to))
      return false;
    for (const std::string* value : {&taken.from, &taken.to}) {
      const std::string problem = FieldValueProblem(taken.field, *value);
      if (!problem.empty()) {
        WriteOwnText(stderr, "tarnmoss-cli: " + option + ": " +
                                 Quoted(BindingForDisplay(*value)) + " is " + problem + "\n");
        return false;
      }
    }
    changes = changes || taken.from != taken.to;
    fields.push_back(std::move(taken));
  }
  if (!changes)
    WriteOwnText(stderr, "tarnmoss-cli: every field keeps its value: nothing would change\n");
  return changes;
}

// A binding to replace is only matched, never written; CVS writes none it refuses, so such a
// one is probably mistyped.
void WarnOfOldBinding(const std::string& binding) {
  const std::string refusal = BindingForDisplay(ReadCvsroot(binding).problem);
  if (!refusal.empty())
    WriteOwnText(stderr, "tarnmoss-cli: warning: CVS cannot use OLD_CVSROOT, so no Root file it "
                         "wrote holds it: " + refusal + "\n");
}

// Each binding with how many Root files hold it and where it was met first; the folders and
// Root files that could not be read count against the exit status.
int Survey(JobRecord& job) {
  TextLog errors(stderr, TextLog::Lines::kErrorsOnly);
  InterruptPump pump(job);
  CatchInterrupts(job.stopAsked);
  const BindingTally tally = SurveyBindings(job, errors, pump);
  int rootFiles = tally.unreadable();
  std::string text;
  for (const BindingCount& count : tally.MostFrequentFirst()) {
    rootFiles += count.rootFiles;
    text += std::to_string(count.rootFiles) + "\t" +
            EscapeForLog(BindingForDisplay(PasswordMasked(count.binding))) + "\t" +
            EscapeForLog(count.firstPath);
    if (!count.cvsProblem.empty())
      text += "\tCVS cannot use it: " + EscapeForLog(BindingForDisplay(count.cvsProblem));
    text += "\n";
  }
  text += "\n" + std::to_string(rootFiles) + " Root files, " +
          std::to_string(tally.MostFrequentFirst().size()) + " bindings, " +
          std::to_string(tally.unreadable()) + " Root files unreadable, " +
          std::to_string(job.errorCount) + " errors\n";
  WriteOwnText(stdout, text);
  if (InterruptStatus() != 0) return InterruptStatus();
  return tally.unreadable() == 0 && job.errorCount == 0 ? 0 : kExitRunErrors;
}

int RunJob(const Command& command) {
  JobRecord job;
  // A survey, like a cleaning, needs no working copy at the folder itself.
  const bool readsOwnBinding =
      command.kind == CommandKind::kRebind || command.kind == CommandKind::kShow;
  job.operation = readsOwnBinding ? kChangeRoot : kCleanTempFiles;
  job.currentRootNamed = command.fromRoot.has_value();
  const bool byField = !command.fields.empty();
  job.dryRun = command.dryRun;
  job.cvsBackups = command.cvsBackups;
  if (command.walkThreads) {
    // Threads asked for work whatever the file system's pace, while they pay.
    job.walkThreads = *command.walkThreads;
    job.slowRequest = kEveryRequestSlow;
  }
  if (command.kind == CommandKind::kRebind && byField &&
      !TakeFields(command.fields, job.fieldChanges))
    return kExitUsage;
  if (command.kind == CommandKind::kRebind && !byField &&
      (!TakeBinding(command.newRoot, "NEW_CVSROOT", job.newRoot) ||
       !CanWriteBinding(job.newRoot, command.force) ||
       (command.fromRoot && !TakeBinding(*command.fromRoot, "OLD_CVSROOT", job.currentRoot))))
    return kExitUsage;
  if (command.fromRoot) WarnOfOldBinding(job.currentRoot);
  if (!FolderPasses(job, command.folder)) return kExitUsage;
  // The check has read the folder's own binding into currentRoot, as a rebinding needs it.
  if (command.kind == CommandKind::kShow) {
    WriteOwnText(stdout,
                 BindingForDisplay(PasswordMasked(TrimTrailingSpace(job.currentRoot))) + "\n");
    return 0;
  }
  if (command.kind == CommandKind::kSurvey) return Survey(job);
  TextLog log(stdout);
  InterruptPump pump(job);
  CatchInterrupts(job.stopAsked);
  if (command.kind == CommandKind::kClean) {
    RunClean(job, log, pump);
  } else {
    RunRebind(job, log, pump);
  }
  // The summary ends without a line end, as the wizard's log shows it; a terminal wants one.
  WriteOwnText(stdout, "\n");
  if (InterruptStatus() != 0) return InterruptStatus();
  return job.errorCount == 0 ? 0 : kExitRunErrors;
}

int RunCommandLine(const std::vector<std::string>& args) {
  Command command;
  std::string message;
  if (!ParseArguments(args, command, message)) {
    WriteOwnText(stderr, "tarnmoss-cli: " + message + "\nTry 'tarnmoss-cli --help'.\n");
    return kExitUsage;
  }
  switch (command.kind) {
    case CommandKind::kHelp:
      WriteOwnText(stdout, HelpText());
      return 0;
    case CommandKind::kVersion:
      WriteOwnText(stdout, "tarnmoss-cli " TARNMOSS_VERSION "\n");
      return 0;
    default:
      return RunJob(command);
  }
}

// A run that ended on an exception (no memory left): the log of what it did, which the walk has
// written out, goes first, then the reason; the exit status says that the run failed.
int EndedUnexpectedly(const std::string& reason) {
  FinishStdout();
  WriteOwnText(stderr, "tarnmoss-cli: the run ended on an unexpected error" +
                           (reason.empty() ? std::string(".") : ": " + reason) + "\n");
  return kExitRunErrors;
}

int Main(const std::vector<std::string>& args) {
  fs::RaiseOpenFileLimit();
  PrepareStdout();
  int status;
  try {
    status = RunCommandLine(args);
  } catch (const std::exception& error) {
    return EndedUnexpectedly(error.what());
  } catch (...) {
    return EndedUnexpectedly({});
  }
  // Output lost on the way counts as an error of the run.
  if (!FinishStdout() && status == 0) return 1;
  return status;
}

}  // namespace

}  // namespace tarnmoss::cli

#ifdef _WIN32
// Arguments as the system holds them, in UTF-16: no name is squeezed into the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tarnmoss::wide::ToUtf8(argv[i]));
  return tarnmoss::cli::Main(args);
}
#else
int main(int argc, char** argv) { return tarnmoss::cli::Main({argv + 1, argv + argc}); }
#endif
