#include "cli/arguments.h"

#include <array>
#include <vector>

namespace tarnmoss::cli {

namespace {

struct CommandForm {
  const char* name;
  CommandKind kind;
  const char* operands;
  int operandCount;
  // Lines after the first carry the help's indent.
  const char* description;
};

// One table serves the parser, the usage errors and the help text.
constexpr std::array<CommandForm, 3> kCommandForms = {{
    {"clean", CommandKind::kClean, "FOLDER", 1,
     "delete every file under FOLDER whose name begins with \".#.\""},
    {"rebind", CommandKind::kRebind, "FOLDER NEW_CVSROOT", 2,
     "rewrite every CVS/Root file under FOLDER that holds FOLDER's current\n"
     "      binding with NEW_CVSROOT, taken as typed"},
    {"show", CommandKind::kShow, "FOLDER", 1, "print FOLDER's current binding"},
}};

std::string UsageLine(const CommandForm& form) {
  return std::string("tarnmoss-cli ") + form.name + " " + form.operands;
}

}  // namespace

bool ParseArguments(int argc, const char* const* argv, Command& command, std::string& message) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    message = "missing command";
    return false;
  }
  const std::string& word = args.front();
  if (word == "--help" || word == "-h") {
    command.kind = CommandKind::kHelp;
    return true;
  }
  if (word == "--version") {
    command.kind = CommandKind::kVersion;
    return true;
  }
  for (const CommandForm& form : kCommandForms) {
    if (word != form.name) continue;
    // Operands are taken as typed, even when they begin with "-".
    if (static_cast<int>(args.size()) - 1 != form.operandCount) {
      message = "usage: " + UsageLine(form);
      return false;
    }
    command.kind = form.kind;
    command.folder = args[1];
    if (form.operandCount == 2) command.newRoot = args[2];
    return true;
  }
  message = (word.compare(0, 1, "-") == 0 ? "unknown option '" : "unknown command '") + word + "'";
  return false;
}

std::string HelpText() {
  std::string text =
      "Usage: tarnmoss-cli COMMAND FOLDER [NEW_CVSROOT]\n"
      "Works on a CVS working copy; the run's log goes to standard output.\n"
      "\nCommands:\n";
  for (const CommandForm& form : kCommandForms) {
    text += "  " + UsageLine(form) + "\n      " + form.description + "\n";
  }
  text +=
      "\nOptions:\n"
      "  --help     show this help\n"
      "  --version  show the version\n"
      "\nExit status: 0 when the run counted no errors, 1 when it did, 2 for a wrong\n"
      "command line or folder, 130 when stopped by an interrupt (Ctrl-C); a stopped\n"
      "run still prints its summary.\n";
  return text;
}

}  // namespace tarnmoss::cli
