#include "engine/folder_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/job_record.h"
#include "engine/root_file.h"
#include "platform/fs.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/temp_tree.h"

namespace tarnmoss {
namespace {

using testing::TempTree;

const std::string kSep(1, fs::kSeparator);
// What the messages append to the folder: Windows keeps its lower-case text, elsewhere the
// Root file is named as CVS spells it.
#ifdef _WIN32
const std::string kOwnRoot = kSep + "cvs" + kSep + "root";
// Decides what the "lower-case" folder, which holds cvs/root, is expected to give.
constexpr bool kCaseIgnored = true;
#else
const std::string kOwnRoot = kSep + "CVS" + kSep + "Root";
constexpr bool kCaseIgnored = false;
#endif

// One row of the table below. The typed path is the place's full path plus the suffix, while the
// job is expected to keep the path without the suffix.
struct CheckCase {
  const char* name;
  // A place in the tree ("" for nothing) and what is typed after its path.
  const char* place;
  std::string suffix;
  OperationKind operation;
  FolderProblem problem;
  // The binding to replace was named, as with the command line's --from.
  bool named = false;
};
// GoogleTest finds this by its name and prints the case's name in a failure, not the bytes of the
// struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckChosenFolderTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckChosenFolderTest, StoresTheFolderAndFindsItsProblem) {
  const CheckCase& c = GetParam();
  TempTree tree;
  tree.MakeFile("managed/CVS/Root", ":local:/cvs\n");
  tree.MakeFile("unmanaged/file.c", "");
  tree.MakeFile("admin-only/CVS/Entries", "");
  tree.MakeFile("lower-case/cvs/root", ":local:/cvs\n");
  // A folder stands where the Root file belongs: the name exists but has no content to read, which
  // must be told apart from a missing Root file.
  tree.MakeFolder("unreadable/CVS/Root");
  tree.MakeFile("too-long/CVS/Root", std::string(kMaxBindingLength + 1, 'x') + "\n");
  // The newline counts towards the limit: kMaxBindingLength - 1 characters and the newline make a
  // file of exactly kMaxBindingLength bytes, the largest one accepted.
  tree.MakeFile("longest/CVS/Root", std::string(kMaxBindingLength - 1, 'x') + "\n");
  JobRecord job;
  job.operation = c.operation;
  job.currentRootNamed = c.named;
  // With no place the suffix is typed alone. Three separators therefore leave an empty stored
  // folder, yet the problem is kNotFound and not kEmpty, which is kept for nothing typed.
  const std::string folder = *c.place == '\0' ? std::string() : tree.Path(c.place);

  EXPECT_EQ(CheckChosenFolder(job, folder + c.suffix), c.problem);
  EXPECT_EQ(job.folder, folder);
  // The folder stays held even when its binding is at fault, as with kNotManaged or
  // kBindingTooLong; only an empty or unfound path leaves nothing open.
  EXPECT_EQ(job.heldFolder.IsOpen(), c.problem != FolderProblem::kEmpty &&
                                         c.problem != FolderProblem::kNotFound);
  // The binding read goes on to the run.
  if (c.problem == FolderProblem::kNone && c.operation == kChangeRoot && !c.named) {
    // The whole file is compared, its final newline included, so the binding must be stored
    // untrimmed.
    EXPECT_TRUE(job.currentRoot == tree.ReadBytes(std::string(c.place) + "/CVS/Root"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckChosenFolderTest,
    ::testing::Values(
        CheckCase{"Empty", "", "", kChangeRoot, FolderProblem::kEmpty},
        CheckCase{"EmptyForCleaning", "", "", kCleanTempFiles, FolderProblem::kEmpty},
        CheckCase{"OnlySeparators", "", kSep + kSep + kSep, kCleanTempFiles,
                  FolderProblem::kNotFound},
        CheckCase{"Missing", "missing", "", kCleanTempFiles, FolderProblem::kNotFound},
        CheckCase{"MissingWithSeparators", "missing", kSep + kSep, kChangeRoot,
                  FolderProblem::kNotFound},
        CheckCase{"ManagedForRebinding", "managed", kSep, kChangeRoot, FolderProblem::kNone},
        CheckCase{"UnmanagedForRebinding", "unmanaged", "", kChangeRoot,
                  FolderProblem::kNotManaged},
        CheckCase{"CvsFolderWithoutRootForRebinding", "admin-only", "", kChangeRoot,
                  FolderProblem::kNotManaged},
        // Only where case is ignored is a folder "cvs" CVS's own, with its Root file.
        CheckCase{"LowerCaseAdminFolder", "lower-case", "", kChangeRoot,
                  kCaseIgnored ? FolderProblem::kNone : FolderProblem::kNotManaged},
        CheckCase{"UnmanagedForCleaning", "unmanaged", kSep, kCleanTempFiles,
                  FolderProblem::kNone},
        CheckCase{"FileIsNoFolder", "unmanaged/file.c", "", kCleanTempFiles,
                  FolderProblem::kNotFound},
        CheckCase{"UnreadableBinding", "unreadable", "", kChangeRoot,
                  FolderProblem::kBindingUnreadable},
        CheckCase{"BindingTooLong", "too-long", "", kChangeRoot, FolderProblem::kBindingTooLong},
        CheckCase{"LongestBinding", "longest", "", kChangeRoot, FolderProblem::kNone},
        CheckCase{"NamedBindingNeedsNoWorkingCopy", "unmanaged", "", kChangeRoot,
                  FolderProblem::kNone, true}),
    testing::CaseName());

#ifdef _WIN32
// "C:" is drive C's current folder, named in the log by its full path; "C:\" is the drive's root,
// kept as "C:" as every folder is kept without its trailing separators, and still the root.
TEST(ChosenDriveTest, IsTheDrivesCurrentFolderOrItsRoot) {
  TempTree tree;
  const std::string here = tree.MakeFolder("here");
  tree.MakeFile("here/.#.mark", "");
  const testing::InFolder standing(here);
  const std::string drive = here.substr(0, 2);
  JobRecord job;
  job.operation = kCleanTempFiles;

  ASSERT_EQ(CheckChosenFolder(job, drive), FolderProblem::kNone);
  EXPECT_EQ(job.folder, here);
  EXPECT_TRUE(HeldChosenFolder(job).Has(".#.mark"));

  ASSERT_EQ(CheckChosenFolder(job, drive + kSep), FolderProblem::kNone);
  EXPECT_EQ(job.folder, drive);
  // The first folder on the way to the temporary folder lies in the root.
  const std::string top = here.substr(3, here.find(kSep, 3) - 3);
  EXPECT_TRUE(HeldChosenFolder(job).Has(top)) << top;
  EXPECT_FALSE(HeldChosenFolder(job).Has(".#.mark"));
}
#endif

// The folder is never looked up on disk, so a made-up path will do. Problems of the binding name
// the Root file inside the folder, kNotFound names the folder itself, and kNone gives an empty
// message.
TEST(FolderProblemMessageTest, NamesTheFolderOrItsRootFile) {
  JobRecord job;
  job.folder = kSep + "work" + kSep + "proj";
  const std::pair<FolderProblem, std::string> cases[] = {
      {FolderProblem::kNone, ""},
      {FolderProblem::kEmpty, "You must define folder for processing"},
      {FolderProblem::kNotFound, "You specifiy not existing folder, please change it:\n" + job.folder},
      {FolderProblem::kNotManaged, "You specify folder not managed by CVS:\n" + job.folder + kOwnRoot},
      {FolderProblem::kBindingUnreadable,
       "The CVSROOT of this folder cannot be read:\n" + job.folder + kOwnRoot},
      {FolderProblem::kBindingTooLong,
       "The CVSROOT of this folder is longer than 65536 bytes:\n" + job.folder + kOwnRoot},
  };
  for (const auto& [problem, message] : cases)
    EXPECT_EQ(FolderProblemMessage(job, problem), message) << message;
}

// Only a binding that reads back as written goes into Root files.
TEST(NewBindingProblemTest, RefusesWhatCannotReadBack) {
  struct Case {
    std::string binding;
    bool refused;
  };
  // An empty binding and a trailing blank are accepted, and the length limit is tried on both
  // sides. The row with a NUL passes its length, 11, because a plain literal would end at the NUL
  // and test only ":local:/a".
  const Case cases[] = {
      {":pserver:anna@host:/cvs", false},
      {"", false},
      {"trailing blank ", false},
      {std::string(kMaxBindingLength, 'x'), false},
      {std::string(kMaxBindingLength + 1, 'x'), true},
      {":local:/a\n:local:/b", true},
      {":local:/a\r", true},
      {std::string(":local:/a\0b", 11), true},
      {":local:/a\x1a", true},
  };
  // An empty answer means the binding is accepted. The failure text is cut to 40 characters, as
  // two of the bindings are as long as the limit or longer.
  for (const Case& c : cases)
    EXPECT_EQ(NewBindingProblem(c.binding).empty(), !c.refused) << c.binding.substr(0, 40);
  EXPECT_EQ(NewBindingProblem(std::string(kMaxBindingLength + 1, 'x')),
            "The new CVSROOT is longer than 65536 bytes");
}

// Forms CVS takes that are probably mistakes; a binding CVS refuses has its own message.
TEST(NewBindingWarningsTest, NameWhatIsProbablyAMistake) {
  const std::string password =
      "The new CVSROOT holds a password, which would stand in the clear in every Root file it "
      "is written to";
  const std::string options = "CVS 1.11 ignores the method options of the new CVSROOT (";
  const std::string later = "); CVS 1.12.7 and later read them";
  const struct {
    std::string binding;
    std::vector<std::string> warnings;
  } cases[] = {
      {":pserver:anna@host:2401/cvs", {}},
      {":pserver:anna:secret@host:/cvs", {password}},
      // An empty password is no secret.
      {":pserver:anna:@host:/cvs", {}},
      // Refused by CVS: its message says more.
      {":ext:anna:secret@host:/cvs", {}},
      {"c:/cvs", {"CVS reads the new CVSROOT as the ext method to the host `c', not as a path on "
                  "drive c:"}},
      {"C:/cvs/", {"CVS reads the new CVSROOT as the ext method to the host `C', not as a path on "
                   "drive C:"}},
      {"cc:/cvs", {}},
      {"c@h:/cvs", {}},
      {":ext:c:/cvs", {}},
      {":ext;CVS_RSH=ssh;;CVS_SERVER=/usr/bin/cvs:host:/cvs",
       {options + "CVS_RSH=ssh;CVS_SERVER=/usr/bin/cvs" + later}},
      {":pserver;CVS_RSH=ssh:anna@host:/cvs",
       {options + "CVS_RSH=ssh" + later,
        "CVS ignores CVS_RSH in the new CVSROOT: it takes it with the ext method only"}},
      {":fork;CVS_SERVER=cvs;CVS_RSH=ssh:/cvs",
       {options + "CVS_SERVER=cvs;CVS_RSH=ssh" + later,
        "CVS ignores CVS_RSH in the new CVSROOT: it takes it with the ext method only"}},
      {":pserver;CVS_SERVER=cvs:anna@host:/cvs",
       {options + "CVS_SERVER=cvs" + later,
        "CVS ignores CVS_SERVER in the new CVSROOT: it takes it with the ext and fork methods "
        "only"}},
      {":ext;Redirect=maybe:host:/cvs",
       {options + "Redirect=maybe" + later,
        "CVSROOT: unrecognized value `maybe' for `Redirect'"}},
      {":ext;Redirect=Off:host:/cvs", {options + "Redirect=Off" + later}},
  };
  for (const auto& c : cases) EXPECT_EQ(NewBindingWarnings(c.binding), c.warnings) << c.binding;
}

}  // namespace
}  // namespace tarnmoss
