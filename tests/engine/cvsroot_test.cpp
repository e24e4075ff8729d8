/*
 * Checks the CVSROOT reader against a table of roots, and the table against a real cvs. Each row
 * holds a root, the path rules to read it by and the message, access method and directory
 * expected, often with the separate fields. Two parameterised tests run over the rows: one
 * compares what was read, the other writes the root back and compares the text. Outside Windows a
 * further test runs cvs on the rows marked for it, with a script in place of the remote shell and
 * server, and compares what cvs printed or handed on with the same row.
 */
#include "engine/cvsroot.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#endif

namespace tarnmoss {
namespace {

using testing::TempTree;

// Where a row's verdict comes from: Debian's cvs, which CvsAgreesWithTheTable runs over the row,
// or Windows' reading of paths, which CVS for Windows makes and Debian's cvs does not.
enum class Asked { kDebianCvs, kWindowsCvs };

// A field that the root does not hold at all is nullptr.
struct Fields {
  // Kept in the root's own spelling, so ":PServer:" gives "PServer". nullptr means no method was
  // written; ":;ext:" gives "", with the name left in the options.
  const char* method;
  // The raw text from the first ';' on, empty parts included, as in ";;CVS_SERVER=/usr/bin/cvs;".
  // The table test compares it without Field(), so "" and not nullptr stands for none; host and
  // path follow the same rule.
  const char* options;
  // "" where an '@' stands with nothing before it, as in ":EXT:@host/cvs"; nullptr where there is
  // no '@'.
  const char* user;
  // "" for "u:@h", which still counts as a password: the ext method refuses it.
  const char* password;
  const char* host;
  // "" where a ':' follows the host without a port, as in "h.invalid:/cvs"; nullptr where the path
  // follows the host directly, as in "h.invalid/cvs".
  const char* port;
  // The path as written, trailing separators included; RootRow's directory is the trimmed form.
  const char* path;
};

// Rows are filled in by position, so reordering these members changes the meaning of every row.
struct RootRow {
  const char* root;
  // Also picks the path rules the root is read with, through RulesOf.
  Asked asked;
  // What CVS says of it: kTakes, or its message.
  const char* verdict;
  // The method after case and defaults are settled: "PServer" gives kPserver, and a root without a
  // method gives kExt or kLocal. It is kUnknown where the name is not recognised or its closing
  // ':' is absent.
  CvsAccess access;
  // Without a value the fields go unchecked. A row that cvs is asked about and takes must have
  // them, since CvsAgreesWithTheTable asserts it.
  std::optional<Fields> fields;
  // The path without its trailing separators or a final "/.": "/srv/cvs root /./" becomes
  // "/srv/cvs root ", while "/" alone stays. It is checked for refused roots too.
  const char* directory;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in RootRow's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const RootRow& row, std::ostream* out) { *out << "'" << row.root << "'"; }

constexpr const char* kTakes = "";
constexpr const char* N = nullptr;
constexpr Asked kCvs = Asked::kDebianCvs;
constexpr Asked kWindows = Asked::kWindowsCvs;
// Leaves a row's fields unchecked; it does not say that the root has none.
const std::optional<Fields> kAny;

// Rows use this text unfilled as a marker: Verdict recognises it and puts the port in place of its
// single '%'.
const char* const kPortMessage =
    "CVSROOT may only specify a positive, non-zero, integer port (not `%'). Perhaps you entered "
    "a relative pathname?";
const char* const kPathSpec =
    "CVSROOT requires a path spec: :(gserver|kserver|pserver):[[user][:password]@]host[:[port]]/"
    "path [:(ext|server):][[user]@]host[:]/path";

// The port message for a port text.
std::string PortMessage(const std::string& port) {
  // The replacement relies on the '%' being there: without one, find gives npos and replace
  // throws.
  std::string message = kPortMessage;
  return message.replace(message.find('%'), 1, port);
}

// A root that the two readings judge differently stands twice: "c:\\cvs" is refused under kCvs and
// taken under kWindows.
const RootRow kRows[] = {
    // The forms CVS takes: a port, a password, an empty user, '@' and ':' in the path, options.
    {":pserver:anna@cvs.example.invalid:/srv/cvs", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"pserver", "", "anna", N, "cvs.example.invalid", "", "/srv/cvs"}, "/srv/cvs"},
    {":pserver:anna@cvs.example.invalid:2401/srv/cvs/", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"pserver", "", "anna", N, "cvs.example.invalid", "2401", "/srv/cvs/"}, "/srv/cvs"},
    {":pserver:u@h.invalid:65535/cvs", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"pserver", "", "u", N, "h.invalid", "65535", "/cvs"}, "/cvs"},
    {":pserver:u:secret@h.invalid:/cvs", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"pserver", "", "u", "secret", "h.invalid", "", "/cvs"}, "/cvs"},
    {":pserver::secret@h.invalid:/cvs", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"pserver", "", "", "secret", "h.invalid", "", "/cvs"}, "/cvs"},
    {":PServer:u@h.invalid/cvs", kCvs, kTakes, CvsAccess::kPserver,
     Fields{"PServer", "", "u", N, "h.invalid", N, "/cvs"}, "/cvs"},
    {":ext:host:/cvs/a@b/c", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", "", N, N, "host", "", "/cvs/a@b/c"}, "/cvs/a@b/c"},
    {":ext:host:/cvs/a@b", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", "", N, N, "host", "", "/cvs/a@b"}, "/cvs/a@b"},
    {":ext:bob@host:/cvs/x:y/", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", "", "bob", N, "host", "", "/cvs/x:y/"}, "/cvs/x:y"},
    {":EXT:@host/cvs", kCvs, kTakes, CvsAccess::kExt, Fields{"EXT", "", "", N, "host", N, "/cvs"},
     "/cvs"},
    {":ext;CVS_RSH=ssh:bob@host:/r", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", ";CVS_RSH=ssh", "bob", N, "host", "", "/r"}, "/r"},
    {":ext;;CVS_SERVER=/usr/bin/cvs;:host:/cvs", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", ";;CVS_SERVER=/usr/bin/cvs;", N, N, "host", "", "/cvs"}, "/cvs"},
    {":ext;Redirect=maybe:host:/cvs", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext", ";Redirect=maybe", N, N, "host", "", "/cvs"}, "/cvs"},
    // Empty pieces before the method are passed over.
    {":;ext:host:/cvs", kCvs, kTakes, CvsAccess::kExt, Fields{"", ";ext", N, N, "host", "", "/cvs"},
     "/cvs"},
    {":pserver;proxy=proxy.invalid;proxyport=3128:u@h.invalid:/cvs", kCvs, kTakes,
     CvsAccess::kPserver,
     Fields{"pserver", ";proxy=proxy.invalid;proxyport=3128", "u", N, "h.invalid", "", "/cvs"},
     "/cvs"},
    {":extssh:u@host:2222/cvs", kCvs, kTakes, CvsAccess::kExtssh,
     Fields{"extssh", "", "u", N, "host", "2222", "/cvs"}, "/cvs"},
    {":ext=ssh:host:/cvs", kCvs, kTakes, CvsAccess::kExt,
     Fields{"ext=ssh", "", N, N, "host", "", "/cvs"}, "/cvs"},
    {":gserver:h.invalid:/cvs", kCvs, kTakes, CvsAccess::kGserver,
     Fields{"gserver", "", N, N, "h.invalid", "", "/cvs"}, "/cvs"},
    {":kserver:h.invalid:1234/cvs", kCvs, kTakes, CvsAccess::kKserver,
     Fields{"kserver", "", N, N, "h.invalid", "1234", "/cvs"}, "/cvs"},
    {":server:host:/cvs", kCvs, kTakes, CvsAccess::kServer,
     Fields{"server", "", N, N, "host", "", "/cvs"}, "/cvs"},
    // No method: ext where a '/' stands after the start, local otherwise.
    {"bob@host:/var/lib/cvs", kCvs, kTakes, CvsAccess::kExt,
     Fields{N, "", "bob", N, "host", "", "/var/lib/cvs"}, "/var/lib/cvs"},
    {"c:/cvs", kCvs, kTakes, CvsAccess::kExt, Fields{N, "", N, N, "c", "", "/cvs"}, "/cvs"},
    {"/srv/cvs/", kCvs, kTakes, CvsAccess::kLocal, Fields{N, "", N, N, "", N, "/srv/cvs/"},
     "/srv/cvs"},
    // A blank is the path's; a final "/." goes.
    {":local:/srv/cvs root /./", kCvs, kTakes, CvsAccess::kLocal,
     Fields{"local", "", N, N, "", N, "/srv/cvs root /./"}, "/srv/cvs root "},
    {":local:/", kCvs, kTakes, CvsAccess::kLocal, Fields{"local", "", N, N, "", N, "/"}, "/"},
    {":fork:/srv/cvs", kCvs, kTakes, CvsAccess::kFork, Fields{"fork", "", N, N, "", N, "/srv/cvs"},
     "/srv/cvs"},

    // What CVS refuses, with its message. The fields are read all the same where CVS could split
    // the root.
    {":psever:bob@h:/cvs", kCvs, "Unknown method (`psever') in CVSROOT.", CvsAccess::kUnknown,
     Fields{"psever", "", "bob", N, "h", "", "/cvs"}, "/cvs"},
    {"::/cvs", kCvs, "Unknown method (`') in CVSROOT.", CvsAccess::kUnknown, kAny, "/cvs"},
    {":pserver", kCvs, "No closing `:' on method in CVSROOT.", CvsAccess::kUnknown, kAny, ""},
    {":pserver:u@h:0/cvs", kCvs, kPortMessage, CvsAccess::kPserver, kAny, "/cvs"},
    {":pserver:u@h:99999/cvs", kCvs, kPortMessage, CvsAccess::kPserver, kAny, "/cvs"},
    {":pserver:u@h:65536/cvs", kCvs, kPortMessage, CvsAccess::kPserver, kAny, "/cvs"},
    {":pserver:u@h:2401:/cvs", kCvs, kPortMessage, CvsAccess::kPserver,
     Fields{"pserver", "", "u", N, "h", "2401:", "/cvs"}, "/cvs"},
    {":pserver:u@h:-1/cvs", kCvs, kPortMessage, CvsAccess::kPserver, kAny, "/cvs"},
    // CVSNT's drive after the host: the drive is the path's.
    {":pserver:u@h:c:/cvs", kCvs, kPortMessage, CvsAccess::kPserver,
     Fields{"pserver", "", "u", N, "h", "", "c:/cvs"}, "c:/cvs"},
    {":ext:u:pw@h:/cvs", kCvs,
     "CVSROOT password specification is only valid for pserver connection method.",
     CvsAccess::kExt, Fields{"ext", "", "u", "pw", "h", "", "/cvs"}, "/cvs"},
    {":ext:u:@h:/cvs", kCvs,
     "CVSROOT password specification is only valid for pserver connection method.",
     CvsAccess::kExt, Fields{"ext", "", "u", "", "h", "", "/cvs"}, "/cvs"},
    {":ext:h:2401/cvs", kCvs,
     "CVSROOT port specification is only valid for extssh, gserver, kserver and pserver "
     "connection methods.",
     CvsAccess::kExt, kAny, "/cvs"},
    {":ext:h:", kCvs, kPathSpec, CvsAccess::kExt, Fields{"ext", "", N, N, "h", "", ""}, ""},
    {":pserver:anna@host", kCvs, kPathSpec, CvsAccess::kPserver, kAny, ""},
    {":pserver:u@h:c:", kCvs, kPathSpec, CvsAccess::kPserver,
     Fields{"pserver", "", "u", N, "h", "c:", ""}, ""},
    {":ext:u@:/cvs", kCvs, "Missing or bad hostname in CVSROOT.", CvsAccess::kExt, kAny, "/cvs"},
    {":ext:/cvs", kCvs, "Missing or bad hostname in CVSROOT.", CvsAccess::kExt, kAny, "/cvs"},
    {":pserver:u@h_x:/cvs", kCvs, "Missing or bad hostname in CVSROOT.", CvsAccess::kPserver, kAny,
     "/cvs"},
    {":ext;proxy=p:h:/c", kCvs,
     "CVSROOT proxy specification is only valid for gserver and pserver connection methods.",
     CvsAccess::kExt, kAny, "/c"},
    {":pserver;proxyport=3128:u@h:/c", kCvs, "Proxy port specified in CVSROOT without proxy host.",
     CvsAccess::kPserver, kAny, "/c"},
    {":pserver;proxy=p;proxyport=0:u@h:/c", kCvs,
     "CVSROOT may only specify a positive, non-zero, integer proxy port (not `0').",
     CvsAccess::kPserver, kAny, "/c"},
    {":pserver;proxy=bad_host:u@h:/c", kCvs, "Invalid proxy hostname: bad_host",
     CvsAccess::kPserver, kAny, "/c"},
    {":ext;foo=1:h:/c", kCvs, "Unknown option (`foo') in CVSROOT.", CvsAccess::kExt, kAny, "/c"},
    {":ext;CVS_RSH:h:/c", kCvs, "Option (`CVS_RSH') has no argument in CVSROOT.", CvsAccess::kExt,
     kAny, "/c"},
    {":ext:h:/.", kCvs, "Missing directory in CVSROOT.", CvsAccess::kExt, kAny, ""},
    {":local:relative", kCvs,
     "CVSROOT must be an absolute pathname (not `relative') when using local access method.",
     CvsAccess::kLocal, kAny, "relative"},
    {"relative", kCvs,
     "CVSROOT must be an absolute pathname (not `relative') when using local access method.",
     CvsAccess::kLocal, Fields{N, "", N, N, "", N, "relative"}, "relative"},
    {"", kCvs, "CVSROOT must be an absolute pathname (not `') when using local access method.",
     CvsAccess::kLocal, Fields{N, "", N, N, "", N, ""}, ""},
    {":fork:", kCvs, "CVSROOT must be an absolute pathname (not `') when using fork access method.",
     CvsAccess::kFork, kAny, ""},
    // Drive paths are Windows' only.
    {":local:c:\\cvs", kCvs,
     "CVSROOT must be an absolute pathname (not `c:\\cvs') when using local access method.",
     CvsAccess::kLocal, kAny, "c:\\cvs"},
    {"c:\\cvs", kCvs,
     "CVSROOT must be an absolute pathname (not `c:\\cvs') when using local access method.",
     CvsAccess::kLocal, kAny, "c:\\cvs"},

    // Windows: a backslash separates too, and an absolute path may stand after a drive.
    {":local:c:\\cvs\\", kWindows, kTakes, CvsAccess::kLocal,
     Fields{"local", "", N, N, "", N, "c:\\cvs\\"}, "c:\\cvs"},
    {"c:\\cvs", kWindows, kTakes, CvsAccess::kLocal, Fields{N, "", N, N, "", N, "c:\\cvs"},
     "c:\\cvs"},
    {"\\\\server\\share\\cvs", kWindows, kTakes, CvsAccess::kLocal, kAny, "\\\\server\\share\\cvs"},
    {":local:c:\\", kWindows, kTakes, CvsAccess::kLocal, kAny, "c:\\"},
    {":fork:d:/repos/", kWindows, kTakes, CvsAccess::kFork, kAny, "d:/repos"},
    {"c:/cvs", kWindows, kTakes, CvsAccess::kExt, Fields{N, "", N, N, "c", "", "/cvs"}, "/cvs"},
    {"c:cvs", kWindows,
     "CVSROOT must be an absolute pathname (not `c:cvs') when using local access method.",
     CvsAccess::kLocal, kAny, "c:cvs"},
    {":local:cvs\\", kWindows,
     "CVSROOT must be an absolute pathname (not `cvs') when using local access method.",
     CvsAccess::kLocal, kAny, "cvs"},
    // A remote root's path starts at a '/' only.
    {":pserver:u@h:c:\\cvs", kWindows, kPathSpec, CvsAccess::kPserver, kAny, ""},
};

// The rules come from the row and not from the platform the test runs on, so the Windows rows are
// checked everywhere.
PathRules RulesOf(const RootRow& row) {
  return row.asked == kWindows ? PathRules::kWindows : PathRules::kPosix;
}

// The verdict with a port message's port put in from the root.
std::string Verdict(const RootRow& row) {
  // Compares the text, not the pointer; any other verdict is returned as the row has it.
  if (std::string(row.verdict) != kPortMessage) return row.verdict;
  const std::string root = row.root;
  // Starting at the '@' skips the colons of the method and of a password. A row with the port
  // message therefore needs an '@', and its first '/' must be the one that ends the port.
  const std::size_t colon = root.find(':', root.find('@'));
  // In ":pserver:u@h:2401:/cvs" the colon is at 12 and the '/' at 18, so 5 characters from 13 on
  // give "2401:". For "u@h:c:/cvs" the message names "c:", although the row's fields count the
  // drive to the path.
  return PortMessage(root.substr(colon + 1, root.find('/') - colon - 1));
}

// Keeps absent and empty apart: nullptr becomes nullopt, "" an empty string that is present.
std::optional<std::string> Field(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

class CvsrootTableTest : public ::testing::TestWithParam<RootRow> {};

TEST_P(CvsrootTableTest, ReadsTheRootAsCvsDoes) {
  const RootRow& row = GetParam();
  const Cvsroot root = ReadCvsroot(row.root, RulesOf(row));
  EXPECT_EQ(root.problem, Verdict(row));
  EXPECT_EQ(root.access, row.access);
  EXPECT_EQ(RepositoryDirectory(root, RulesOf(row)), row.directory);
  // Going straight from the text must give the same directory as going through the parsed root.
  EXPECT_EQ(CvsrootDirectory(row.root, RulesOf(row)), row.directory);
  if (row.fields) {
    const Fields& fields = *row.fields;
    EXPECT_EQ(root.method, Field(fields.method));
    EXPECT_EQ(root.options, fields.options);
    EXPECT_EQ(root.user, Field(fields.user));
    EXPECT_EQ(root.password, Field(fields.password));
    EXPECT_EQ(root.host, fields.host);
    EXPECT_EQ(root.port, Field(fields.port));
    EXPECT_EQ(root.path, fields.path);
  }
}

// Written back, every root is the text it was, with the line end a Root file gave it or without.
TEST_P(CvsrootTableTest, SpellsTheRootBackByteForByte) {
  const RootRow& row = GetParam();
  // The second form must give the same verdict as well, so the line end may not slip into a path
  // or port that a message quotes.
  for (const std::string& binding : {std::string(row.root), std::string(row.root) + "\n"}) {
    const Cvsroot root = ReadCvsroot(binding, RulesOf(row));
    EXPECT_EQ(CvsrootText(root), binding);
    EXPECT_EQ(root.problem, Verdict(row));
  }
}

// No name generator is given, so tests are named by row index, and a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Roots, CvsrootTableTest, ::testing::ValuesIn(kRows));

TEST(CvsrootTest, MethodOptionsInTheirOrderWithoutEmptyParts) {
  // The empty parts here are the one between the first two semicolons and the one after the last,
  // which leaves three options.
  const std::vector<MethodOption> options =
      MethodOptions(ReadCvsroot(":ext;;CVS_RSH=ssh;proxy;CVS_SERVER=a=b;:host:/cvs"));
  // Has to be an ASSERT: with fewer options the indexing below would run past the end.
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].name, "CVS_RSH");
  EXPECT_EQ(options[0].value, "ssh");
  EXPECT_EQ(options[1].name, "proxy");
  // An option without '=' has no value at all, as opposed to an empty one.
  EXPECT_EQ(options[1].value, std::nullopt);
  EXPECT_EQ(options[2].name, "CVS_SERVER");
  // Only the first '=' separates name from value.
  EXPECT_EQ(options[2].value, "a=b");
  EXPECT_TRUE(MethodOptions(ReadCvsroot("host:/cvs")).empty());
}

#ifndef _WIN32
// What Debian's cvs makes of a root before it connects: `cvs -d ROOT version` with a remote
// shell and a server of the test's own, which record what cvs hands them and end.
class AskedCvs {
 public:
  // The script writes its arguments one to a line, then the first line cvs sends it, and ends
  // without replying, so no real server is needed.
  AskedCvs() {
    tree_.MakeFile("ssh",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$@\" > \"$TARNMOSS_SEEN.args\"\n"
                   "IFS= read -r line\n"
                   "printf '%s\\n' \"$line\" > \"$TARNMOSS_SEEN.input\"\n");
    // cvs starts the script as a program, which needs the execute bit.
    chmod(tree_.Path("ssh").c_str(), 0755);
  }

  struct Answer {
    bool refused = false;
    // Its messages before it connects, each without "cvs version: ", joined by blanks.
    std::string messages;
    // What it ran over the remote shell (or as the fork method's server) and the first request
    // it sent there ("Root DIRECTORY").
    std::vector<std::string> remoteArguments;
    // Without its line end; empty if the script never ran.
    std::string firstRequest;
    // The local repository it looked for.
    std::string localDirectory;
  };

  Answer Ask(const std::string& root) const {
    // One AskedCvs serves all rows, so records left by an earlier root would otherwise be read as
    // this one's.
    for (const char* seen : {"seen.args", "seen.input"}) std::remove(tree_.Path(seen).c_str());
    const std::string output = tree_.Path("output");
    // This is the whole environment of the child: a CVSROOT or CVS_RSH set by whoever runs the
    // tests does not reach cvs, and HOME in the tree keeps their .cvsrc out. PATH finds the script
    // first under the name ssh, CVS_SERVER names it for the fork method, and LC_ALL=C keeps the
    // system's messages in the English matched below.
    const std::vector<std::string> environment = {
        "HOME=" + tree_.root(),
        "PATH=" + tree_.root() + ":/usr/bin:/bin",
        "CVS_RSH=ssh",
        "CVS_SERVER=" + tree_.Path("ssh"),
        "TARNMOSS_SEEN=" + tree_.Path("seen"),
        "LC_ALL=C",
    };
    const std::vector<std::string> arguments = {"timeout", "60", "cvs", "-d", root, "version"};
    Run(arguments, environment, output);
    Answer answer;
    std::istringstream lines(Read(output));
    const std::string prefix = "cvs version: ";
    const std::string aborted = "cvs [version aborted]: ";
    const std::string missing = "/CVSROOT: No such file or directory";
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, prefix.size(), prefix) == 0)
        answer.messages += (answer.messages.empty() ? "" : " ") + line.substr(prefix.size());
      // Only the abort that quotes this very root counts as a refusal; failing later, as on a
      // missing repository, does not.
      if (line == aborted + "Bad CVSROOT: `" + root + "'.") answer.refused = true;
      // From "cvs [version aborted]: /srv/cvs/CVSROOT: No such file or directory" this keeps
      // "/srv/cvs". The size test comes first because the subtraction after it would wrap round on
      // a shorter line.
      if (line.compare(0, aborted.size(), aborted) == 0 && line.size() > missing.size() &&
          line.compare(line.size() - missing.size(), missing.size(), missing) == 0)
        answer.localDirectory =
            line.substr(aborted.size(), line.size() - aborted.size() - missing.size());
    }
    std::istringstream remote(Read(tree_.Path("seen.args")));
    for (std::string line; std::getline(remote, line);) answer.remoteArguments.push_back(line);
    answer.firstRequest = Read(tree_.Path("seen.input"));
    // Drops the newline the script's printf added; pop_back on an empty string would be undefined.
    if (!answer.firstRequest.empty()) answer.firstRequest.pop_back();
    return answer;
  }

 private:
  // Returns void because the ASSERT macros need it. A failed one leaves only Run, and Ask then
  // still reads whatever output there is.
  static void Run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& output) {
    // Holds pointers into the caller's strings, which must live until the spawn; posix_spawn wants
    // char* but does not write through them.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input to read, cvs cannot sit waiting at a prompt.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Actions run in the order added, so this must follow the open of 1; before it, the error
    // messages would go to the test's own output and not to the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // posix_spawn does not search PATH, hence the full path; timeout then finds cvs through the
    // PATH in envp. Failure comes back as the return value, not in errno.
    const int spawned =
        posix_spawn(&child, "/usr/bin/timeout", &actions, nullptr, argv.data(), envp.data());
    // Done ahead of the assertion, which may return.
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot run cvs";
    // Only timeout's own status is judged: cvs also ends with an error on roots it refuses, and
    // Ask goes by its output.
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // timeout's own status when cvs hung: 124.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << "cvs did not end";
  }

  // A file that does not exist reads as empty, which is how Ask learns that the script was not
  // run.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Holds the script, cvs's output and the script's records, and is the HOME cvs sees.
  TempTree tree_;
};

// The table holds what CVS does: each row asked of Debian's cvs gets CVS's verdict and message,
// and where cvs goes on to a remote shell, a server or a local repository, it names the user,
// host, port and directory the row reads.
TEST(CvsAgreesWithTheTable, EveryRowAskedOfDebiansCvs) {
  const AskedCvs cvs;
  for (const RootRow& row : kRows) {
    if (row.asked != kCvs) continue;
    SCOPED_TRACE(row.root);
    const AskedCvs::Answer answer = cvs.Ask(row.root);
    const std::string verdict = Verdict(row);
    EXPECT_EQ(answer.refused, !verdict.empty());
    // A refused root gets no further than its messages, so there is nothing else to compare.
    if (answer.refused) {
      EXPECT_EQ(answer.messages, verdict);
      continue;
    }
    // Every row CVS takes spells out its fields.
    ASSERT_TRUE(row.fields.has_value());
    const Fields& fields = *row.fields;
    std::vector<std::string> remote;
    switch (row.access) {
      case CvsAccess::kLocal:
        // cvs names the directory only when it finds no CVSROOT in it, so the paths of the local
        // rows must not be repositories on the machine running the test.
        EXPECT_EQ(answer.localDirectory, row.directory);
        break;
      case CvsAccess::kFork:
        EXPECT_EQ(answer.firstRequest, std::string("Root ") + row.directory);
        break;
      case CvsAccess::kExt:
      case CvsAccess::kExtssh:
        // An empty user, as in ":EXT:@host/cvs", is treated as none and adds no "-l".
        if (fields.user != nullptr && *fields.user != '\0')
          remote.insert(remote.end(), {"-l", fields.user});
        // For ":extssh:u@host:2222/cvs" the expected start is -l u -p 2222 -- host. The ext method
        // refuses a port, so it has none to pass.
        if (row.access == CvsAccess::kExtssh && fields.port != nullptr && *fields.port != '\0')
          remote.insert(remote.end(), {"-p", fields.port});
        remote.insert(remote.end(), {"--", fields.host});
        // Guards the iterator arithmetic below, which would pass the end if cvs gave fewer
        // arguments or never ran the shell.
        ASSERT_GE(answer.remoteArguments.size(), remote.size());
        // Compares only the leading arguments; the command cvs wants run on the host comes after
        // them and is not checked.
        EXPECT_EQ(std::vector<std::string>(answer.remoteArguments.begin(),
                                           answer.remoteArguments.begin() +
                                               static_cast<std::ptrdiff_t>(remote.size())),
                  remote);
        EXPECT_EQ(answer.firstRequest, std::string("Root ") + row.directory);
        break;
      default:
        // pserver, gserver, kserver and server connect themselves: only the verdict shows.
        break;
    }
  }
}
#endif

}  // namespace
}  // namespace tarnmoss
