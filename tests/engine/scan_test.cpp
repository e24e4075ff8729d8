#include "engine/walk/scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/folder_check.h"
#include "engine/job_record.h"
#include "engine/runs.h"
#include "engine/text.h"
#include "platform/fs.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <pthread.h>

#include <functional>
#endif

namespace tarnmoss {
namespace {

using testing::ActionPump;
using testing::ExaminingLine;
using testing::Lines;
using testing::RecordingLog;
using testing::kCvsRoot;
using testing::Sorted;
using testing::SortedLines;
using testing::TempTree;
using testing::VerdictLine;

// Neither binding carries a line end: a test appends the one it needs, and a rebound file is
// expected to hold the new binding with none.
const std::string kBinding = ":pserver:anna@cvs.example.org:/srv/cvs";
const std::string kNewBinding = ":ext:bert@mirror.example.net:/var/cvs";

// Entries the platform's listing delivers for a folder.
int SearchedEntries(const std::string& folder) {
  // Asking the same listing as the walk keeps the expected pump counts right whatever the platform
  // delivers. Call it before a cleaning scan, which removes entries.
  std::vector<fs::DirEntry> entries;
  EXPECT_TRUE(fs::Folder::Open(folder).List(entries)) << folder;
  return static_cast<int>(entries.size());
}

// The walk of the folder with the actions of the run of that operation.
void ScanAs(JobRecord& job, ProgressLog& log, EventPump& pump, OperationKind operation,
            const std::string& path) {
  const BindingChange change(job);
  job.folder = path;
  ScanFolder(job, log, pump,
             operation == kChangeRoot ? RebindingActions(job, change) : CleaningActions(job));
}

class ScanTest : public ::testing::Test {
 protected:
  // A run's scan: the stop flag is down while it goes.
  void Scan(OperationKind operation, const std::string& path) {
    // This lowers a flag raised beforehand, so a test that wants to start with a raised flag must
    // call ScanAs itself.
    job_.stopFlag = false;
    ScanAs(job_, log_, pump_, operation, path);
  }

  // The line comes without its line end; tests that compare raw log text append "\r\n" themselves.
  std::string Examining(std::string_view relative) const { return ExaminingLine(tree_.Path(relative)); }
  std::string Verdict(const char* verdict, std::string_view relative) const {
    return VerdictLine(verdict, tree_.Path(relative));
  }

  TempTree tree_;
  JobRecord job_;
  RecordingLog log_;
  ActionPump pump_;
};

TEST_F(ScanTest, CleaningDeletesFilesWithThePrefixInEveryFolder) {
  // The prefix is ".#." with both dots, at the start of the name. So ".#main.c.1.4" and ".#" lack
  // the second dot, "a.#.b" has it in the middle, and all three stay. The folder ".#.x" bears the
  // prefix too, yet it is entered and kept, and just the matching file in it goes.
  for (const char* file :
       {".#.cvsignore.1.2", ".#main.c.1.4", ".#", "a.#.b", "main.c", "CVS/Root",
        "CVS/.#.Entries.1.1", ".#.x/keep.txt", ".#.x/.#.inner", "sub/deeper/.#.y"})
    tree_.MakeFile(file, "text\r\n");

  Scan(kCleanTempFiles, tree_.root());

  EXPECT_EQ(SortedLines(log_.text()),
            Sorted({Examining(""), Examining("CVS"), Examining(".#.x"), Examining("sub"),
                    Examining("sub/deeper"), Verdict("Deleted:", ".#.cvsignore.1.2"),
                    Verdict("Deleted:", "CVS/.#.Entries.1.1"), Verdict("Deleted:", ".#.x/.#.inner"),
                    Verdict("Deleted:", "sub/deeper/.#.y")}));
  // One file each from the top folder, CVS, .#.x and sub/deeper; folders and kept files add
  // nothing.
  EXPECT_EQ(job_.changedCount, 4);
  EXPECT_EQ(job_.errorCount, 0);
  EXPECT_EQ(tree_.Names(""),
            Sorted({".#", ".#.x", ".#main.c.1.4", "CVS", "a.#.b", "main.c", "sub"}));
  EXPECT_EQ(tree_.Names(".#.x"), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(tree_.Names("CVS"), std::vector<std::string>{"Root"});
}

#ifndef _WIN32
// Win32 drops a trailing dot from every name it is given: only here can a file be named so.
TEST_F(ScanTest, FileNamedExactlyThePrefixIsDeleted) {
  // Nothing has to follow the prefix for a match, while ".#" is one character short of it.
  tree_.MakeFile(".#.", "");
  tree_.MakeFile(".#", "");
  Scan(kCleanTempFiles, tree_.root());
  EXPECT_EQ(SortedLines(log_.text()), Sorted({Examining(""), Verdict("Deleted:", ".#.")}));
  EXPECT_EQ(tree_.Names(""), std::vector<std::string>{".#"});
}
#endif

TEST_F(ScanTest, RebindingTriesRootFilesWithoutEnteringCvsFolders) {
  // The files end their line with CR LF, whereas currentRoot below ends with LF alone, so the
  // match has to hold across the two line ends.
  const std::string match = kBinding + "\r\n";
  for (const char* file : {"CVS/Root", "lower/cvs/Root", "lower/cvs/inner/CVS/Root", "mycvs/root",
                           "xcvs/ROOT", "plain/root", "topCVS/Root"})
    tree_.MakeFile(file, match);
  // A folder spelled Cvs without a Root file: where it counts as administrative it gives no line
  // at all, elsewhere it gives its own Examining line.
  tree_.MakeFile("mixed/Cvs/Entries", "");
  // A Root file with another binding is logged and counted as skipped, not as an error.
  tree_.MakeFile("other/CVS/Root", ":local:/elsewhere\r\n");
  // A plain file named cvs is no folder, so its matching content must stay as it is.
  tree_.MakeFile("files/cvs", match);
  job_.currentRoot = kBinding + "\n";
  job_.newRoot = kNewBinding;

  Scan(kChangeRoot, tree_.root());

  std::vector<std::string> expected = {
      Examining(""),      Examining("lower"), Examining("mixed"), Examining("mycvs"),
      Examining("xcvs"),  Examining("plain"), Examining("other"), Examining("files"),
      Examining("topCVS"), Verdict("Skipped:", "other/" + kCvsRoot)};
  std::vector<std::string> rebound, kept = {"plain/root", "files/cvs"};
#ifdef _WIN32
  // Windows ignores case: any folder named cvs is the administrative one, and any Root file
  // whose path ends in cvs\root is tried. A CVS folder's file is logged as "root".
  for (const char* line : {"CVS/root", "lower/cvs/root", "mycvs/root", "xcvs/ROOT", "topCVS/Root"})
    expected.push_back(Verdict("Modified:", line));
  rebound = {"CVS/Root", "lower/cvs/Root", "mycvs/root", "xcvs/ROOT", "topCVS/Root"};
  // The folder lower/cvs is administrative here and is not entered, so the Root file further down
  // is not reached.
  kept.push_back("lower/cvs/inner/CVS/Root");
#else
  // Only CVS's own spelling is administrative: a versioned folder named cvs or Cvs is entered
  // like any other, and a file is tried only as CVS/Root.
  for (const char* folder : {"lower/cvs", "lower/cvs/inner", "mixed/Cvs"})
    expected.push_back(Examining(folder));
  // The folder topCVS is entered as an ordinary one, yet its Root file is rebound as well, because
  // its path ends in CVS/Root.
  for (const char* line : {"CVS/Root", "lower/cvs/inner/CVS/Root", "topCVS/Root"})
    expected.push_back(Verdict("Modified:", line));
  rebound = {"CVS/Root", "lower/cvs/inner/CVS/Root", "topCVS/Root"};
  kept.insert(kept.end(), {"lower/cvs/Root", "mycvs/root", "xcvs/ROOT"});
#endif
  EXPECT_EQ(SortedLines(log_.text()), Sorted(expected));
  // Five files on Windows and three elsewhere, taken from the list so that both platforms share
  // the check.
  EXPECT_EQ(job_.changedCount, static_cast<int>(rebound.size()));
  EXPECT_EQ(job_.skippedCount, 1);
  EXPECT_EQ(job_.errorCount, 0);
  // The whole file is compared: the new root replaces the old line together with its line end.
  for (const std::string& file : rebound) EXPECT_EQ(tree_.ReadBytes(file), kNewBinding) << file;
  for (const std::string& file : kept) EXPECT_EQ(tree_.ReadBytes(file), match) << file;
  EXPECT_EQ(tree_.Names("CVS"), std::vector<std::string>{"Root"});
}

// An empty folder gives only its line; one that cannot be listed is an error of the run,
// reported right after its line.
TEST_F(ScanTest, FolderThatCannotBeListedIsAnError) {
  const std::string sep(1, fs::kSeparator);
  tree_.MakeFolder("empty");
  // The prefix is in the content here, not in the name: this is a regular file handed to the walk
  // as if it were a folder.
  tree_.MakeFile("file", ".#.not a folder");
  for (const char* relative : {"empty", "missing", "file"}) {
    const bool listable = std::string(relative) == "empty";
    // None, one and three trailing separators must give the same log, so the logged path is free
    // of them.
    for (const std::string& trailing : {std::string(), sep, sep + sep + sep}) {
      for (const OperationKind operation : {kChangeRoot, kCleanTempFiles}) {
        // A fresh log and job for each of the 18 runs, or the text and the error count would add
        // up across them.
        RecordingLog log;
        JobRecord job;
        job.stopFlag = false;
        ScanAs(job, log, pump_, operation, tree_.Path(relative) + trailing);
        const std::string error = listable ? "" : Verdict("Error:", relative) + "\r\n";
        EXPECT_EQ(log.text(), Examining(relative) + "\r\n" + error) << relative << trailing;
        EXPECT_EQ(job.errorCount, listable ? 0 : 1);
      }
    }
  }
}

TEST_F(ScanTest, RaisedStopFlagLogsNothing) {
  tree_.MakeFile(".#.temp", "");
  tree_.MakeFile("CVS/Root", "");
  for (const OperationKind operation : {kChangeRoot, kCleanTempFiles}) {
    // ScanAs is called directly because Scan would lower the flag again.
    job_.stopFlag = true;
    ScanAs(job_, log_, pump_, operation, tree_.root());
  }
  EXPECT_EQ(log_.text(), "");
  // Not even the pump runs, so the flag is looked at before the first entry is handled.
  EXPECT_EQ(pump_.calls(), 0);
  EXPECT_EQ(tree_.Names(""), Sorted({".#.temp", "CVS"}));
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), "");
}

// Log texts and pump calls in the order in which they happen.
class EventRecorder : public ProgressLog, public EventPump {
 public:
  // Stands for a pump call in the list; it differs from any line the walk logs.
  static constexpr const char* kPump = "<pump>";
  // Both interfaces write to one list, which keeps the order between lines and pump calls; two
  // separate recorders would lose it.
  void Append(const std::string& text) override { events.push_back(text); }
  void Pump() override { events.push_back(kPump); }
  std::vector<std::string> events;
};

TEST_F(ScanTest, PumpsBeforeEveryEntry) {
  for (const char* file : {".#.a", ".#.b", "plain.txt", "sub/.#.c", "sub/keep", "sub/deeper/.#.d"})
    tree_.MakeFile(file, "");
  JobRecord job;
  job.stopFlag = false;
  // Alone: where the first folder opened is slow (under Wine it is), the threads start, and an
  // action handed to them writes its line after later pumps.
  job.walkThreads = 1;
  EventRecorder recorder;
  const int entries = SearchedEntries(tree_.root()) + SearchedEntries(tree_.Path("sub")) +
                      SearchedEntries(tree_.Path("sub/deeper"));

  ScanAs(job, recorder, recorder, kCleanTempFiles, tree_.root());

  int pumps = 0;
  for (std::size_t i = 0; i < recorder.events.size(); ++i) {
    if (recorder.events[i] == EventRecorder::kPump) {
      ++pumps;
      continue;
    }
    // Every line but the first comes from an entry, which the pump precedes.
    if (i > 0) {
      EXPECT_EQ(recorder.events[i - 1], EventRecorder::kPump) << recorder.events[i];
    }
  }
  EXPECT_EQ(recorder.events.front(), Examining("") + "\r\n");
  EXPECT_EQ(pumps, entries);
  EXPECT_EQ(job.changedCount, 4);
}

// The stop rule alone and with threads listing folders ahead and taking actions from the first
// request on.
class ScanStopTest : public ScanTest, public ::testing::WithParamInterface<int> {
 protected:
  ScanStopTest() {
    job_.walkThreads = GetParam();
    job_.slowRequest = std::chrono::nanoseconds(0);
  }
};

TEST_P(ScanStopTest, StopInThePumpFinishesTheFolderButEntersNoOther) {
  for (const char* file : {".#.1", ".#.2", ".#.3", "only/.#.4", "only/deeper/.#.5", "other/.#.6",
                           "third/.#.7"})
    tree_.MakeFile(file, "");
  pump_ = ActionPump([this] { job_.stopFlag = true; });
  const int entries = SearchedEntries(tree_.root());

  Scan(kCleanTempFiles, tree_.root());

  EXPECT_EQ(SortedLines(log_.text()),
            Sorted({Examining(""), Verdict("Deleted:", ".#.1"), Verdict("Deleted:", ".#.2"),
                    Verdict("Deleted:", ".#.3")}));
  EXPECT_EQ(pump_.calls(), entries);
  EXPECT_EQ(tree_.Names("only"), Sorted({".#.4", "deeper"}));
  EXPECT_EQ(tree_.Names("other"), std::vector<std::string>{".#.6"});
}

TEST_P(ScanStopTest, StopInASubfolderFinishesItAndItsParent) {
  for (const char* file : {".#.1", ".#.2", ".#.3", "only/.#.4", "only/.#.5", "only/deeper/.#.6",
                           "only/deep2/.#.7"})
    tree_.MakeFile(file, "");
  const std::string enteredOnly = Examining("only") + "\r\n";
  pump_ = ActionPump([this, &enteredOnly] {
    const std::string& text = log_.text();
    if (text.size() >= enteredOnly.size() &&
        text.compare(text.size() - enteredOnly.size(), enteredOnly.size(), enteredOnly) == 0)
      job_.stopFlag = true;
  });

  Scan(kCleanTempFiles, tree_.root());

  EXPECT_EQ(SortedLines(log_.text()),
            Sorted({Examining(""), Examining("only"), Verdict("Deleted:", ".#.1"),
                    Verdict("Deleted:", ".#.2"), Verdict("Deleted:", ".#.3"),
                    Verdict("Deleted:", "only/.#.4"), Verdict("Deleted:", "only/.#.5")}));
  EXPECT_EQ(tree_.Names("only/deeper"), std::vector<std::string>{".#.6"});
  EXPECT_EQ(tree_.Names("only/deep2"), std::vector<std::string>{".#.7"});
}

// The CVS folder's Root file is tried without entering a folder, so a stop does not hold it.
TEST_P(ScanStopTest, StopInThePumpStillRebindsTheFolderOwnRootFile) {
  tree_.MakeFile("CVS/Root", kBinding + "\n");
  tree_.MakeFile("sub/CVS/Root", kBinding + "\n");
  tree_.MakeFile("sub2/CVS/Root", kBinding + "\n");
  job_.currentRoot = kBinding + "\n";
  job_.newRoot = kNewBinding;
  pump_ = ActionPump([this] { job_.stopFlag = true; });

  Scan(kChangeRoot, tree_.root());

  EXPECT_EQ(SortedLines(log_.text()), Sorted({Examining(""), Verdict("Modified:", kCvsRoot)}));
  EXPECT_EQ(tree_.ReadBytes("sub/CVS/Root"), kBinding + "\n");
  EXPECT_EQ(tree_.ReadBytes("sub2/CVS/Root"), kBinding + "\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, ScanStopTest, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& threads) {
                           return threads.param == 1 ? std::string("Alone")
                                                     : std::to_string(threads.param) + "Threads";
                         });

#ifndef _WIN32
// Runs the action on a thread with a small stack, which a walk recursing per level would overflow.
void OnSmallStack(std::function<void()> action) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  const auto run = [](void* held) -> void* {
    (*static_cast<std::function<void()>*>(held))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &action), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A chosen folder whose path is longer than the system takes whole is opened a name at a time,
// checked, read and walked as any other.
TEST_F(ScanTest, ChosenFolderLongerThanThePathLimitIsWalked) {
  constexpr int kLevels = 2100;
  tree_.MakeChain("", kLevels, {{".#.t", ""}, {"CVS/Root", kBinding + "\n"}});
  std::string folder = tree_.root();
  for (int level = 0; level < kLevels; ++level) folder += "/d";
  ASSERT_GT(folder.size(), static_cast<std::size_t>(PATH_MAX));
  for (const OperationKind operation : {kChangeRoot, kCleanTempFiles}) {
    JobRecord job;
    job.operation = operation;
    EXPECT_EQ(CheckChosenFolder(job, folder), FolderProblem::kNone) << operation;
    if (operation == kChangeRoot) EXPECT_EQ(job.currentRoot, kBinding + "\n");
  }
  JobRecord job;
  job.operation = kCleanTempFiles;
  ASSERT_EQ(CheckChosenFolder(job, folder), FolderProblem::kNone);
  RunClean(job, log_, pump_);
  // The path shown short, so that a failure says what differs.
  std::string log = log_.text();
  for (std::size_t at; (at = log.find(folder)) != std::string::npos;)
    log.replace(at, folder.size(), "FOLDER");
  EXPECT_EQ(Sorted(Lines(log)),
            Sorted({"", "", "Starting deleting of temporary files:", ExaminingLine("FOLDER"),
                    ExaminingLine("FOLDER/CVS"), VerdictLine("Deleted:", "FOLDER/.#.t"),
                    "Finished.", "\t1 files deleted", "\t0 errors"}));
}

TEST_F(ScanTest, DeepTreeKeepsTheStackFlat) {
  constexpr int kLevels = 3000;
  tree_.MakeChain("", kLevels, {{".#.t", ""}});

  OnSmallStack([this] { Scan(kCleanTempFiles, tree_.root()); });

  // One file in each of the 3000 levels and one in the starting folder.
  EXPECT_EQ(job_.changedCount, kLevels + 1);
  EXPECT_EQ(job_.errorCount, 0);
}
#endif

#ifdef _WIN32
TEST_F(ScanTest, HiddenEntriesAreSearchedAndReadOnlyFilesFailToDelete) {
  tree_.MakeFile("hidden/.#.in-hidden-folder", "");
  // Attributes are set once the content exists. Hidden entries are treated like any others.
  tree_.MakeHidden("hidden");
  tree_.MakeFile(".#.hidden", "");
  tree_.MakeHidden(".#.hidden");
  tree_.MakeFile(".#.read-only", "");
  tree_.MakeReadOnly(".#.read-only");

  Scan(kCleanTempFiles, tree_.root());

  EXPECT_EQ(
      SortedLines(log_.text()),
      Sorted({Examining(""), Examining("hidden"), Verdict("Deleted:", "hidden/.#.in-hidden-folder"),
              Verdict("Deleted:", ".#.hidden"), Verdict("Error:", ".#.read-only")}));
  EXPECT_EQ(job_.changedCount, 2);
  EXPECT_EQ(job_.errorCount, 1);
  EXPECT_EQ(tree_.Names(""), Sorted({".#.read-only", "hidden"}));
  // The failed delete leaves the attribute set: the walk does not clear it to force the deletion.
  EXPECT_TRUE(tree_.IsReadOnly(".#.read-only"));
}
#endif

}  // namespace
}  // namespace tarnmoss
