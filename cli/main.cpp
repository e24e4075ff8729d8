// tarnmoss-cli: the working-copy engine with its log on standard output.

#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/text_log.h"
#include "engine/folder_check.h"
#include "engine/runs.h"
#include "platform/fs.h"

namespace tarnmoss::cli {

namespace {

constexpr int kExitRunErrors = 1;
constexpr int kExitUsage = 2;

// The checks of the wizard's first step; a failure's message goes to stderr.
bool FolderPasses(JobRecord& job, const std::string& typed) {
  const FolderProblem problem = CheckChosenFolder(job, typed);
  if (problem == FolderProblem::kNone) return true;
  std::fprintf(stderr, "%s\n", FolderProblemMessage(job, problem).c_str());
  return false;
}

int RunJob(const Command& command) {
  JobRecord job;
  job.operation = command.kind == CommandKind::kClean ? kCleanTempFiles : kChangeRoot;
  job.currentRootNamed = command.fromRoot.has_value();
  if (!FolderPasses(job, command.folder)) return kExitUsage;
  if (command.kind == CommandKind::kShow) {
    WriteOwnText(stdout, PrepareRebind(job) + "\n");
    return 0;
  }
  TextLog log(stdout);
  InterruptPump pump(job);
  CatchInterrupts();
  if (command.kind == CommandKind::kClean) {
    RunClean(job, log, pump);
  } else {
    if (command.fromRoot)
      job.currentRoot = *command.fromRoot;
    else
      PrepareRebind(job);
    job.newRoot = command.newRoot;
    RunRebind(job, log, pump);
  }
  if (InterruptStatus() != 0) return InterruptStatus();
  return job.errorCount == 0 ? 0 : kExitRunErrors;
}

int RunCommandLine(int argc, const char* const* argv) {
  Command command;
  std::string message;
  if (!ParseArguments(argc, argv, command, message)) {
    std::fprintf(stderr, "tarnmoss-cli: %s\nTry 'tarnmoss-cli --help'.\n", message.c_str());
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

}  // namespace

}  // namespace tarnmoss::cli

int main(int argc, char** argv) {
  tarnmoss::fs::RaiseOpenFileLimit();
  tarnmoss::cli::PrepareStdout();
  const int status = tarnmoss::cli::RunCommandLine(argc, argv);
  // Output lost on the way counts as an error of the run.
  if (!tarnmoss::cli::FinishStdout() && status == 0) return 1;
  return status;
}
