#pragma once
// The command line of tarnmoss-cli: one command word, its options and its operands.

#include <optional>
#include <string>
#include <vector>

#include "engine/field_change.h"

namespace tarnmoss::cli {

enum class CommandKind { kHelp, kVersion, kClean, kRebind, kShow, kSurvey };

struct Command {
  CommandKind kind = CommandKind::kHelp;
  std::string folder;
  // Rebinding only, exactly as typed.
  std::string newRoot;
  // Rebinding only: the binding to replace, named instead of read from the folder.
  std::optional<std::string> fromRoot;
  // Rebinding by field, in place of newRoot: each as typed.
  FieldReplacements fields;
  // Rebinding only: a new binding that CVS would refuse is written all the same.
  bool force = false;
  bool dryRun = false;
  // Cleaning only: CVS's own merge backups too.
  bool cvsBackups = false;
  // Threads for the walk, when given; the engine's default otherwise.
  std::optional<int> walkThreads;
};

// Fills the command from the arguments after the program's name; on a usage error returns
// false and says in the message what is wrong.
bool ParseArguments(std::vector<std::string> args, Command& command, std::string& message);

// The text of --help, lines ending in LF.
std::string HelpText();

// The option that names the field in a rebinding by field ("--host").
const char* FieldOptionName(CvsrootField field);

}  // namespace tarnmoss::cli
