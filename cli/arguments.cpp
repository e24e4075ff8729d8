#include "cli/arguments.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_text.h"
#include "engine/job_record.h"

namespace tarnmoss::cli {

namespace {

enum Option : unsigned {
  kNoOptions = 0,
  kFromOption = 1,
  kDryRunOption = 2,
  kBackupsOption = 4,
  kJobsOption = 8,
  kForceOption = 16,
};

// More would hold more folders open ahead of the walk than any share rewards.
constexpr int kMaxWalkThreads = 256;

struct OptionForm {
  const char* name;
  Option option;
  // What its value stands for in the help, or nullptr when it takes none.
  const char* value;
};

// In the order the usage lines name them.
constexpr std::array<OptionForm, 5> kOptionForms = {{
    {"--dry-run", kDryRunOption, nullptr},
    {"--cvs-backups", kBackupsOption, nullptr},
    {"--force", kForceOption, nullptr},
    {"--from", kFromOption, "OLD_CVSROOT"},
    {"--jobs", kJobsOption, "N"},
}};

struct CommandForm {
  const char* name;
  CommandKind kind;
  unsigned options;
  // Each operand's name, in their order.
  std::array<const char*, 2> operands;
  // Lines after the first carry the help's indent.
  const char* description;
};

// One table serves the parser, the usage errors and the help text.
constexpr std::array<CommandForm, 4> kCommandForms = {{
    {"clean", CommandKind::kClean, kDryRunOption | kBackupsOption | kJobsOption,
     {"FOLDER", nullptr},
     "delete every file under FOLDER whose name begins with \".#.\"\n"
     "      --cvs-backups  also the regular files CVS keeps after a merge,\n"
     "                     \".#NAME.REVISION\" (.#main.c.1.4); never an editor's lock link"},
    {"rebind", CommandKind::kRebind, kDryRunOption | kForceOption | kFromOption | kJobsOption,
     {"FOLDER", "NEW_CVSROOT"},
     "rewrite every CVS/Root file under FOLDER that holds FOLDER's current\n"
     "      binding with NEW_CVSROOT, exactly as typed; FOLDER's own Root file goes last,\n"
     "      and not after a stop or an error, so that running the same command again\n"
     "      finishes the job. Where the repository path changes, absolute\n"
     "      CVS/Repository paths beside the rewritten Roots follow it.\n"
     "      NEW_CVSROOT is read first as CVS reads it: one that CVS would refuse is\n"
     "      refused with CVS's message, and forms that are probably mistakes (a\n"
     "      password, c:/path without a method, method options) get a warning\n"
     "      --force  write a NEW_CVSROOT that CVS would refuse all the same\n"
     "      --from OLD_CVSROOT  replace OLD_CVSROOT (with or without a line end)\n"
     "                          instead; FOLDER need not be a working copy itself"},
    {"show", CommandKind::kShow, kNoOptions, {"FOLDER", nullptr}, "print FOLDER's current binding"},
    {"survey", CommandKind::kSurvey, kJobsOption, {"FOLDER", nullptr},
     "list each distinct binding of the Root files under FOLDER, most frequent\n"
     "      first: how many Root files hold it, the binding (control characters\n"
     "      escaped, \\n its line end) and the first Root file holding it, then, for a\n"
     "      binding CVS cannot use, CVS's message; changes nothing"},
}};

std::string UsageLine(const CommandForm& form) {
  std::string line = std::string("tarnmoss-cli ") + form.name;
  for (const OptionForm& option : kOptionForms) {
    if (!(form.options & option.option)) continue;
    line += std::string(" [") + option.name;
    if (option.value != nullptr) line += std::string(" ") + option.value;
    line += "]";
  }
  for (const char* operand : form.operands)
    if (operand != nullptr) line += std::string(" ") + operand;
  return line;
}

// A count of threads, in decimal digits only.
std::optional<int> WalkThreads(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int threads = std::stoi(text);
  if (threads < 1 || threads > kMaxWalkThreads) return std::nullopt;
  return threads;
}

const OptionForm* OptionNamed(const std::string& name) {
  for (const OptionForm& option : kOptionForms)
    if (name == option.name) return &option;
  return nullptr;
}

// Sets the option in the command; false with the message for a value it cannot take.
bool TakeOption(Option option, const std::string& value, Command& command, std::string& message) {
  switch (option) {
    case kDryRunOption:
      command.dryRun = true;
      break;
    case kBackupsOption:
      command.cvsBackups = true;
      break;
    case kForceOption:
      command.force = true;
      break;
    case kFromOption:
      command.fromRoot = value;
      break;
    case kJobsOption:
      command.walkThreads = WalkThreads(value);
      if (!command.walkThreads) {
        message = "--jobs takes a number of threads from 1 to " + std::to_string(kMaxWalkThreads) +
                  ", not " + Quoted(value);
        return false;
      }
      break;
    case kNoOptions:
      break;
  }
  return true;
}

// The operands that are missing, by name, or those too many; empty when the count is right.
std::string OperandProblem(const CommandForm& form, const std::vector<std::string>& operands) {
  std::vector<const char*> names;
  for (const char* operand : form.operands)
    if (operand != nullptr) names.push_back(operand);
  if (operands.size() > names.size()) return "extra operand " + Quoted(operands[names.size()]);
  if (operands.size() == names.size()) return std::string();
  std::string missing = "missing";
  for (std::size_t i = operands.size(); i < names.size(); ++i)
    missing += std::string(i == operands.size() ? " " : " and ") + names[i];
  if (!operands.empty()) missing += " after " + Quoted(operands.back());
  return missing;
}

// Reads the options and operands after the command word, as a GNU tool reads them, except that
// options come first: a word that begins with "-" (not "-" alone) is an option until "--"
// ends them; --help and --version stand for themselves wherever they stand before it.
bool TakeCommandLine(const CommandForm& form, const std::vector<std::string>& args,
                     Command& command, std::string& message) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t next = 0; next < args.size(); ++next) {
    const std::string& arg = args[next];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      command.kind = arg == "--version" ? CommandKind::kVersion : CommandKind::kHelp;
      return true;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionForm* option = OptionNamed(name);
    if (option == nullptr) {
      message = "unknown option " + Quoted(name);
      return false;
    }
    if (!(form.options & option->option)) {
      message = std::string(form.name) + " takes no option " + Quoted(name);
      return false;
    }
    if (!operands.empty()) {
      message = "option " + Quoted(name) + " after the operands: options go before FOLDER";
      return false;
    }
    std::string value;
    if (option->value == nullptr && equals != std::string::npos) {
      message = "option " + Quoted(name) + " doesn't allow an argument";
      return false;
    }
    if (option->value != nullptr && equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (option->value != nullptr) {
      if (next + 1 >= args.size()) {
        message = "option " + Quoted(name) + " requires an argument";
        return false;
      }
      value = args[++next];
    }
    if (!TakeOption(option->option, value, command, message)) return false;
  }
  message = OperandProblem(form, operands);
  if (!message.empty()) return false;
  command.kind = form.kind;
  command.folder = operands[0];
  if (operands.size() == 2) command.newRoot = operands[1];
  return true;
}

}  // namespace

bool ParseArguments(std::vector<std::string> args, Command& command, std::string& message) {
  if (args.empty()) {
    message = "missing command";
    return false;
  }
  const std::string word = args.front();
  if (word == "--help" || word == "-h") {
    command.kind = CommandKind::kHelp;
    return true;
  }
  if (word == "--version") {
    command.kind = CommandKind::kVersion;
    return true;
  }
  for (const CommandForm& form : kCommandForms)
    if (word == form.name)
      return TakeCommandLine(form, {args.begin() + 1, args.end()}, command, message);
  message = (word.compare(0, 1, "-") == 0 ? "unknown option " : "unknown command ") + Quoted(word);
  return false;
}

std::string HelpText() {
  std::string text =
      "Usage: tarnmoss-cli COMMAND [OPTIONS] FOLDER [NEW_CVSROOT]\n"
      "Works on a CVS working copy; the run's log goes to standard output.\n"
      "\nCommands:\n";
  for (const CommandForm& form : kCommandForms) {
    text += "  " + UsageLine(form) + "\n      " + form.description + "\n";
  }
  text +=
      "\nOptions:\n"
      "  --dry-run  change nothing; the log says what a run would do (\"Would delete:\",\n"
      "             \"Would modify:\"), with the same figures\n"
      "  --jobs N   N threads make the walk's requests to the file system, ahead of it\n"
      "             (1: the walk alone). Many requests in flight pay off on a network\n"
      "             share or a cold disk. Without it, " +
      std::to_string(kDefaultWalkThreads) +
      " threads do while the file system\n"
      "             is slow to answer, and the walk alone while it answers from memory.\n"
      "             The log is the same either way\n"
      "  --help     show this help (after a command word too)\n"
      "  --version  show the version (after a command word too)\n"
      "\nNo folder is entered through a symbolic link, junction or other reparse point\n"
      "(\"Link not followed:\"); control characters in names are shown escaped (\\n, \\t, \\033).\n"
      "On Windows, output to a console is Unicode; redirected output is UTF-8.\n"
      "\nOptions stand before the operands; \"--\" ends them, so that a FOLDER may begin\n"
      "with \"-\". Messages and warnings go to standard error.\n"
      "\nExit status: 0 when the run counted no errors, 1 when it did (a folder that\n"
      "cannot be opened or listed is one), 2 for a wrong command line, folder or binding\n"
      "(a NEW_CVSROOT that CVS would refuse among them, unless --force),\n"
      "128+N when stopped by signal N (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM, 141 a closed\n"
      "output pipe); a stopped run still prints its summary.\n";
  return text;
}

}  // namespace tarnmoss::cli
