#include "engine/folder_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
constexpr bool kCaseIgnored = true;
#else
const std::string kOwnRoot = kSep + "CVS" + kSep + "Root";
constexpr bool kCaseIgnored = false;
#endif

struct CheckCase {
  const char* name;
  std::string (*typed)(const TempTree& tree);
  OperationKind operation;
  FolderProblem problem;
  std::string (*folder)(const TempTree& tree);
  // The binding to replace was named, as with the command line's --from.
  bool named = false;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckChosenFolderTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckChosenFolderTest, StoresTheFolderAndFindsItsProblem) {
  const CheckCase& c = GetParam();
  TempTree tree;
  tree.MakeFile("managed/CVS/Root", ":local:/cvs\n");
  tree.MakeFile("unmanaged/file.c", "");
  tree.MakeFile("admin-only/CVS/Entries", "");
  tree.MakeFile("lower-case/cvs/root", ":local:/cvs\n");
  tree.MakeFolder("unreadable/CVS/Root");
  tree.MakeFile("too-long/CVS/Root", std::string(kMaxBindingLength + 1, 'x') + "\n");
  tree.MakeFile("longest/CVS/Root", std::string(kMaxBindingLength - 1, 'x') + "\n");
  JobRecord job;
  job.operation = c.operation;
  job.currentRootNamed = c.named;

  EXPECT_EQ(CheckChosenFolder(job, c.typed(tree)), c.problem);
  EXPECT_EQ(job.folder, c.folder(tree));

  const std::string message = FolderProblemMessage(job, c.problem);
  switch (c.problem) {
    case FolderProblem::kNone:
      EXPECT_EQ(message, "");
      break;
    case FolderProblem::kEmpty:
      EXPECT_EQ(message, "You must define folder for processing");
      break;
    case FolderProblem::kNotFound:
      EXPECT_EQ(message, "You specifiy not existing folder, please change it:\n" + job.folder);
      break;
    case FolderProblem::kNotManaged:
      EXPECT_EQ(message, "You specify folder not managed by CVS:\n" + job.folder + kOwnRoot);
      break;
    case FolderProblem::kBindingUnreadable:
      EXPECT_EQ(message, "The CVSROOT of this folder cannot be read:\n" + job.folder + kOwnRoot);
      break;
    case FolderProblem::kBindingTooLong:
      EXPECT_EQ(message, "The CVSROOT of this folder is longer than 65536 bytes:\n" + job.folder + kOwnRoot);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckChosenFolderTest,
    ::testing::Values(
        CheckCase{"Empty", [](const TempTree&) { return std::string(); }, kChangeRoot,
                  FolderProblem::kEmpty, [](const TempTree&) { return std::string(); }},
        CheckCase{"EmptyForCleaning", [](const TempTree&) { return std::string(); },
                  kCleanTempFiles, FolderProblem::kEmpty,
                  [](const TempTree&) { return std::string(); }},
        CheckCase{"OnlySeparators", [](const TempTree&) { return kSep + kSep + kSep; },
                  kCleanTempFiles, FolderProblem::kNotFound,
                  [](const TempTree&) { return std::string(); }},
        CheckCase{"Missing", [](const TempTree& temp) { return temp.Path("missing"); },
                  kCleanTempFiles, FolderProblem::kNotFound,
                  [](const TempTree& temp) { return temp.Path("missing"); }},
        CheckCase{"MissingWithSeparators",
                  [](const TempTree& temp) { return temp.Path("missing") + kSep + kSep; },
                  kChangeRoot, FolderProblem::kNotFound,
                  [](const TempTree& temp) { return temp.Path("missing"); }},
        CheckCase{"ManagedForRebinding",
                  [](const TempTree& temp) { return temp.Path("managed") + kSep; }, kChangeRoot,
                  FolderProblem::kNone, [](const TempTree& temp) { return temp.Path("managed"); }},
        CheckCase{"UnmanagedForRebinding",
                  [](const TempTree& temp) { return temp.Path("unmanaged"); }, kChangeRoot,
                  FolderProblem::kNotManaged,
                  [](const TempTree& temp) { return temp.Path("unmanaged"); }},
        CheckCase{"CvsFolderWithoutRootForRebinding",
                  [](const TempTree& temp) { return temp.Path("admin-only"); }, kChangeRoot,
                  FolderProblem::kNotManaged,
                  [](const TempTree& temp) { return temp.Path("admin-only"); }},
        // Only where case is ignored is a folder "cvs" CVS's own, with its Root file.
        CheckCase{"LowerCaseAdminFolder",
                  [](const TempTree& temp) { return temp.Path("lower-case"); }, kChangeRoot,
                  kCaseIgnored ? FolderProblem::kNone : FolderProblem::kNotManaged,
                  [](const TempTree& temp) { return temp.Path("lower-case"); }},
        CheckCase{"UnmanagedForCleaning",
                  [](const TempTree& temp) { return temp.Path("unmanaged") + kSep; },
                  kCleanTempFiles, FolderProblem::kNone,
                  [](const TempTree& temp) { return temp.Path("unmanaged"); }},
        CheckCase{"FileIsNoFolder",
                  [](const TempTree& temp) { return temp.Path("unmanaged/file.c"); },
                  kCleanTempFiles, FolderProblem::kNotFound,
                  [](const TempTree& temp) { return temp.Path("unmanaged/file.c"); }},
        CheckCase{"UnreadableBinding", [](const TempTree& temp) { return temp.Path("unreadable"); },
                  kChangeRoot, FolderProblem::kBindingUnreadable,
                  [](const TempTree& temp) { return temp.Path("unreadable"); }},
        CheckCase{"BindingTooLong", [](const TempTree& temp) { return temp.Path("too-long"); },
                  kChangeRoot, FolderProblem::kBindingTooLong,
                  [](const TempTree& temp) { return temp.Path("too-long"); }},
        CheckCase{"LongestBinding", [](const TempTree& temp) { return temp.Path("longest"); },
                  kChangeRoot, FolderProblem::kNone,
                  [](const TempTree& temp) { return temp.Path("longest"); }},
        CheckCase{"NamedBindingNeedsNoWorkingCopy",
                  [](const TempTree& temp) { return temp.Path("unmanaged"); }, kChangeRoot,
                  FolderProblem::kNone, [](const TempTree& temp) { return temp.Path("unmanaged"); },
                  true}),
    testing::CaseName());

// Only a binding that reads back as written goes into Root files.
TEST(NewBindingProblemTest, RefusesWhatCannotReadBack) {
  struct Case {
    std::string binding;
    bool refused;
  };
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
  for (const Case& c : cases)
    EXPECT_EQ(NewBindingProblem(c.binding).empty(), !c.refused) << c.binding.substr(0, 40);
  EXPECT_EQ(NewBindingProblem(std::string(kMaxBindingLength + 1, 'x')),
            "The new CVSROOT is longer than 65536 bytes");
}

}  // namespace
}  // namespace tarnmoss
