/*
 * Turns the words after the program's name into a Command, and writes the usage and help texts.
 * ParseArguments finds the row of kCommandForms whose name is the first word, lets TakeOptions
 * strip the leading options from the list, and then requires exactly the row's number of operands.
 * Because the same rows feed UsageLine and HelpText, a changed row alters parsing and both texts
 * together. Nothing is printed here: errors travel back through the message.
 */
#include "cli/arguments.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_record.h"

namespace tarnmoss::cli {

namespace {

// Bits OR-ed together in a form's options, so each value must be a separate power of two. For
// example, rebind holds 2 | 1 | 8 = 11, which leaves out bit 4, so --cvs-backups is not taken
// there.
enum Option : unsigned {
  kNoOptions = 0,
  kFromOption = 1,
  kDryRunOption = 2,
  kBackupsOption = 4,
  kJobsOption = 8,
};

// More would hold more folders open ahead of the walk than any share rewards.
constexpr int kMaxWalkThreads = 256;

struct CommandForm {
  const char* name;
  CommandKind kind;
  unsigned options;
  const char* operands;
  // Must agree with the words in operands, and be at least 1, since ParseArguments reads the first
  // operand without a further check.
  int operandCount;
  // Lines after the first carry the help's indent.
  const char* description;
};

// One table serves the parser, the usage errors and the help text.
constexpr std::array<CommandForm, 4> kCommandForms = {{
    {"clean", CommandKind::kClean, kDryRunOption | kBackupsOption | kJobsOption, "FOLDER", 1,
     "delete every file under FOLDER whose name begins with \".#.\"\n"
     "      --cvs-backups  also the regular files CVS keeps after a merge,\n"
     "                     \".#NAME.REVISION\" (.#main.c.1.4); never an editor's lock link"},
    {"rebind", CommandKind::kRebind, kDryRunOption | kFromOption | kJobsOption,
     "FOLDER NEW_CVSROOT", 2,
     "rewrite every CVS/Root file under FOLDER that holds FOLDER's current\n"
     "      binding with NEW_CVSROOT, taken as typed; FOLDER's own Root file goes last,\n"
     "      and not after a stop or an error, so that running the same command again\n"
     "      finishes the job. Where\n"
     "      the repository path changes, absolute CVS/Repository paths beside the\n"
     "      rewritten Roots follow it\n"
     "      --from OLD_CVSROOT  replace OLD_CVSROOT (with or without a line end)\n"
     "                          instead; FOLDER need not be a working copy itself"},
    {"show", CommandKind::kShow, kNoOptions, "FOLDER", 1, "print FOLDER's current binding"},
    {"survey", CommandKind::kSurvey, kJobsOption, "FOLDER", 1,
     "list each distinct binding of the Root files under FOLDER, most frequent\n"
     "      first: how many Root files hold it, the binding (control characters\n"
     "      escaped, \\n its line end) and the first Root file holding it; changes nothing"},
}};

// For the clean row this gives "tarnmoss-cli clean [--dry-run] [--cvs-backups] [--jobs N] FOLDER".
std::string UsageLine(const CommandForm& form) {
  std::string line = std::string("tarnmoss-cli ") + form.name + " ";
  if (form.options & kDryRunOption) line += "[--dry-run] ";
  if (form.options & kBackupsOption) line += "[--cvs-backups] ";
  if (form.options & kFromOption) line += "[--from OLD_CVSROOT] ";
  if (form.options & kJobsOption) line += "[--jobs N] ";
  return line + form.operands;
}

// A count of threads, in decimal digits only.
std::optional<int> WalkThreads(const std::string& text) {
  // std::stoi throws on empty text and on numbers too big for an int; the checks for emptiness,
  // digits and at most three characters rule out both. Leading zeros pass within that length:
  // "008" is 8, while "0008" is refused.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int threads = std::stoi(text);
  // Three digits still allow 0 and 257 to 999, which are refused here.
  if (threads < 1 || threads > kMaxWalkThreads) return std::nullopt;
  return threads;
}

// Takes the options that stand before the operands; the rest are operands, taken as typed even
// when they begin with "-" ("--" ends the options explicitly). A wrong value gets its own
// message; a missing one leaves it empty for the usage line.
bool TakeOptions(const CommandForm& form, std::vector<std::string>& args, Command& command,
                 std::string& message) {
  // Counts the words used up so far. The list itself stays untouched until the end, so the
  // reference to the current word remains valid in the loop.
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    // An option counts only when the form has its bit; otherwise it falls through to the last
    // branch and becomes an operand. "show --dry-run DIR" thus ends with two operands instead of
    // one and gets the usage line.
    if ((form.options & kDryRunOption) && arg == "--dry-run") {
      command.dryRun = true;
      ++next;
    } else if ((form.options & kBackupsOption) && arg == "--cvs-backups") {
      command.cvsBackups = true;
      ++next;
    } else if ((form.options & kFromOption) && arg == "--from") {
      if (next + 1 >= args.size()) return false;
      // The next word is the value whatever it looks like, even "--". When the option is repeated,
      // the last value wins.
      command.fromRoot = args[next + 1];
      next += 2;
    } else if ((form.options & kFromOption) && arg.compare(0, 7, "--from=") == 0) {
      // "--from=" with nothing after it still sets fromRoot, to an empty string, which differs
      // from the option not being given.
      command.fromRoot = arg.substr(7);
      ++next;
    } else if ((form.options & kJobsOption) &&
               (arg == "--jobs" || arg.compare(0, 7, "--jobs=") == 0)) {
      const bool joined = arg != "--jobs";
      if (!joined && next + 1 >= args.size()) return false;
      const std::string value = joined ? arg.substr(7) : args[next + 1];
      command.walkThreads = WalkThreads(value);
      if (!command.walkThreads) {
        message = "--jobs takes a number of threads from 1 to " +
                  std::to_string(kMaxWalkThreads) + ", not '" + value + "'";
        return false;
      }
      next += joined ? 1 : 2;
    } else {
      // The first word that is no option of this form ends the scan, so options typed after the
      // folder are operands too: "clean DIR --dry-run" fails on the operand count.
      break;
    }
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(next));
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
  for (const CommandForm& form : kCommandForms) {
    if (word != form.name) continue;
    args.erase(args.begin());
    // The options must be taken first, as the size compared here is that of the operands left
    // over. On failure the command may already hold some options, so callers should use it only
    // after true.
    if (!TakeOptions(form, args, command, message) ||
        static_cast<int>(args.size()) != form.operandCount) {
      // Only a bad --jobs value has set a message by now. The caller has to pass the message in
      // empty, or its old text would stand in place of the usage line.
      if (message.empty()) message = "usage: " + UsageLine(form);
      return false;
    }
    command.kind = form.kind;
    command.folder = args[0];
    if (form.operandCount == 2) command.newRoot = args[1];
    return true;
  }
  // Reached when no row matched. An empty first word compares unequal to "-" and is reported as an
  // unknown command.
  message = (word.compare(0, 1, "-") == 0 ? "unknown option '" : "unknown command '") + word + "'";
  return false;
}

std::string HelpText() {
  std::string text =
      "Usage: tarnmoss-cli COMMAND [OPTIONS] FOLDER [NEW_CVSROOT]\n"
      "Works on a CVS working copy; the run's log goes to standard output.\n"
      "\nCommands:\n";
  // The six spaces here indent only a description's first line; its further lines bring their own.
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
      "  --help     show this help\n"
      "  --version  show the version\n"
      "\nNo folder is entered through a symbolic link, junction or other reparse point\n"
      "(\"Link not followed:\"); control characters in names are shown escaped (\\n, \\t, \\033).\n"
      "On Windows, output to a console is Unicode; redirected output is UTF-8.\n"
      "\nExit status: 0 when the run counted no errors, 1 when it did (a folder that\n"
      "cannot be opened or listed is one), 2 for a wrong command line, folder or binding,\n"
      "128+N when stopped by signal N (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM, 141 a closed\n"
      "output pipe); a stopped run still prints its summary.\n";
  return text;
}

}  // namespace tarnmoss::cli
