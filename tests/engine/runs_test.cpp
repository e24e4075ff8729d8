/*
 * Builds small working copies on disk, runs the clean and rebind operations over them through a
 * JobRecord, and compares the log text, the counters and the bytes left in the files. The job
 * record carries the state: PrepareRebind fills the old and proposed binding, a run reads them and
 * leaves its counts there, and a later prepare or run starts from what the earlier one left in the
 * record and on disk. Start text and summary are compared exactly, while most scan lines are
 * compared sorted. The larger suites cut a run short, or lay out the files a killed run leaves,
 * and then check that the same run again completes the job.
 */
#include "engine/runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/job_record.h"
#include "platform/fs.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"

namespace tarnmoss {
namespace {

using testing::ActionPump;
using testing::ExaminingLine;
using testing::RecordingLog;
using testing::kCvsRoot;
using testing::Sorted;
using testing::SortedLines;
using testing::TempTree;
using testing::VerdictLine;

const std::string kCleanStart = "Starting deleting of temporary files:\r\n\r\n";
const std::string kRebindStart = "Starting changing CVSROOT:\r\n\r\n";

// The leading break makes the blank line after the last scan line, which brings its own break.
// Nothing follows the error count, so the summary has to be the very end of a log.
std::string CleanSummary(int deleted, int errors) {
  return "\r\nFinished.\r\n\t" + std::to_string(deleted) + " files deleted\r\n\t" +
         std::to_string(errors) + " errors";
}

std::string RebindSummary(int processed, int skipped, int errors) {
  return "\r\nFinished.\r\n\t" + std::to_string(processed) + " files processed\r\n\t" +
         std::to_string(skipped) + " files skipped\r\n\t" + std::to_string(errors) + " errors";
}

// Splits a run's log into start text, scan lines (sorted) and summary, failing if either end
// is not the expected text.
std::vector<std::string> ScanLinesBetween(const std::string& log, const std::string& start,
                                          const std::string& summary) {
  // The size test comes first: it keeps start and summary from overlapping, and without it the
  // subtraction below would wrap round for a log shorter than the summary.
  const bool framed = log.size() >= start.size() + summary.size() &&
                      log.compare(0, start.size(), start) == 0 &&
                      log.compare(log.size() - summary.size(), summary.size(), summary) == 0;
  EXPECT_TRUE(framed) << log;
  // EXPECT_TRUE does not end the function. Going on with a log that is too short would make substr
  // throw or take a wrapped length, so the caller gets no lines and fails its own comparison as
  // well.
  if (!framed) return {};
  // Sorting drops the order in which entries were met, so a test using this shows which lines were
  // logged and how many, not their sequence.
  return SortedLines(log.substr(start.size(), log.size() - start.size() - summary.size()));
}

class RunsTest : public ::testing::Test {
 protected:
  RunsTest() { job_.folder = tree_.root(); }

  // An empty relative path gives the line of the tree's root, which is the chosen folder in most
  // of these tests.
  std::string Examining(std::string_view relative) const { return ExaminingLine(tree_.Path(relative)); }
  std::string Verdict(const char* verdict, std::string_view relative) const {
    return VerdictLine(verdict, tree_.Path(relative));
  }

  TempTree tree_;
  JobRecord job_;
  RecordingLog log_;
  // Tests that must act in the middle of a scan assign a new pump here, whose action reads or sets
  // job_ each time the run pumps.
  ActionPump pump_;
};

// A raised stop flag is the idle state: a run lowers it for its scan and it is up again
// afterwards. The operation names are indexed by the operation's own value.
TEST(JobRecordTest, FreshRecordIsIdleAndNamesTheOperations) {
  const JobRecord job;
  EXPECT_TRUE(job.stopFlag);
  EXPECT_EQ(job.operation, kChangeRoot);
  EXPECT_EQ(job.folder, "");
  EXPECT_EQ(job.operationNames[kChangeRoot], "Change CVSROOT (server binding)");
  EXPECT_EQ(job.operationNames[kCleanTempFiles], "Clean unnecessary temporary files");
#ifdef _WIN32
  EXPECT_EQ(job.rootFileTail, "cvs\\root");
#else
  EXPECT_EQ(job.rootFileTail, "CVS/Root");
#endif
}

TEST_F(RunsTest, CleanRunFramesTheScanAndCountsFromZero) {
  tree_.MakeFile(".#.one", "");
  tree_.MakeFile("sub/.#.two", "");
  // Lacks the second dot of the prefix ".#.", so it stays, and the summary counts two deletions
  // for three files.
  tree_.MakeFile("sub/.#keep", "");
  job_.operation = kCleanTempFiles;
  // Stale counts from an earlier run. Were they not reset, two deletions would give 9 and the
  // error count would stay at 7.
  job_.changedCount = job_.errorCount = job_.skippedCount = 7;

  RunClean(job_, log_, pump_);

  EXPECT_EQ(ScanLinesBetween(log_.text(), kCleanStart, CleanSummary(2, 0)),
            Sorted({Examining(""), Examining("sub"), Verdict("Deleted:", ".#.one"),
                    Verdict("Deleted:", "sub/.#.two")}));
  EXPECT_EQ(job_.changedCount, 2);
  EXPECT_EQ(job_.errorCount, 0);
  // Only the rebinding run counts skipped files, so only it resets them.
  EXPECT_EQ(job_.skippedCount, 7);
  EXPECT_TRUE(job_.stopFlag);
  // The walk goes through subfolders, yet the record must still name the chosen folder when it is
  // over.
  EXPECT_EQ(job_.folder, tree_.root());
}

TEST_F(RunsTest, TreeWithoutTemporaryFilesSumsUpZeros) {
  tree_.MakeFile("a/b/file", "");
  job_.operation = kCleanTempFiles;
  RunClean(job_, log_, pump_);
  EXPECT_EQ(ScanLinesBetween(log_.text(), kCleanStart, CleanSummary(0, 0)),
            Sorted({Examining(""), Examining("a"), Examining("a/b")}));
}

TEST_F(RunsTest, MissingFolderIsAnError) {
  // A folder that cannot be opened still gets its examining line, followed by the error line, and
  // the run goes on to its summary with one error.
  job_.folder = tree_.Path("missing");
  job_.operation = kCleanTempFiles;
  RunClean(job_, log_, pump_);
  job_.operation = kChangeRoot;
  RunRebind(job_, log_, pump_);
  const std::string lines =
      ExaminingLine(job_.folder) + "\r\n" + VerdictLine("Error:", job_.folder) + "\r\n";
  // Both runs append to the same log. A summary ends without a line break, so the second start
  // text follows directly on the "0 files" and "1 errors" of the first.
  EXPECT_EQ(log_.text(), kCleanStart + lines + CleanSummary(0, 1) + kRebindStart + lines +
                             RebindSummary(0, 0, 1));
}

// The flag is down exactly while the scan runs, and the caller's step comes before the summary.
TEST_F(RunsTest, StopFlagIsDownDuringTheScanOnly) {
  // Gives both operations at least one entry to meet, so that the pump is called during each scan.
  tree_.MakeFile("CVS/Root", "");
  for (const OperationKind operation : {kChangeRoot, kCleanTempFiles}) {
    job_.operation = operation;
    // A log for each round: in a shared one the first run's "Finished." would already be there
    // when the second run's callback looks for it.
    RecordingLog log;
    std::vector<bool> flagInPump;
    pump_ = ActionPump([this, &flagInPump] { flagInPump.push_back(job_.stopFlag); });
    bool afterScanCalled = false;
    // Called between scan and summary: the flag must be up again by then, and the summary not yet
    // written.
    const auto afterScan = [this, &log, &afterScanCalled] {
      afterScanCalled = true;
      EXPECT_TRUE(job_.stopFlag);
      EXPECT_EQ(log.text().find("Finished."), std::string::npos);
    };
    if (operation == kChangeRoot)
      RunRebind(job_, log, pump_, afterScan);
    else
      RunClean(job_, log, pump_, afterScan);
    EXPECT_TRUE(afterScanCalled);
    // Without this check a run that never pumped would pass, as the comparison below holds for two
    // empty vectors.
    EXPECT_FALSE(flagInPump.empty());
    EXPECT_EQ(flagInPump, std::vector<bool>(flagInPump.size(), false));
    EXPECT_TRUE(job_.stopFlag);
    EXPECT_NE(log.text().find("Finished."), std::string::npos);
  }
}

// Prepare, run, go back, prepare and run again, as the wizard does.
TEST_F(RunsTest, RebindRunsAfterPrepareRewriteMatchingFiles) {
  // The binding has a blank before its line end. Reading turns \r\n into \n, so this file and
  // a/CVS/Root count as equal although their bytes differ; c has neither blank nor line end and
  // does not match, and b names another server. That makes two modified and two skipped.
  tree_.MakeFile("CVS/Root", ":pserver:anna@old:/cvs \r\n");
  tree_.MakeFile("a/CVS/Root", ":pserver:anna@old:/cvs \n");
  tree_.MakeFile("b/CVS/Root", ":pserver:anna@other:/cvs\r\n");
  tree_.MakeFile("c/CVS/Root", ":pserver:anna@old:/cvs");
  // Unlike the clean run, the rebinding run must reset the skipped count too.
  job_.changedCount = job_.errorCount = job_.skippedCount = 7;

  // Returns the binding without trailing white space and puts the same text into newRoot. The run
  // below uses that proposal as it stands, so it merely trims the matching files.
  EXPECT_EQ(PrepareRebind(job_), ":pserver:anna@old:/cvs");
  EXPECT_EQ(job_.currentRoot, ":pserver:anna@old:/cvs \n");
  RunRebind(job_, log_, pump_);

  EXPECT_EQ(ScanLinesBetween(log_.text(), kRebindStart, RebindSummary(2, 2, 0)),
            Sorted({Examining(""), Examining("a"), Examining("b"), Examining("c"),
                    Verdict("Modified:", kCvsRoot), Verdict("Modified:", "a/" + kCvsRoot),
                    Verdict("Skipped:", "b/" + kCvsRoot), Verdict("Skipped:", "c/" + kCvsRoot)}));
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), ":pserver:anna@old:/cvs");
  EXPECT_EQ(tree_.ReadBytes("a/CVS/Root"), ":pserver:anna@old:/cvs");

  // The chosen folder's file has lost its line end, so now the files without one match.
  EXPECT_EQ(PrepareRebind(job_), ":pserver:anna@old:/cvs");
  // The match is made on this untrimmed text, which now has no line end. The chosen folder's file
  // and a's, both trimmed by the first run, match along with c, giving three modified and one
  // skipped.
  EXPECT_EQ(job_.currentRoot, ":pserver:anna@old:/cvs");
  // Set after the prepare, which overwrites newRoot with its own proposal.
  job_.newRoot = ":pserver:anna@new:/cvs";
  RecordingLog secondLog;
  RunRebind(job_, secondLog, pump_);

  EXPECT_EQ(ScanLinesBetween(secondLog.text(), kRebindStart, RebindSummary(3, 1, 0)),
            Sorted({Examining(""), Examining("a"), Examining("b"), Examining("c"),
                    Verdict("Modified:", kCvsRoot), Verdict("Modified:", "a/" + kCvsRoot),
                    Verdict("Skipped:", "b/" + kCvsRoot), Verdict("Modified:", "c/" + kCvsRoot)}));
  for (const char* file : {"CVS/Root", "a/CVS/Root", "c/CVS/Root"})
    EXPECT_EQ(tree_.ReadBytes(file), ":pserver:anna@new:/cvs") << file;
  EXPECT_EQ(job_.newRoot, ":pserver:anna@new:/cvs");
}

// The last line before the summary: the scan's last.
std::string LastScanLine(const std::string& log) {
  // The first break ends the last scan line and the second opens the summary. For
  // "X\r\nY\r\n\r\nFinished." end is 4, the search backwards from 3 finds the break at 1, and one
  // character from position 3 is returned: "Y".
  const std::size_t end = log.rfind("\r\n\r\nFinished.");
  // Passes npos on when there is no summary, so that the result is an empty string and no position
  // is computed from it.
  const std::size_t start = end == std::string::npos ? end : log.rfind("\r\n", end - 1);
  return start == std::string::npos ? std::string() : log.substr(start + 2, end - start - 2);
}

// How a run names what it changes: the chosen folder's binding and a new text, or fields.
enum class ChangeBy { kText, kField };

// Goes into test names, where googletest takes only letters and digits.
const char* ChangeByName(ChangeBy by) { return by == ChangeBy::kText ? "ByText" : "ByField"; }

// A run stopped or failing at some moment leaves the chosen folder's own Root with the old
// binding, so that the same run again finishes the job; a complete run writes it last.
struct InterruptionCase {
  const char* name;
  // The pump call at which Stop is confirmed (0: never; -1: the run's last call).
  int stopAtCall;
  // Puts a folder in the place of c/CVS/Root, so that this one Root cannot be rewritten and the
  // run counts an error.
  bool failingRoot;
};

using InterruptionParam = std::tuple<InterruptionCase, ChangeBy>;

std::string InterruptionName(const ::testing::TestParamInfo<InterruptionParam>& info) {
  return std::string(std::get<0>(info.param).name) + ChangeByName(std::get<1>(info.param));
}

class OwnRootTest : public ::testing::TestWithParam<InterruptionParam> {
 protected:
  // The chosen folder's own Root and three below it, one of them two levels down, all with the
  // same binding.
  OwnRootTest() {
    for (const char* root : {"CVS/Root", "a/CVS/Root", "a/b/CVS/Root", "c/CVS/Root"})
      tree_.MakeFile(root, "/old\n");
    job_.folder = tree_.root();
  }

  // What a rewritten Root holds: a text change writes the text alone, a field change keeps the
  // Root's line end.
  std::string NewContent() const { return byField_ ? "/new\n" : "/new"; }

  // Does one whole rebind and returns its log. By text, it prepares anew each time, so the old
  // binding is read from the chosen folder's own Root: a rerun finds the remaining files only
  // because an interrupted run left that Root as it was. By field, the old path is given and
  // nothing has to be read first.
  std::string Run(int stopAtCall) {
    if (byField_) {
      job_.fieldChanges = {{CvsrootField::kPath, "/old", "/new"}};
    } else {
      PrepareRebind(job_);
      job_.newRoot = "/new";
    }
    RecordingLog log;
    int calls = 0;
    ActionPump pump([&] {
      // Calls are counted from 1, so a stopAtCall of 0 never matches and the run goes through.
      if (++calls == stopAtCall) job_.stopFlag = true;
    });
    RunRebind(job_, log, pump);
    pumpCalls_ = calls;
    return log.text();
  }

  TempTree tree_;
  JobRecord job_;
  int pumpCalls_ = 0;
  // Usable as a member initializer because googletest sets the parameter before it constructs the
  // fixture.
  const bool byField_ = std::get<1>(GetParam()) == ChangeBy::kField;
};

// Runs once with the planned interruption, checks that the own Root still has its old bytes,
// removes the cause, and runs again with the same settings to see all four Roots rewritten and the
// own one logged last.
TEST_P(OwnRootTest, IsWrittenLastAndOnlyByARunThatFinished) {
  const InterruptionCase& c = std::get<0>(GetParam());
  int stopAt = c.stopAtCall;
  if (stopAt < 0) {
    // A dry run over the same tree counts the calls a whole run makes.
    job_.dryRun = true;
    // Must leave the files as they are, since the real run starts from the same tree, and must
    // pump as often as that run does, since its count becomes the number of the last call.
    Run(0);
    job_.dryRun = false;
    stopAt = pumpCalls_;
  }
  if (c.failingRoot) {
    std::filesystem::remove(tree_.Path("c/CVS/Root"));
    tree_.MakeFolder("c/" + kCvsRoot);
  }

  const std::string first = Run(stopAt);

  const std::string ownLine = VerdictLine("Modified:", tree_.Path(kCvsRoot));
  // Uses stopAt, not the case's own value: the -1 has been replaced by a positive call number by
  // now, so a stop at the very last call counts as an interruption too.
  const bool interrupted = stopAt > 0 || c.failingRoot;
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), interrupted ? "/old\n" : NewContent()) << first;
  // Stopped or failing, the log says what was left.
  EXPECT_EQ(LastScanLine(first),
            interrupted ? VerdictLine("Left until a run without errors:", tree_.Path(kCvsRoot))
                        : ownLine)
      << first;
  // After a complete run the own Root holds the new binding, so preparing by text again would no
  // longer find the old one.
  if (!interrupted) return;

  // The cause mended, the same run again finishes the job, the own Root last.
  if (c.failingRoot) {
    std::filesystem::remove(tree_.Path("c/" + kCvsRoot));
    tree_.MakeFile("c/CVS/Root", "/old\n");
  }
  // The first run may have ended with the flag raised by the pump; that must not hold this one, as
  // a run lowers the flag itself.
  const std::string second = Run(0);
  EXPECT_EQ(job_.errorCount, 0) << second;
  EXPECT_EQ(LastScanLine(second), ownLine) << second;
  for (const char* root : {"CVS/Root", "a/CVS/Root", "a/b/CVS/Root", "c/CVS/Root"})
    EXPECT_EQ(tree_.ReadBytes(root), NewContent()) << root << "\n" << second;
}

// Six moments with two ways of naming the change make twelve tests, with names such as
// StoppedMidwayByField.
INSTANTIATE_TEST_SUITE_P(
    Moments, OwnRootTest,
    ::testing::Combine(::testing::Values(InterruptionCase{"Complete", 0, false},
                                         InterruptionCase{"StoppedAtTheFirstEntry", 1, false},
                                         InterruptionCase{"StoppedMidway", 4, false},
                                         InterruptionCase{"StoppedAtTheLastCall", -1, false},
                                         InterruptionCase{"OneRootFailing", 0, true},
                                         InterruptionCase{"FailingAndStopped", 3, true}),
                       ::testing::Values(ChangeBy::kText, ChangeBy::kField)),
    InterruptionName);

// A repository's move, and a module's Repository file before and after it.
struct RepositoryMoveCase {
  const char* name;
  // Without a line end; the test adds the line feed when it writes the file.
  std::string oldRoot;
  std::string newRoot;
  std::string before;
  // The line end is that of the file before the move, as in the Sibling case, which keeps its
  // \r\n.
  std::string after;
  // The same move by field, and what it makes of the old Root with its line feed.
  FieldReplacement byPath;
  // Can differ from newRoot by more than the line feed: in InsideTheOld the path /cvs/ becomes
  // /cvs/new/, as only /cvs is replaced and the slash after it stays.
  std::string movedByPath;
};

// Lets googletest print a failing parameter by its name; without it the raw bytes of the struct
// would be shown.
void PrintTo(const RepositoryMoveCase& c, std::ostream* out) { *out << c.name; }

// What a first run left on disk (a new copy of a run named as runs name theirs).
enum class LeftBy { kNothing, kKillBeforeTheMoves, kKillBetweenTheMoves, kWholeRun, kOtherRebind };

// Both copies start with ".#.", the prefix that the clean run deletes by.
const char* const kRootCopy = "CVS/.#.Root.0123456789abcdef";
const char* const kRepositoryCopy = "CVS/.#.Repository.0123456789abcdef";

using RepositoryMoveParam = std::tuple<RepositoryMoveCase, LeftBy, ChangeBy>;

std::string RepositoryMoveName(const ::testing::TestParamInfo<RepositoryMoveParam>& info) {
  // In the order of LeftBy, whose value is the index: kKillBetweenTheMoves is 2 and gives
  // "KilledBetweenTheMoves". A new enumerator needs its name at the same place, or the lookup
  // reads the wrong entry or past the end.
  static const char* const kLeft[] = {"Untouched", "KilledBeforeTheMoves", "KilledBetweenTheMoves",
                                      "Done", "OtherRebindsCopy"};
  return std::string(std::get<0>(info.param).name) +
         kLeft[static_cast<int>(std::get<1>(info.param))] + ChangeByName(std::get<2>(info.param));
}

class RepositoryMovesOnceTest : public ::testing::TestWithParam<RepositoryMoveParam> {};

// The Repository's text alone cannot tell whether it has been moved. In UpALevel the moved
// /cvs/repo/s1 still begins with the old path /cvs/repo, and moving it again would give /cvs/s1.
// The run has to judge by the Root and by the copies lying beside it.
TEST_P(RepositoryMovesOnceTest, RunAndRerunMoveItExactlyOnce) {
  const auto& [c, left, by] = GetParam();
  // What a run writes into the Root: the new text, or the Root with its path replaced.
  const std::string written = by == ChangeBy::kText ? c.newRoot : c.movedByPath;
  TempTree tree;
  const bool rootDone = left == LeftBy::kWholeRun;
  // The Repository is moved into place before the Root, so between the two moves it is already new
  // while the Root still has the old binding.
  const bool moved = rootDone || left == LeftBy::kKillBetweenTheMoves;
  tree.MakeFile("wc/m/CVS/Root", rootDone ? written : c.oldRoot + "\n");
  tree.MakeFile("wc/m/CVS/Repository", moved ? c.after : c.before);
  if (left == LeftBy::kKillBeforeTheMoves)
    tree.MakeFile("wc/m/" + std::string(kRepositoryCopy), c.after);
  // Both killed states have a copy of the new Root; they differ in whether the Repository's copy
  // is still there. The other rebind's state has the same set of files as a kill between the
  // moves, with the Repository not moved, so there the content of the Root's copy has to decide.
  if (left == LeftBy::kKillBeforeTheMoves || left == LeftBy::kKillBetweenTheMoves)
    tree.MakeFile("wc/m/" + std::string(kRootCopy), written);
  // A copy towards another binding tells nothing of this one.
  if (left == LeftBy::kOtherRebind) tree.MakeFile("wc/m/" + std::string(kRootCopy), ":local:/x");
  JobRecord job;
  job.folder = tree.Path("wc");
  if (by == ChangeBy::kText) {
    // Set directly, not read by PrepareRebind, and without the line feed that the file has. With
    // currentRootNamed set the Root must match all the same.
    job.currentRoot = c.oldRoot;
    job.currentRootNamed = true;
    job.newRoot = c.newRoot;
  } else {
    job.fieldChanges = {c.byPath};
  }
  ActionPump pump;
  // The job is not changed between the two, so the second run must find nothing left to do. By
  // field this is not plain from the Root: in RepeatsItsLastName the new path /cvs/repo/repo still
  // begins with /cvs/repo, and a second replacement would add another /repo.
  for (const char* run : {"run", "rerun"}) {
    RecordingLog log;
    RunRebind(job, log, pump);
    EXPECT_EQ(job.errorCount, 0) << run << "\n" << log.text();
    EXPECT_EQ(tree.ReadBytes("wc/m/CVS/Root"), written) << run;
    EXPECT_EQ(tree.ReadBytes("wc/m/CVS/Repository"), c.after) << run << "\n" << log.text();
  }
}

FieldReplacement PathChange(std::string from, std::string to) {
  return {CvsrootField::kPath, std::move(from), std::move(to)};
}

// Five shapes, five states on disk and two ways of naming the change make fifty tests. In four of
// the shapes one of the two paths contains the other or ends in the same name; Sibling is the
// simple one.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RepositoryMovesOnceTest,
    ::testing::Combine(
        ::testing::Values(
            RepositoryMoveCase{"UpALevel", ":local:/cvs/repo", ":local:/cvs",
                               "/cvs/repo/repo/s1\n", "/cvs/repo/s1\n",
                               PathChange("/cvs/repo", "/cvs"), ":local:/cvs\n"},
            RepositoryMoveCase{"DownALevel", ":local:/cvs/repo", ":local:/cvs/old/repo",
                               "/cvs/repo/m\n", "/cvs/old/repo/m\n",
                               PathChange("/cvs/repo", "/cvs/old/repo"), ":local:/cvs/old/repo\n"},
            RepositoryMoveCase{"Sibling", ":local:/cvs/a", ":local:/cvs/b", "/cvs/a/m\r\n",
                               "/cvs/b/m\r\n", PathChange("/cvs/a", "/cvs/b"), ":local:/cvs/b\n"},
            RepositoryMoveCase{"RepeatsItsLastName", ":local:/cvs/repo", ":local:/cvs/repo/repo",
                               "/cvs/repo/repo/s1\n", "/cvs/repo/repo/repo/s1\n",
                               PathChange("/cvs/repo", "/cvs/repo/repo"),
                               ":local:/cvs/repo/repo\n"},
            RepositoryMoveCase{"InsideTheOld", ":local:/cvs/", ":local:/cvs/new", "/cvs/new/m\n",
                               "/cvs/new/new/m\n", PathChange("/cvs", "/cvs/new"),
                               ":local:/cvs/new/\n"}),
        ::testing::Values(LeftBy::kNothing, LeftBy::kKillBeforeTheMoves,
                          LeftBy::kKillBetweenTheMoves, LeftBy::kWholeRun, LeftBy::kOtherRebind),
        ::testing::Values(ChangeBy::kText, ChangeBy::kField)),
    RepositoryMoveName);

// Each Root by field moves to its own new path, and its absolute Repository with it.
TEST_F(RunsTest, EachRootFollowsItsOwnPath) {
  tree_.MakeFile("a/CVS/Root", ":ext:anna@h:/cvs/a\n");
  tree_.MakeFile("a/CVS/Repository", "/cvs/a/proj\n");
  // The port stands directly before the path: 2401 has to stay and only /cvs after it become
  // /srv/cvs. The \r\n is kept too.
  tree_.MakeFile("b/CVS/Root", ":pserver:bert@h:2401/cvs/b\r\n");
  tree_.MakeFile("b/CVS/Repository", "/cvs/b/lib/util\n");
  // Begins with the letters /cvs but is another name. The path is compared by whole names, so this
  // Root is skipped and its Repository stays.
  tree_.MakeFile("c/CVS/Root", ":ext:carl@h:/cvsroot\n");
  tree_.MakeFile("c/CVS/Repository", "/cvsroot/c\n");
  job_.fieldChanges = {PathChange("/cvs", "/srv/cvs")};
  RunRebind(job_, log_, pump_);
  // Four files change but two are counted as processed: a Repository gets a log line of its own
  // and no count.
  EXPECT_EQ(ScanLinesBetween(log_.text(), kRebindStart, RebindSummary(2, 1, 0)),
            Sorted({Examining(""), Examining("a"), Examining("b"), Examining("c"),
                    Verdict("Modified:", "a/" + kCvsRoot),
                    Verdict("Repository:", "a/CVS/Repository"),
                    Verdict("Modified:", "b/" + kCvsRoot),
                    Verdict("Repository:", "b/CVS/Repository"),
                    Verdict("Skipped:", "c/" + kCvsRoot)}));
  EXPECT_EQ(tree_.ReadBytes("a/CVS/Root"), ":ext:anna@h:/srv/cvs/a\n");
  EXPECT_EQ(tree_.ReadBytes("a/CVS/Repository"), "/srv/cvs/a/proj\n");
  EXPECT_EQ(tree_.ReadBytes("b/CVS/Root"), ":pserver:bert@h:2401/srv/cvs/b\r\n");
  EXPECT_EQ(tree_.ReadBytes("b/CVS/Repository"), "/srv/cvs/b/lib/util\n");
  EXPECT_EQ(tree_.ReadBytes("c/CVS/Repository"), "/cvsroot/c\n");
}

TEST_F(RunsTest, StoppedRunSumsUpWhatWasDone) {
  tree_.MakeFile(".#.here", "");
  tree_.MakeFile("sub/.#.there", "");
  job_.operation = kCleanTempFiles;
  // The first pump call already raises the flag. The folder being scanned is still finished, so
  // .#.here goes, while sub is not entered and has no line in the log.
  pump_ = ActionPump([this] { job_.stopFlag = true; });
  RunClean(job_, log_, pump_);
  EXPECT_EQ(ScanLinesBetween(log_.text(), kCleanStart, CleanSummary(1, 0)),
            Sorted({Examining(""), Verdict("Deleted:", ".#.here")}));
  EXPECT_TRUE(tree_.Exists("sub/.#.there"));
}

struct PrepareCase {
  const char* name;
  std::string content;
  // The first line only, with \r\n turned into \n and blanks kept; a file without a line end gives
  // a text without one.
  std::string currentRoot;
  // The same text without white space at its end; blanks at the front stay.
  std::string proposed;
};
void PrintTo(const PrepareCase& c, std::ostream* out) { *out << c.name; }

class PrepareRebindTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareRebindTest, ReadsTheBindingAndProposesItTrimmed) {
  TempTree tree;
  tree.MakeFile("CVS/Root", GetParam().content);
  JobRecord job;
  job.folder = tree.root();
  EXPECT_EQ(PrepareRebind(job), GetParam().proposed);
  EXPECT_EQ(job.currentRoot, GetParam().currentRoot);
  EXPECT_EQ(job.newRoot, GetParam().proposed);
}

// For CrLf, the second line is ignored and ":local:/cvs\n" is proposed as ":local:/cvs". A lone \r
// is no line end for the reading, so it stays in currentRoot, but trimming takes it off the
// proposal. A first line of blanks proposes the empty text and the binding on the next line is not
// looked for.
INSTANTIATE_TEST_SUITE_P(
    Files, PrepareRebindTest,
    ::testing::Values(
        PrepareCase{"CrLf", ":local:/cvs\r\nnext\r\n", ":local:/cvs\n", ":local:/cvs"},
        PrepareCase{"TrailingBlanks", ":local:/cvs \t\r\n", ":local:/cvs \t\n", ":local:/cvs"},
        PrepareCase{"LeadingBlanksKept", "  :local:/cvs", "  :local:/cvs", "  :local:/cvs"},
        PrepareCase{"LoneCr", ":local:/cvs\r", ":local:/cvs\r", ":local:/cvs"},
        PrepareCase{"OnlyWhiteSpace", " \t\r\n:local:/cvs\r\n", " \t\n", ""},
        PrepareCase{"Empty", "", "", ""}),
    testing::CaseName());

// The wizard hands on the binding its folder check read: the file is not read again, so what
// it holds by now does not count.
TEST(PrepareRebindFromTheCheckTest, TakesTheBindingWithoutReadingTheFile) {
  TempTree tree;
  // Differs from the text handed over, so that any reading of the file would show in the results.
  tree.MakeFile("CVS/Root", ":local:/since\n");
  JobRecord job;
  job.folder = tree.root();
  EXPECT_EQ(PrepareRebind(job, ":local:/checked \t\n"), ":local:/checked");
  EXPECT_EQ(job.currentRoot, ":local:/checked \t\n");
  EXPECT_EQ(job.newRoot, ":local:/checked");
}

TEST(PrepareRebindFailureTest, UnreadableFileProposesTheEmptyText) {
  TempTree tree;
  JobRecord job;
  job.folder = tree.root();
  // Left from an earlier prepare. A failed read must empty both fields, or a run after it would
  // work with the binding of another folder.
  job.currentRoot = "stale\n";
  job.newRoot = "stale";
  EXPECT_EQ(PrepareRebind(job), "");
  EXPECT_EQ(job.currentRoot, "");
  EXPECT_EQ(job.newRoot, "");

  // The second way to fail: the name exists but is a folder, so it cannot be read as a file.
  tree.MakeFolder(kCvsRoot);
  job.currentRoot = "stale\n";
  EXPECT_EQ(PrepareRebind(job), "");
  EXPECT_EQ(job.currentRoot, "");
}

#ifndef _WIN32
// The chosen folder renamed away during the run, a twin of another case left at its old name:
// the run stays in the folder it opened, and the twin is not touched.
TEST_F(RunsTest, RenameDuringTheRunCannotLeadItIntoACaseTwin) {
  for (const char* root : {"wc/CVS/Root", "wc/a/CVS/Root", "wc/b/CVS/Root", "WC/CVS/Root",
                           "WC/a/CVS/Root", "WC/b/CVS/Root"})
    tree_.MakeFile(root, "/old\n");
  job_.folder = tree_.Path("wc");
  PrepareRebind(job_);
  job_.newRoot = "/new";
  bool renamed = false;
  // Renames at the first pump call, when the run has opened the chosen folder but not yet its
  // subfolders. From then on the path wc leads nowhere, and a and b can be reached only from the
  // folder already open.
  pump_ = ActionPump([this, &renamed] {
    if (!renamed) renamed = std::rename(tree_.Path("wc").c_str(), tree_.Path("moved").c_str()) == 0;
  });

  RunRebind(job_, log_, pump_);

  // Stops here if the rename failed, since the checks below look for the files under their new
  // name.
  ASSERT_TRUE(renamed);
  EXPECT_EQ(job_.changedCount, 3);
  EXPECT_EQ(job_.errorCount, 0);
  for (const char* root : {"moved/CVS/Root", "moved/a/CVS/Root", "moved/b/CVS/Root"})
    EXPECT_EQ(tree_.ReadBytes(root), "/new") << root;
  for (const char* root : {"WC/CVS/Root", "WC/a/CVS/Root", "WC/b/CVS/Root"})
    EXPECT_EQ(tree_.ReadBytes(root), "/old\n") << root;
}
#endif

}  // namespace
}  // namespace tarnmoss
