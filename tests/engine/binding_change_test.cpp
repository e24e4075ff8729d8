/*
 * Checks how one Root line is judged and rewritten when a working copy's binding moves, and what
 * is refused or hidden along the way. A job goes into a BindingChange, a first line goes to its
 * Plan, and the RootPlan that comes back is compared by kind, text and the two paths. The first
 * tests change a binding field by field and run from a table of cases, with further cases for
 * Windows paths. After them come the change that compares the whole text, the check of single
 * field values, and the masking of a password for display.
 */
#include "engine/binding_change.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/root_file.h"
#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

using Kind = RootPlan::Kind;

// The method is matched in any case but written as given here: from pserver, ":PSERVER:x@h:/cvs"
// matches and becomes ":ext:x@h:/cvs". A Root that names no method matches the one CVS takes for
// it, which is ext for "x@h:/cvs" and local for "/cvs".
FieldReplacement Method(std::string from, std::string to) {
  return {CvsrootField::kMethod, std::move(from), std::move(to)};
}
// An empty `from` matches a binding without a user, and an empty `to` drops the user. A password
// stays where it was, so dropping d from "d:pw@h" leaves ":pw@h".
FieldReplacement User(std::string from, std::string to) {
  return {CvsrootField::kUser, std::move(from), std::move(to)};
}
// The host is compared as a whole: old.example.com does not match old.example.com.au.
FieldReplacement Host(std::string from, std::string to) {
  return {CvsrootField::kHost, std::move(from), std::move(to)};
}
// Both values are texts but are compared as numbers, so "2401" matches a Root that spells it
// "02401".
FieldReplacement Port(std::string from, std::string to) {
  return {CvsrootField::kPort, std::move(from), std::move(to)};
}
// A trailing separator on either value makes no difference: "/cvs" to "/srv/cvs/" turns "/cvs/a"
// into "/srv/cvs/a", with one separator at the join. One at the end of the Root's own path is
// kept.
FieldReplacement Path(std::string from, std::string to) {
  return {CvsrootField::kPath, std::move(from), std::move(to)};
}

// Names the host alone, so method, user, password, options, port and path must come through the
// cases that use it unchanged.
const FieldReplacements kServerMove = {Host("old.example.com", "cvs.example.net")};

// One Root's first line, as read with its line end, under a rebinding by field; what the plan
// says of it. `after` is the content written, or otherwise why not.
struct FieldCase {
  // Identifies the case in a failure's output, through PrintTo.
  const char* name;
  // A binding is rewritten when it matches every field given here. In OnlyChoosingAnother the host
  // matches but the method is pserver, not ext, so the result is kOther.
  FieldReplacements fields;
  std::string line;
  // "\n", "\r\n", or empty for a file that ends without one.
  std::string lineEnd;
  // kOther is a binding the change does not concern, kDone one that already has the new values.
  // kUnusable means that CVS cannot use the binding as it stands, kRefused that the rewritten one
  // would not do.
  Kind kind;
  // Empty for kOther and kDone, which report no problem.
  std::string after;
  // The repository path before and after the change, without a trailing separator even where the
  // Root has one. For kDone the old path is worked out backwards: "/srv/cvs/b" under "/cvs" to
  // "/srv/cvs" gives "/cvs/b". Both are empty for kOther, kUnusable and kRefused.
  std::string oldPath;
  std::string newPath;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in FieldCase's namespace.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

// Empty, as the cases carry their whole input. It lets the Windows cases below run through the
// same test body.
class FieldChangePlanTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldChangePlanTest, RewritesTheGivenFieldsAndKeepsTheRest) {
  const FieldCase& c = GetParam();
  JobRecord job;
  job.fieldChanges = c.fields;
  FirstLine line;
  line.status = ReadStatus::kRead;
  // The text ends in a plain "\n" whichever line end the file has, and the real one travels in
  // lineEnd. A CRLF Root therefore arrives as text with "\n" and lineEnd "\r\n", and its new
  // content must end in "\r\n". With no line end, nothing is added to either.
  line.text = c.line + (c.lineEnd.empty() ? "" : "\n");
  line.lineEnd = c.lineEnd;

  // The BindingChange is a temporary that is gone after this statement, so the plan must not
  // depend on it for what is checked below.
  const RootPlan plan = BindingChange(job).Plan(line);

  EXPECT_EQ(plan.kind, c.kind);
  // One expected text serves both outcomes: the content when there is a rewrite, otherwise the
  // problem. For kOther and kDone this also checks that the problem is empty.
  EXPECT_EQ(c.kind == Kind::kRewrite ? plan.content : plan.problem, c.after);
  EXPECT_EQ(plan.oldPath, c.oldPath);
  EXPECT_EQ(plan.newPath, c.newPath);
}

// A lead-in followed by CVS's own wording. Changing pserver to ext would leave port 2401 in
// ":ext:carol@h:2401/cvs", which CVS does not accept for ext.
const char* const kExtPort =
    "CVS would refuse its new binding: CVSROOT port specification is only valid for extssh, "
    "gserver, kserver and pserver connection methods.";
const char* const kExtPassword =
    "CVS would refuse its new binding: CVSROOT password specification is only valid for pserver "
    "connection method.";

// The nested paths are the subtle cases. Going up from /cvs/repo to /cvs, a Root at /cvs/repo lies
// below both paths; the old one is deeper, so it is rewritten to /cvs, and a Root at /cvs then
// counts as done. Going down from /cvs to /cvs/new, a Root at /cvs/new would count as done by its
// path. In DownALevelToAnotherHost its host is still the old one, so it has not moved yet: /cvs is
// replaced and the remaining /new kept, giving /cvs/new/new.
INSTANTIATE_TEST_SUITE_P(
    Roots, FieldChangePlanTest,
    ::testing::Values(
        // A team's server move: one root per user, each keeping its method, user, password,
        // options, port, path and line end; the host compared in any case.
        FieldCase{"ExtUser", kServerMove, ":ext:alice@old.example.com:/cvs", "\n", Kind::kRewrite,
                  ":ext:alice@cvs.example.net:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"HostInOtherCaseCrLf", kServerMove, ":ext:bob@OLD.Example.COM:/cvs", "\r\n",
                  Kind::kRewrite, ":ext:bob@cvs.example.net:/cvs\r\n", "/cvs", "/cvs"},
        FieldCase{"PserverPortNoLineEnd", kServerMove, ":pserver:carol@old.example.com:2401/cvs",
                  "", Kind::kRewrite, ":pserver:carol@cvs.example.net:2401/cvs", "/cvs", "/cvs"},
        FieldCase{"OptionsAndPassword", kServerMove,
                  ":pserver;proxy=gw.example.com:dave:secret@old.example.com:/cvs/", "\n",
                  Kind::kRewrite,
                  ":pserver;proxy=gw.example.com:dave:secret@cvs.example.net:/cvs/\n", "/cvs",
                  "/cvs"},
        FieldCase{"NoMethod", kServerMove, "erin@old.example.com:/cvs", "\n", Kind::kRewrite,
                  "erin@cvs.example.net:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"OtherHost", kServerMove, ":ext:alice@other.example.com:/cvs", "\n",
                  Kind::kOther, "", "", ""},
        FieldCase{"LongerHostName", kServerMove, ":ext:alice@old.example.com.au:/cvs", "\n",
                  Kind::kOther, "", "", ""},
        FieldCase{"LocalHasNoHost", kServerMove, ":local:/old.example.com", "\n", Kind::kOther,
                  "", "", ""},
        FieldCase{"AlreadyMoved", kServerMove, ":ext:alice@cvs.example.net:/cvs", "\n",
                  Kind::kDone, "", "/cvs", "/cvs"},
        FieldCase{"CvsCannotUseIt", kServerMove, ":psever:x@old.example.com:/cvs", "\n",
                  Kind::kUnusable,
                  "CVS cannot use its binding: Unknown method (`psever') in CVSROOT.", "", ""},
        // A result CVS would refuse is no rewrite.
        FieldCase{"ToExtWithAPort", {Method("pserver", "ext")}, ":pserver:carol@h:2401/cvs", "\n",
                  Kind::kRefused, kExtPort, "", ""},
        FieldCase{"ToExtWithAPassword", {Method("pserver", "ext")}, ":pserver:d:pw@h:/cvs", "\n",
                  Kind::kRefused, kExtPassword, "", ""},
        FieldCase{"MethodInAnyCaseWrittenAsGiven", {Method("pserver", "ext")}, ":PSERVER:x@h:/cvs",
                  "\n", Kind::kRewrite, ":ext:x@h:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"MethodCvsTakesWithoutOne", {Method("ext", "extssh")}, "x@h:/cvs", "\n",
                  Kind::kRewrite, ":extssh:x@h:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"LocalToFork", {Method("local", "fork")}, "/cvs", "\n", Kind::kRewrite,
                  ":fork:/cvs\n", "/cvs", "/cvs"},
        // Ports by number; an empty one is none, and an empty new one drops the port.
        FieldCase{"DropThePort", {Port("2401", "")}, ":pserver:c@h:02401/cvs", "\n",
                  Kind::kRewrite, ":pserver:c@h:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"PortWhereNone", {Port("", "2402")}, ":pserver:c@h/cvs", "\n", Kind::kRewrite,
                  ":pserver:c@h:2402/cvs\n", "/cvs", "/cvs"},
        FieldCase{"PortWhereAColonAlone", {Port("", "2402")}, ":pserver:c@h:/cvs", "\n",
                  Kind::kRewrite, ":pserver:c@h:2402/cvs\n", "/cvs", "/cvs"},
        FieldCase{"OtherPort", {Port("", "2402")}, ":pserver:c@h:2401/cvs", "\n", Kind::kOther,
                  "", "", ""},
        // Users exactly; an empty one is none, a password keeps its '@'.
        FieldCase{"RenameAUser", {User("alice", "alice.smith")}, ":ext:alice@h:/cvs", "\n",
                  Kind::kRewrite, ":ext:alice.smith@h:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"UserInOtherCase", {User("alice", "alice.smith")}, ":ext:Alice@h:/cvs", "\n",
                  Kind::kOther, "", "", ""},
        FieldCase{"UserWhereNone", {User("", "anon")}, ":pserver:h:/cvs", "\n", Kind::kRewrite,
                  ":pserver:anon@h:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"DropAUserKeepingThePassword", {User("d", "")}, ":pserver:d:pw@h:/cvs", "\n",
                  Kind::kRewrite, ":pserver::pw@h:/cvs\n", "/cvs", "/cvs"},
        // Paths: OLD or a folder below it, the rest as the Root spells it.
        FieldCase{"PathBelow", {Path("/cvs", "/srv/cvs/")}, ":ext:h:/cvs/a", "\n", Kind::kRewrite,
                  ":ext:h:/srv/cvs/a\n", "/cvs/a", "/srv/cvs/a"},
        FieldCase{"PathItself", {Path("/cvs/", "/srv/cvs")}, "/cvs/", "\n", Kind::kRewrite,
                  "/srv/cvs/\n", "/cvs", "/srv/cvs"},
        FieldCase{"PathWithAt", {Path("/cvs/a@b", "/srv")}, ":ext:h:/cvs/a@b/c", "\n",
                  Kind::kRewrite, ":ext:h:/srv/c\n", "/cvs/a@b/c", "/srv/c"},
        FieldCase{"PathNamedAlike", {Path("/cvs", "/srv/cvs")}, ":ext:h:/cvsroot", "\n",
                  Kind::kOther, "", "", ""},
        FieldCase{"FromTheRoot", {Path("/", "/srv")}, ":local:/cvs", "\n", Kind::kRewrite,
                  ":local:/srv/cvs\n", "/cvs", "/srv/cvs"},
        FieldCase{"ToTheRoot", {Path("/cvs", "/")}, ":local:/cvs/a", "\n", Kind::kRewrite,
                  ":local:/a\n", "/cvs/a", "/a"},
        FieldCase{"PathMovedAlready", {Path("/cvs", "/srv/cvs")}, "/srv/cvs/b", "\n", Kind::kDone,
                  "", "/cvs/b", "/srv/cvs/b"},
        // One path inside the other: a binding below both is judged by the deeper one, so that
        // a rerun moves nothing twice.
        FieldCase{"DownALevel", {Path("/cvs", "/cvs/new")}, ":local:/cvs", "\n", Kind::kRewrite,
                  ":local:/cvs/new\n", "/cvs", "/cvs/new"},
        FieldCase{"DownALevelMoved", {Path("/cvs", "/cvs/new")}, ":local:/cvs/new/x", "\n",
                  Kind::kDone, "", "/cvs/x", "/cvs/new/x"},
        FieldCase{"DownALevelBesideTheNew", {Path("/cvs", "/cvs/new")}, ":local:/cvs/newer", "\n",
                  Kind::kRewrite, ":local:/cvs/new/newer\n", "/cvs/newer", "/cvs/new/newer"},
        FieldCase{"UpALevel", {Path("/cvs/repo", "/cvs")}, ":local:/cvs/repo", "\n",
                  Kind::kRewrite, ":local:/cvs\n", "/cvs/repo", "/cvs"},
        FieldCase{"UpALevelMoved", {Path("/cvs/repo", "/cvs")}, ":local:/cvs", "\n", Kind::kDone,
                  "", "/cvs/repo", "/cvs"},
        // Another field that tells old from new decides where the paths cannot.
        FieldCase{"DownALevelToAnotherHost", {Host("old", "new"), Path("/cvs", "/cvs/new")},
                  ":ext:old:/cvs/new", "\n", Kind::kRewrite, ":ext:new:/cvs/new/new\n",
                  "/cvs/new", "/cvs/new/new"},
        // A field given with its own value only chooses: each binding keeps its spelling.
        FieldCase{"OnlyChoosing", {Method("ext", "ext"), Host("old", "new")}, "u@OLD:/cvs", "\n",
                  Kind::kRewrite, "u@new:/cvs\n", "/cvs", "/cvs"},
        FieldCase{"OnlyChoosingAnother", {Method("ext", "ext"), Host("old", "new")},
                  ":pserver:u@old:/cvs", "\n", Kind::kOther, "", "", ""},
        FieldCase{"EveryFieldAtOnce",
                  {Method("pserver", "ext"), User("c", "carol"), Host("old", "new"),
                   Port("2401", ""), Path("/cvs", "/srv/cvs")},
                  ":pserver:c@old:2401/cvs/p", "\r\n", Kind::kRewrite,
                  ":ext:carol@new:/srv/cvs/p\r\n", "/cvs/p", "/srv/cvs/p"}),
    testing::CaseName());

#ifdef _WIN32
// Where a backslash separates and a drive begins an absolute path, as CVS for Windows reads them.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, FieldChangePlanTest,
    ::testing::Values(
        FieldCase{"EitherSeparator", {Path("c:/cvs", "d:\\srv")}, ":local:c:\\cvs\\proj", "\r\n",
                  Kind::kRewrite, ":local:d:\\srv\\proj\r\n", "c:\\cvs\\proj", "d:\\srv\\proj"},
        FieldCase{"DriveRoot", {Path("c:\\", "d:\\cvs")}, "c:\\proj", "\n", Kind::kRewrite,
                  "d:\\cvs\\proj\n", "c:\\proj", "d:\\cvs\\proj"},
        // After the host a drive needs the ':' alone: with no ':' the drive runs into the host.
        FieldCase{"DriveIntoTheHost", {Path("/cvs", "c:/cvs")}, ":pserver:u@h/cvs", "\n",
                  Kind::kRefused,
                  "its new binding would read as other fields: ':pserver:u@hc:/cvs'", "", ""}),
    testing::CaseName());
#endif

// The text change shares its paths and content between all Roots, and reads no more of a line
// than can match.
TEST(TextChangePlanTest, MatchesTheTextAndWritesItWithoutALineEnd) {
  JobRecord job;
  // The old text includes its line end and the new one has none, so the two compare differently
  // below.
  job.currentRoot = ":local:/cvs/a\n";
  job.newRoot = ":local:/srv/a";
  const BindingChange change(job);
  // 14 bytes here: 13 for ":local:/cvs/a" and one for the "\n".
  EXPECT_EQ(change.LineLimit(), job.currentRoot.size());
  FirstLine line;
  line.status = ReadStatus::kRead;
  line.text = job.currentRoot;
  line.lineEnd = "\r\n";
  RootPlan plan = change.Plan(line);
  EXPECT_EQ(plan.kind, Kind::kRewrite);
  // Unlike a change by field, the new text is written exactly as given: the "\r\n" of the line
  // read is not carried over.
  EXPECT_EQ(plan.content, ":local:/srv/a");
  EXPECT_EQ(plan.oldPath, "/cvs/a");
  EXPECT_EQ(plan.newPath, "/srv/a");
  line.text = job.newRoot;
  EXPECT_EQ(change.Plan(line).kind, Kind::kDone);
  // The new text counts as done only when it matches exactly. One more "\n" makes it another
  // binding, which is left alone.
  line.text = job.newRoot + "\n";
  EXPECT_EQ(change.Plan(line).kind, Kind::kOther);
}

// What the command line refuses before a run: values no binding CVS reads can hold.
struct ValueCase {
  CvsrootField field;
  const char* value;
  // True when FieldValueProblem finds nothing to object to and returns an empty text.
  bool held;
};

TEST(FieldValueProblemTest, RefusesValuesNoBindingCanHold) {
  // Empty is accepted for user and port, which a binding can lack, but not for method, host or
  // path. Ports 0 and 65536 lie just outside the range 1 to 65535. Separators such as '@', ':' and
  // '/' are refused in a user because the binding would then split into other fields.
  const ValueCase cases[] = {
      {CvsrootField::kMethod, "pserver", true},   {CvsrootField::kMethod, "EXT", true},
      {CvsrootField::kMethod, "ext=ssh2", true},  {CvsrootField::kMethod, "psever", false},
      {CvsrootField::kMethod, "", false},         {CvsrootField::kMethod, "ext;x=y", false},
      {CvsrootField::kMethod, "ext=a:b", false},  {CvsrootField::kUser, "alice.smith", true},
      {CvsrootField::kUser, "", true},            {CvsrootField::kUser, "a@b", false},
      {CvsrootField::kUser, "a:b", false},        {CvsrootField::kUser, "a/b", false},
      {CvsrootField::kUser, "a\nb", false},       {CvsrootField::kHost, "cvs.example.net", true},
      {CvsrootField::kHost, "", false},           {CvsrootField::kHost, "a_b", false},
      {CvsrootField::kHost, "h:2401", false},     {CvsrootField::kPort, "2401", true},
      {CvsrootField::kPort, "", true},            {CvsrootField::kPort, "0", false},
      {CvsrootField::kPort, "65536", false},      {CvsrootField::kPort, "24x", false},
      {CvsrootField::kPath, "/srv/cvs", true},    {CvsrootField::kPath, "srv/cvs", false},
      {CvsrootField::kPath, "", false},           {CvsrootField::kPath, "/a\x1a", false},
  };
  // The field's number and the value are added to a failure, since the cases have no names.
  for (const ValueCase& c : cases)
    EXPECT_EQ(FieldValueProblem(c.field, c.value).empty(), c.held)
        << static_cast<int>(c.field) << " '" << c.value << "'";
}

// The mask is four stars whatever the password's length: both "s3cret" and "pw" become "****". An
// empty password stays empty, and a ':' and '@' within the path are not taken for one.
TEST(PasswordMaskedTest, HidesOnlyThePassword) {
  EXPECT_EQ(PasswordMasked(":pserver:bob:s3cret@h:2401/cvs\n"), ":pserver:bob:****@h:2401/cvs\n");
  EXPECT_EQ(PasswordMasked(":pserver:bob:@h:/cvs"), ":pserver:bob:@h:/cvs");
  EXPECT_EQ(PasswordMasked(":ext:bob:pw@h:/cvs/a:b@c"), ":ext:bob:****@h:/cvs/a:b@c");
  EXPECT_EQ(PasswordMasked("/cvs/a:b@c"), "/cvs/a:b@c");
}

}  // namespace
}  // namespace tarnmoss
