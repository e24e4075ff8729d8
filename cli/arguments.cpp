/*
 * Turns the words after the program's name into a Command, or into a message that says what is
 * wrong with them, and writes the help from the same tables. ParseArguments deals with a leading
 * help or version word, then looks up the forms of the command word and hands the rest to
 * TakeCommandLine. That reads word by word and passes each option to TakeOption, which stores it
 * in the Command. Which form applies is known only after the last word, so the options are checked
 * twice: against all forms of the word while reading, and against the chosen form at the end.
 * Nothing here opens the folder.
 */
#include "cli/arguments.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_text.h"
#include "engine/cvsroot.h"
#include "engine/job_record.h"

namespace tarnmoss::cli {

namespace {

// Each option is one bit, so that a form's options fit one unsigned and are tested with &: clean
// takes 2 | 4 | 8 = 14. A new option needs the next free power of two.
enum Option : unsigned {
  kNoOptions = 0,
  kFromOption = 1,
  kDryRunOption = 2,
  kBackupsOption = 4,
  kJobsOption = 8,
  kForceOption = 16,
  // Any of the fields a rebinding by field replaces.
  kFieldOption = 32,
};

// More would hold more folders open ahead of the walk than any share rewards.
constexpr int kMaxWalkThreads = 256;
// The help fits a terminal of 80 columns.
constexpr std::size_t kHelpWidth = 79;

// The name holds its dashes, as it is compared with the typed word and printed as it stands. A
// value that is not nullptr also tells the parser to take the next word when no '=' follows the
// name.
struct OptionForm {
  const char* name;
  Option option;
  // What its value stands for in the help, or nullptr when it takes none.
  const char* value;
  // kFieldOption: the field.
  CvsrootField field;
};

// In the order the usage lines name them.
constexpr std::array<OptionForm, 10> kOptionForms = {{
    {"--dry-run", kDryRunOption, nullptr, {}},
    {"--cvs-backups", kBackupsOption, nullptr, {}},
    {"--force", kForceOption, nullptr, {}},
    {"--from", kFromOption, "OLD_CVSROOT", {}},
    {"--jobs", kJobsOption, "N", {}},
    {"--method", kFieldOption, "OLD=NEW", CvsrootField::kMethod},
    {"--user", kFieldOption, "OLD=NEW", CvsrootField::kUser},
    {"--host", kFieldOption, "OLD=NEW", CvsrootField::kHost},
    {"--port", kFieldOption, "OLD=NEW", CvsrootField::kPort},
    {"--path", kFieldOption, "OLD=NEW", CvsrootField::kPath},
}};

// Unused operand slots are nullptr. Each form names FOLDER first, and TakeCommandLine relies on
// that when it fills the command.
struct CommandForm {
  const char* name;
  CommandKind kind;
  unsigned options;
  // Each operand's name, in their order.
  std::array<const char*, 2> operands;
  // Lines after the first carry the help's indent.
  const char* description;
};

// One table serves the parser, the usage errors and the help text. A command word may have two
// forms: a field option given takes the form with field options.
constexpr std::array<CommandForm, 5> kCommandForms = {{
    {"clean", CommandKind::kClean, kDryRunOption | kBackupsOption | kJobsOption,
     {"FOLDER", nullptr},
     "delete every file under FOLDER whose name begins with \".#.\"\n"
     "      --cvs-backups  also the regular files CVS keeps after a merge,\n"
     "                     \".#NAME.REVISION\" (.#main.c.1.4); never an editor's\n"
     "                     lock link"},
    {"rebind", CommandKind::kRebind, kDryRunOption | kForceOption | kFromOption | kJobsOption,
     {"FOLDER", "NEW_CVSROOT"},
     "rewrite every CVS/Root file under FOLDER that holds FOLDER's current\n"
     "      binding with NEW_CVSROOT, exactly as typed; FOLDER's own Root file goes\n"
     "      last, and not after a stop or an error, so that running the same\n"
     "      command again finishes the job. Where the repository path changes,\n"
     "      absolute CVS/Repository paths beside the rewritten Roots follow it.\n"
     "      NEW_CVSROOT is read first as CVS reads it: one that CVS would refuse is\n"
     "      refused with CVS's message, and forms that are probably mistakes (a\n"
     "      password, c:/path without a method, method options) get a warning\n"
     "      --force  write a NEW_CVSROOT that CVS would refuse all the same\n"
     "      --from OLD_CVSROOT  replace OLD_CVSROOT (with or without a line end)\n"
     "                          instead; FOLDER need not be a working copy itself"},
    {"rebind", CommandKind::kRebind, kDryRunOption | kJobsOption | kFieldOption,
     {"FOLDER", nullptr},
     "move bindings by field, FIELD one or more of --method OLD=NEW,\n"
     "      --user OLD=NEW, --host OLD=NEW, --port OLD=NEW and --path OLD=NEW:\n"
     "      every CVS/Root file under FOLDER whose binding holds each OLD value\n"
     "      (the method CVS takes it for; the host in any case; a path OLD or a\n"
     "      folder below it; an empty user or port: none) gets the NEW values,\n"
     "      and keeps every other field, and its line end, as it spells them; an\n"
     "      empty NEW user or port drops it. A Root whose new binding CVS would\n"
     "      refuse is an error and is left; one CVS cannot use at all is skipped.\n"
     "      FOLDER need not be a working copy itself; its own Root goes last, and\n"
     "      absolute CVS/Repository paths follow each Root's own path, as above"},
    {"show", CommandKind::kShow, kNoOptions, {"FOLDER", nullptr},
     "print FOLDER's current binding, a password in it as ****"},
    {"survey", CommandKind::kSurvey, kJobsOption, {"FOLDER", nullptr},
     "list each distinct binding of the Root files under FOLDER, most frequent\n"
     "      first: how many Root files hold it, the binding (control characters\n"
     "      escaped, \\n its line end, a password as ****), the first Root file\n"
     "      holding it and, for one CVS cannot use, CVS's message; changes nothing"},
}};

// The usage line, broken before the operands where it would not fit the help.
std::string UsageLine(const CommandForm& form) {
  std::string line = std::string("  tarnmoss-cli ") + form.name;
  // The column of the first option's bracket: "  tarnmoss-cli rebind" is 21 long, so 22. It must
  // be taken before the options make the line longer.
  const std::size_t operandsIndent = line.size() + 1;
  for (const OptionForm& option : kOptionForms) {
    // The field options are left out here and appear once as FIELD... among the operands, without
    // brackets, since the form needs at least one of them.
    if (!(form.options & option.option) || option.option == kFieldOption) continue;
    line += std::string(" [") + option.name;
    if (option.value != nullptr) line += std::string(" ") + option.value;
    line += "]";
  }
  std::string operands;
  if (form.options & kFieldOption) operands += " FIELD...";
  for (const char* operand : form.operands)
    if (operand != nullptr) operands += std::string(" ") + operand;
  // The first rebind form comes to 75 columns with its options and 94 with its operands, so it is
  // broken. The padding is one short of the indent because the operands begin with a space of
  // their own.
  if (line.size() + operands.size() > kHelpWidth)
    line += "\n" + std::string(operandsIndent - 1, ' ');
  return line + operands;
}

// A count of threads, in decimal digits only.
std::optional<int> WalkThreads(const std::string& text) {
  // These checks must come before stoi, which throws on text without digits or a number too large,
  // and would accept a sign, leading blanks or trailing letters. Three digits are enough for the
  // limit; "007" passes as 7.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int threads = std::stoi(text);
  if (threads < 1 || threads > kMaxWalkThreads) return std::nullopt;
  return threads;
}

// OLD=NEW, cut at the first '='; for a path at the first that an absolute path follows, so
// that a path may hold '='.
std::optional<FieldReplacement> Replacement(CvsrootField field, const std::string& value) {
  // This first '=' stays the cut when the search below finds nothing better.
  std::size_t equals = value.find('=');
  // With "/a=b=/c" the first '=' is followed by "b=/c", which is no absolute path, so the cut
  // moves to the second: OLD is "/a=b" and NEW is "/c".
  if (field == CvsrootField::kPath)
    for (std::size_t at = equals; at != std::string::npos; at = value.find('=', at + 1))
      if (IsAbsolutePath(std::string_view(value).substr(at + 1))) {
        equals = at;
        break;
      }
  // Only a missing '=' is refused here. Either side may be empty: "=8" gives an empty OLD and the
  // NEW value "8".
  if (equals == std::string::npos) return std::nullopt;
  return FieldReplacement{field, value.substr(0, equals), value.substr(equals + 1)};
}

// Only the full name matches, so "--dry" is unknown. The pointer leads into the constant table and
// stays valid for the whole run.
const OptionForm* OptionNamed(const std::string& name) {
  for (const OptionForm& option : kOptionForms)
    if (name == option.name) return &option;
  return nullptr;
}

// Sets the option in the command; false with the message for a value it cannot take.
bool TakeOption(const OptionForm& option, const std::string& value, Command& command,
                std::string& message) {
  switch (option.option) {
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
      // A second --from replaces the first, and "--from=" sets an empty binding, which differs
      // from no --from at all.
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
    case kFieldOption: {
      // Unlike --from and --jobs, where the last one given wins, a repeated field is an error.
      // Each field therefore stands at most once in the command.
      for (const FieldReplacement& given : command.fields)
        if (given.field == option.field) {
          message = "option " + Quoted(option.name) + " given twice";
          return false;
        }
      std::optional<FieldReplacement> replacement = Replacement(option.field, value);
      if (!replacement) {
        message = "option " + Quoted(option.name) + " takes OLD=NEW, not " + Quoted(value);
        return false;
      }
      // A list that is no longer empty is also what makes TakeCommandLine choose the form by
      // field.
      command.fields.push_back(std::move(*replacement));
      break;
    }
    // No entry of the option table has this value; the case is there so that the switch names each
    // enumerator.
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
  // Only the first operand too many is named.
  if (operands.size() > names.size()) return "extra operand " + Quoted(operands[names.size()]);
  if (operands.size() == names.size()) return std::string();
  // For the plain rebind, no operands give "missing FOLDER and NEW_CVSROOT", and wc alone gives
  // "missing NEW_CVSROOT after 'wc'".
  std::string missing = "missing";
  for (std::size_t i = operands.size(); i < names.size(); ++i)
    missing += std::string(i == operands.size() ? " " : " and ") + names[i];
  if (!operands.empty()) missing += " after " + Quoted(operands.back());
  return missing;
}

// The command word's forms: one, or two of which a field option chooses the second.
struct CommandForms {
  // Must be set before options() is called; ParseArguments sees to that by going on only with a
  // word it found.
  const CommandForm* plain = nullptr;
  // Stays nullptr for a command word with a single form.
  const CommandForm* byField = nullptr;
  // The union of both forms, for the time while it is still open which of them is meant.
  unsigned options() const { return plain->options | (byField ? byField->options : 0); }
};

// Reads the options and operands after the command word, as a GNU tool reads them, except that
// options come first: a word that begins with "-" (not "-" alone) is an option until "--"
// ends them; --help and --version stand for themselves wherever they stand before it.
bool TakeCommandLine(const CommandForms& forms, const std::vector<std::string>& args,
                     Command& command, std::string& message) {
  std::vector<std::string> operands;
  // Kept for the check against the chosen form, as a field option may come after one that does not
  // go with it.
  std::vector<const OptionForm*> given;
  bool optionsEnded = false;
  for (std::size_t next = 0; next < args.size(); ++next) {
    const std::string& arg = args[next];
    // Only the first "--" is dropped; a second one is an operand.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    // The words after this one are not looked at, but an error in an earlier word has already been
    // returned.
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
    if (!(forms.options() & option->option)) {
      message = std::string(forms.plain->name) + " takes no option " + Quoted(name);
      return false;
    }
    // A FOLDER has been read by now, so an operand that begins with "-" can only follow "--".
    if (!operands.empty()) {
      message = "option " + Quoted(name) + " after the operands: options go before FOLDER";
      return false;
    }
    std::string value;
    // The test is for the '=' and not for a value, so "--dry-run=" is refused too.
    if (option->value == nullptr && equals != std::string::npos) {
      message = "option " + Quoted(name) + " doesn't allow an argument";
      return false;
    }
    if (option->value != nullptr && equals != std::string::npos) {
      // The name ends at the first '=', so "--host=old=new" leaves "old=new" as the value.
      value = arg.substr(equals + 1);
    } else if (option->value != nullptr) {
      if (next + 1 >= args.size()) {
        message = "option " + Quoted(name) + " requires an argument";
        return false;
      }
      // Moves the loop past the value, which is taken whatever it begins with: "--jobs -1" fails
      // in WalkThreads, not as an unknown option.
      value = args[++next];
    }
    if (!TakeOption(*option, value, command, message)) return false;
    given.push_back(option);
  }
  // byField is not nullptr when there are fields: a field option gets past the check against
  // options() only if one of the word's forms takes it.
  const CommandForm& form = command.fields.empty() ? *forms.plain : *forms.byField;
  // This catches "rebind --force --host a=b": --force belongs to the plain form, so it passed the
  // first check, but the form by field does not take it.
  for (const OptionForm* option : given)
    if (!(form.options & option->option)) {
      message = "option " + Quoted(option->name) + " does not go with the field options";
      return false;
    }
  // The message serves as the result here, so it is left empty on success.
  message = OperandProblem(form, operands);
  if (!message.empty()) return false;
  command.kind = form.kind;
  // The count of operands is right by now, so the first exists; a second exists only in the plain
  // rebind.
  command.folder = operands[0];
  if (operands.size() == 2) command.newRoot = operands[1];
  return true;
}

}  // namespace

// When this returns false, the command may already hold options read before the error, so it is to
// be used only after true.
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
  CommandForms forms;
  // There is no break, because a second match fills byField. The plain form must therefore stand
  // before the form by field in the table, and a third form of one word would overwrite the
  // second.
  for (const CommandForm& form : kCommandForms)
    if (word == form.name) (forms.plain == nullptr ? forms.plain : forms.byField) = &form;
  if (forms.plain != nullptr)
    return TakeCommandLine(forms, {args.begin() + 1, args.end()}, command, message);
  message = (word.compare(0, 1, "-") == 0 ? "unknown option " : "unknown command ") + Quoted(word);
  return false;
}

// The kind of option is tested first because the other entries have a zero field, which could
// equal a real one. The text returned is a constant, so the caller has nothing to free.
const char* FieldOptionName(CvsrootField field) {
  for (const OptionForm& option : kOptionForms)
    if (option.option == kFieldOption && option.field == field) return option.name;
  return "";
}

std::string HelpText() {
  std::string text =
      "Usage: tarnmoss-cli COMMAND [OPTIONS] FOLDER [NEW_CVSROOT]\n"
      "Works on a CVS working copy; the run's log goes to standard output.\n"
      "\nCommands:\n";
  // The commands appear in the table's order, and rebind twice, once for each form. A description
  // indents its own later lines, so only its first gets the indent here.
  for (const CommandForm& form : kCommandForms) {
    text += UsageLine(form) + "\n      " + form.description + "\n";
  }
  text +=
      "\nOptions:\n"
      "  --dry-run  change nothing; the log says what a run would do (\"Would\n"
      "             delete:\", \"Would modify:\"), with the same figures\n"
      "  --jobs N   N threads make the walk's requests to the file system, ahead of\n"
      "             it (1: the walk alone). Many requests in flight pay off on a\n"
      "             network share or a cold disk. Without it, " +
      std::to_string(kDefaultWalkThreads) +
      " threads do while the\n"
      "             file system is slow to answer, and the walk alone while it\n"
      "             answers from memory. The log is the same either way\n"
      "  --help     show this help (after a command word too)\n"
      "  --version  show the version (after a command word too)\n"
      "\nNo folder is entered through a symbolic link, a junction or another reparse\n"
      "point that names another place (\"Link not followed:\"); OneDrive's and other\n"
      "such folders that are the folder itself are walked. Control characters in\n"
      "names are shown escaped (\\n, \\t, \\033). On Windows, output to a console is\n"
      "Unicode; redirected output is UTF-8.\n"
      "\nOptions stand before the operands; \"--\" ends them, so that a FOLDER may begin\n"
      "with \"-\". Messages and warnings go to standard error.\n"
      "\nExit status: 0 when the run counted no errors, 1 when it did (a folder that\n"
      "cannot be opened or listed is one), 2 for a wrong command line, folder or\n"
      "binding (a NEW_CVSROOT that CVS would refuse among them, unless --force, or\n"
      "a field value no binding can hold), 128+N when stopped by signal N (130\n"
      "Ctrl-C, 129 SIGHUP, 143 SIGTERM, 141 a closed output pipe); a stopped run\n"
      "still prints its summary.\n";
  return text;
}

}  // namespace tarnmoss::cli
