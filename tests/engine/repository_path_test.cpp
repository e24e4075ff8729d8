/*
 * Checks two string functions with tables of cases: CvsrootDirectory, which cuts the path part out
 * of a CVS root string, and MovedRepository, which puts a new repository path in place of the old
 * one at the start of a text. Both work on strings alone, so no case needs a file or a server. A
 * row of a table becomes one test, and its expected values stand in the row beside its input.
 */
#include "engine/repository_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "engine/cvsroot.h"
#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

// The binding goes in as it stands, line end included; an empty path is the answer expected where
// the binding names none.
struct PathCase {
  const char* name;
  std::string binding;
  std::string path;
};
// GoogleTest finds this by the argument's type, so it must stay in the namespace of PathCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

class RepositoryPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RepositoryPathTest, FindsThePathPart) {
  EXPECT_EQ(CvsrootDirectory(GetParam().binding), GetParam().path);
}

// What precedes the path goes, a port too: "cvs.example.org:2401/srv/cvs" gives "/srv/cvs". A
// drive letter after the host belongs to the path, so "u@h:c:/cvs" gives "c:/cvs".
INSTANTIATE_TEST_SUITE_P(
    Bindings, RepositoryPathTest,
    ::testing::Values(
        PathCase{"Pserver", ":pserver:anna@cvs.example.org:/srv/cvs\n", "/srv/cvs"},
        PathCase{"PserverWithPort", ":pserver:anna@cvs.example.org:2401/srv/cvs", "/srv/cvs"},
        PathCase{"ExtWithoutUser", ":ext:cvs.example.org:/home/cvsroot", "/home/cvsroot"},
        PathCase{"MethodOptions", ":ext;CVS_RSH=ssh:bob@host:/r", "/r"},
        PathCase{"NoMethod", "bob@host:/var/lib/cvs", "/var/lib/cvs"},
        PathCase{"Local", ":local:/srv/cvs", "/srv/cvs"},
        PathCase{"Fork", ":fork:/srv/cvs", "/srv/cvs"},
        PathCase{"LocalWindows", ":local:C:\\cvsroot", "C:\\cvsroot"},
        // Only the line end goes: CVS keeps blanks in a path.
        PathCase{"Plain", "/srv/cvs  \n", "/srv/cvs  "},
        // CVS cuts the root at its first '/': '@' and ':' stand freely in the path.
        PathCase{"AtInThePath", ":ext:host:/cvs/a@b/c", "/cvs/a@b/c"},
        PathCase{"AtEndsThePath", ":ext:host:/cvs/a@b", "/cvs/a@b"},
        PathCase{"DriveAfterTheHost", ":pserver:u@h:c:/cvs", "c:/cvs"},
        // A backslash separates on Windows only.
        PathCase{"TrailingBackslash", ":local:C:\\cvsroot\\",
                 kBackslashSeparates ? "C:\\cvsroot" : "C:\\cvsroot\\"},
        PathCase{"PlainWindows", "D:\\repos\\main", "D:\\repos\\main"},
        PathCase{"NoPath", ":pserver:anna@host", ""}, PathCase{"Empty", "", ""}),
    testing::CaseName());

struct MoveCase {
  const char* name;
  std::string content;
  // Empty where the content does not start with the old path as whole folder names: "/r10/mod" is
  // not below "/r1".
  std::optional<std::string> moved;
  std::string oldPath = "/r1";
  std::string newPath = "/srv/r2";
  // True where the content lies below the old path and the new one alike. Rows are filled by
  // position, so a further field belongs at the end, with a default.
  bool belowBoth = false;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MovedRepositoryTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedRepositoryTest, ReplacesOnlyTheOldPathAtTheStart) {
  const std::optional<RepositoryMove> move =
      MovedRepository(GetParam().content, GetParam().oldPath, GetParam().newPath);
  // Stops the test on a mismatch, since the lines below dereference both optionals. Where both are
  // empty, belowBoth goes unchecked.
  ASSERT_EQ(move.has_value(), GetParam().moved.has_value());
  if (!move) return;
  EXPECT_EQ(move->moved, *GetParam().moved);
  EXPECT_EQ(move->belowBoth, GetParam().belowBoth);
}

// With "/cvs" moving to "/cvs/new", "/cvs/new/mod" loses "/cvs" and gains "/cvs/new", giving
// "/cvs/new/new/mod". "/cvs/news/mod" is not below "/cvs/new", so its belowBoth stays false.
INSTANTIATE_TEST_SUITE_P(
    Contents, MovedRepositoryTest,
    ::testing::Values(MoveCase{"TheRepositoryItself", "/r1\n", "/srv/r2\n"},
                      MoveCase{"FolderBelowKeepsCrLf", "/r1/mod/sub\r\n", "/srv/r2/mod/sub\r\n"},
                      MoveCase{"NoLineEnd", "/r1/mod", "/srv/r2/mod"},
                      MoveCase{"LaterLinesKept", "/r1/mod\nmore\n", "/srv/r2/mod\nmore\n"},
                      MoveCase{"Relative", "mod/sub\n", std::nullopt},
                      MoveCase{"LongerNameSameStart", "/r10/mod\n", std::nullopt},
                      MoveCase{"OtherRepository", "/other/mod\n", std::nullopt},
                      MoveCase{"PathInTheMiddle", "x/r1/mod\n", std::nullopt},
                      // Moved already, as a run killed between it and its Root leaves it.
                      MoveCase{"AlreadyMoved", "/srv/r2/mod\n", std::nullopt},
                      // The same before and after a move: only the Root beside it can tell.
                      MoveCase{"BelowTheNewInsideTheOld", "/cvs/new/mod\n", "/cvs/new/new/mod\n",
                               "/cvs", "/cvs/new", true},
                      MoveCase{"UpALevelRepeatingItsName", "/cvs/repo/repo/s1\n", "/cvs/repo/s1\n",
                               "/cvs/repo", "/cvs", true},
                      MoveCase{"BelowTheOldBesideTheNew", "/cvs/news/mod\n", "/cvs/new/news/mod\n",
                               "/cvs", "/cvs/new"},
                      MoveCase{"OldInsideTheNew", "/cvs/old/mod\n", "/cvs/mod\n", "/cvs/old",
                               "/cvs", true}),
    testing::CaseName());

}  // namespace
}  // namespace tarnmoss
