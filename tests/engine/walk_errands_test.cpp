// What the walk's threads must not change: when they start, what a refused thread leaves, what an
// action that throws on one of them does, and a failure met ahead that has passed by the walk's
// turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/job_record.h"
#include "engine/runs.h"
#include "engine/walk/errand_pool.h"
#include "engine/walk/request_pace.h"
#include "engine/walk/scan.h"
#include "platform/fs.h"
#include "platform/in_use_retry.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarnmoss {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::ActionPump;
using testing::AsPlainUser;
using testing::ExaminingLine;
using testing::Lines;
using testing::Sorted;
using testing::SortedLines;
using testing::VerdictLine;
using testing::RecordingLog;
using testing::TempTree;

// --- when the threads work -----------------------------------------------------------------------

// Requests fed to the pace: made by the walk itself or taken from the threads, each taking
// `took`; the feed waits `pause` first, so that the threads' window takes that long.
struct Feed {
  bool own;
  microseconds took;
  int requests;
  milliseconds pause{0};
};

struct PaceCase {
  const char* name;
  microseconds slowRequest;
  std::vector<Feed> feeds;
  // Whether the threads work after each feed.
  std::vector<bool> slowAfter;
};

class RequestPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(RequestPaceTest, TurnsAsTheRequestsGo) {
  const PaceCase& pace = GetParam();
  walk::RequestPace judge(pace.slowRequest);
  ASSERT_EQ(pace.feeds.size(), pace.slowAfter.size());
  for (std::size_t at = 0; at < pace.feeds.size(); ++at) {
    const Feed& feed = pace.feeds[at];
    std::this_thread::sleep_for(feed.pause);
    for (int i = 0; i < feed.requests; ++i)
      feed.own ? judge.AddOwn(feed.took) : judge.AddTaken(feed.took);
    EXPECT_EQ(judge.Slow(), pace.slowAfter[at]) << "after feed " << at;
  }
}

constexpr microseconds kSlow{75};
constexpr bool kOwn = true;
constexpr bool kTaken = false;

const PaceCase kPaces[] = {
    // A warm cache: the threads never start.
    {"WarmCache", kSlow, {{kOwn, microseconds(10), 5000}}, {false}},
    // A share: the first request slow, the threads start with it, and stay while they pay, the
    // first few included.
    {"Share",
     kSlow,
     {{kOwn, microseconds(1000), 1}, {kTaken, microseconds(1000), 3}, {kTaken, microseconds(1000), 2000}},
     {true, true, true}},
    // Once a request was quick, slow ones start them only after the walk's first requests.
    {"QuickFirst",
     kSlow,
     {{kOwn, microseconds(10), 1}, {kOwn, microseconds(1000), 30}, {kOwn, microseconds(1000), 1}},
     {false, false, true}},
    // Started from the first request, they stop once most of the recent ones were quick.
    {"QuickAfterASlowStart",
     kSlow,
     {{kOwn, microseconds(1000), 1}, {kTaken, microseconds(10), 11}, {kTaken, microseconds(10), 1}},
     {true, true, false}},
    // Started from the first request and found not to pay, they do not rest: one request is
    // too few to judge by, and the walk judges again after its first requests.
    {"JudgedByTooFew",
     kSlow,
     {{kOwn, microseconds(1000), 1},
      {kTaken, microseconds(1000), 1, milliseconds(400)},
      {kOwn, microseconds(1000), 30},
      {kOwn, microseconds(1000), 1}},
     {true, false, false, true}},
    // A few slow requests among fast ones do not start them, nor a few fast ones stop them.
    {"FewAgainstMany",
     kSlow,
     {{kOwn, microseconds(1000), 40},
      {kTaken, microseconds(10), 4},
      {kOwn, microseconds(10), 40},
      {kOwn, microseconds(1000), 8}},
     {true, true, false, false}},
    // Threads that take longer for 256 requests than the walk alone would, judged after the
    // walk's first requests, rest from the moment they have taken that long, for 4,096
    // requests, then are tried again.
    {"RestsAfterNotPaying",
     kSlow,
     {{kOwn, microseconds(10), 1},
      {kOwn, microseconds(100), 40},
      {kTaken, microseconds(100), 256, milliseconds(60)},
      {kOwn, microseconds(100), 3800},
      {kOwn, microseconds(100), 100}},
     {false, true, false, false, true}},
    // With 0 they work from the first request, whatever the requests take.
    {"Always", microseconds(0), {{kOwn, microseconds(1), 1000}}, {true}},
};

INSTANTIATE_TEST_SUITE_P(Paces, RequestPaceTest, ::testing::ValuesIn(kPaces), testing::CaseName());

// --- threads refused, and an action that throws ---------------------------------------------------

// A working copy of a few folders with a temporary file in each.
void MakeCopy(const TempTree& tree) {
  tree.MakeCvsFolder("wc", ":local:/r");
  for (const char* folder : {"a", "a/b", "c", "d", "d/e", "d/f"}) {
    const std::string path = std::string("wc/") + folder;
    tree.MakeCvsFolder(path, ":local:/r");
    tree.MakeFile(path + "/.#.t", "");
    tree.MakeFile(path + "/keep", "x");
  }
}

// A scan's job over the tree's "wc" with the threads working from the first request.
void ScanWithThreads(JobRecord& job, const TempTree& tree, int threads) {
  job.folder = tree.Path("wc");
  job.walkThreads = threads;
  job.slowRequest = std::chrono::nanoseconds(0);
  job.stopFlag = false;
}

// A walk of the copy whose actions each take a while, so that every thread asked for is needed,
// with the threads started by the starter: its log.
std::string SlowActions(const TempTree& tree, int threads, const walk::ThreadStarter& start) {
  JobRecord job;
  ScanWithThreads(job, tree, threads);
  WalkActions actions;
  actions.tempFile = [](ProgressLog& log, const fs::Folder&, const std::string&,
                      const std::string& path) {
    std::this_thread::sleep_for(milliseconds(2));
    log.Append(path + "\n");
  };
  RecordingLog log;
  ActionPump pump;
  ScanFolder(job, log, pump, actions, start);
  return log.text();
}

TEST(WalkThreadsRefusedTest, TheWalkGoesOnWithThoseThatStarted) {
  TempTree tree;
  MakeCopy(tree);
  for (int i = 0; i < 40; ++i) tree.MakeFile("wc/many/f" + std::to_string(i) + "/.#.t", "");
  const std::string alone = SlowActions(tree, 1, walk::StartSystemThread);
  for (const int granted : {0, 1, 3}) {
    int asked = 0;
    const walk::ThreadStarter start = [&](std::vector<std::thread>& threads,
                                          std::function<void()> body) {
      if (++asked > granted) return false;
      return walk::StartSystemThread(threads, std::move(body));
    };
    EXPECT_EQ(SlowActions(tree, 8, start), alone) << granted << " threads granted";
    // Once refused, never asked again. Threads start as the work needs them, so a loaded
    // machine may end the walk before the one refused is asked for.
    EXPECT_LE(asked, granted + 1);
  }
}

// A walk whose action writes a line for each temporary file and notes that it ran, and throws
// instead at the one named: its log, the files whose action ran, and what was thrown.
struct ThrowingRun {
  std::string log;
  std::set<std::string> ran;
  std::string thrown;
};

ThrowingRun ThrowAt(const TempTree& tree, int threads, const std::string& thrower) {
  JobRecord job;
  ScanWithThreads(job, tree, threads);
  ThrowingRun run;
  std::mutex ranGuard;
  WalkActions actions;
  actions.tempFile = [&](ProgressLog& log, const fs::Folder&, const std::string&,
                       const std::string& path) {
    if (path == thrower) throw std::runtime_error("no memory left");
    log.Append("\tAction:\t" + path + "\r\n");
    const std::lock_guard<std::mutex> lock(ranGuard);
    run.ran.insert(path);
  };
  RecordingLog log;
  ActionPump pump;
  try {
    ScanFolder(job, log, pump, actions);
  } catch (const std::runtime_error& error) {
    run.thrown = error.what();
  }
  run.log = log.text();
  return run;
}

// What an action throws reaches the caller once every line before it in the walk's order is
// written, and after them the lines of every action that ran after it on the threads: no change
// made goes untold. The walk's own lines after it are left out, as they tell of none.
TEST(WalkThreadsThrowTest, TheLogTellsEveryActionThatRan) {
  TempTree tree;
  MakeCopy(tree);
  for (int i = 0; i < 40; ++i) tree.MakeFile("wc/many/f" + std::to_string(i) + "/.#.t", "");
  const std::vector<std::string> whole = Lines(ThrowAt(tree, 1, "").log);
  std::vector<std::size_t> actionLines;
  const std::string actionHead = "\tAction:\t";
  for (std::size_t at = 0; at < whole.size(); ++at)
    if (whole[at].compare(0, actionHead.size(), actionHead) == 0) actionLines.push_back(at);
  ASSERT_EQ(actionLines.size(), 46u);
  const std::size_t throwerLine = actionLines[actionLines.size() / 3];
  const std::string thrower = whole[throwerLine].substr(actionHead.size());
  // Two threads: the walk, its pool busy, makes some actions itself.
  for (const int threads : {1, 2, 8}) {
    const ThrowingRun run = ThrowAt(tree, threads, thrower);
    EXPECT_EQ(run.thrown, "no memory left") << threads << " threads";
    std::vector<std::string> expected(whole.begin(), whole.begin() + throwerLine);
    for (const std::size_t at : actionLines)
      if (at > throwerLine && run.ran.count(whole[at].substr(actionHead.size())) > 0)
        expected.push_back(whole[at]);
    const std::vector<std::string> got = Lines(run.log);
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    EXPECT_TRUE(got == expected)
        << threads << " threads, line " << (differ.first - got.begin()) + 1 << " of "
        << got.size() << ": '" << (differ.first != got.end() ? *differ.first : "(none)")
        << "', not '" << (differ.second != expected.end() ? *differ.second : "(none)") << "'";
    if (threads == 1) {
      EXPECT_EQ(run.ran.size(), static_cast<std::size_t>(actionLines.size() / 3));
    }
  }
}

// --- changes in many folders at once -----------------------------------------------------------

// The walk hands an action on and goes on to the next folder: each action here waits, for five
// seconds at most, until an action in another folder runs beside it. A walk that waited for a
// folder's actions before it entered the next would see none run together.
TEST(WalkOverlapTest, ActionsInTwoFoldersRunAtOnce) {
  TempTree tree;
  for (const char* folder : {"a", "b", "c", "d"})
    tree.MakeFile(std::string("wc/") + folder + "/.#.t", "");
  std::mutex guard;
  std::condition_variable started;
  std::multiset<std::string> running;
  int together = 0;
  WalkActions actions;
  actions.tempFile = [&](ProgressLog& log, const fs::Folder&, const std::string&,
                         const std::string& path) {
    const std::string folder = path.substr(0, path.rfind(fs::kSeparator));
    std::unique_lock<std::mutex> lock(guard);
    running.insert(folder);
    started.notify_all();
    if (started.wait_for(lock, std::chrono::seconds(5),
                         [&] { return running.size() > running.count(folder); }))
      ++together;
    running.erase(running.find(folder));
    log.Append(path + "\r\n");
  };
  JobRecord job;
  ScanWithThreads(job, tree, 8);
  RecordingLog log;
  ActionPump pump;
  ScanFolder(job, log, pump, actions);
  EXPECT_GT(together, 0);
  EXPECT_EQ(Lines(log.text()).size(), 9u) << log.text();
}

// An action that waits for a file another program holds holds up its thread alone: here the
// holder lets go only once the action in the other folder has run, which a walk or a pool that
// waited for the holder would run only after the wait had given up.
TEST(WalkHeldFileTest, AWaitForAHolderHoldsUpNothingBehindIt) {
  TempTree tree;
  for (const char* folder : {"a", "b"}) tree.MakeFile(std::string("wc/") + folder + "/.#.t", "");
  std::mutex guard;
  std::string held;  // the path of the action that came first, however often it is made
  std::atomic<bool> otherRan{false};
  unsigned long heldResult = ~0ul;
  WalkActions actions;
  actions.tempFile = [&](ProgressLog& log, const fs::Folder&, const std::string&,
                         const std::string& path) {
    bool isHeld;
    {
      const std::lock_guard<std::mutex> lock(guard);
      if (held.empty()) held = path;
      isHeld = held == path;
    }
    if (isHeld)
      heldResult = fs::TryWhileInUse(
          [&] { return otherRan.load() ? 0ul : fs::kSharingViolation; }, nullptr);
    else
      otherRan = true;
    log.Append(path + "\r\n");
  };
  JobRecord job;
  ScanWithThreads(job, tree, 8);
  RecordingLog log;
  ActionPump pump;
  ScanFolder(job, log, pump, actions);
  EXPECT_EQ(heldResult, 0ul) << "the holder was waited for";
  EXPECT_EQ(Lines(log.text()).size(), 5u) << log.text();
}

// --- a failure met ahead ------------------------------------------------------------------------

#ifndef _WIN32
// The threads list the closed folder ahead and fail; it is opened before the walk reaches it,
// which then lists it as the walk alone does.
TEST(WalkFailureAheadTest, IsMetAgainInTheWalksTurn) {
  TempTree tree;
  tree.MakeCvsFolder("wc", ":local:/r");
  for (int i = 0; i < 200; ++i) tree.MakeFile("wc/a/f" + std::to_string(i), "");
  tree.MakeFile("wc/z/.#.t", "");
  std::vector<std::string> logs;
  for (const int threads : {1, 8}) {
    ::chmod(tree.Path("wc/z").c_str(), 0);
    JobRecord job;
    ScanWithThreads(job, tree, threads);
    job.dryRun = true;
    RecordingLog log;
    // The first call comes once the chosen folder is listed and its subfolders given to the
    // threads; they have long tried the closed one when it opens.
    ActionPump pump([&tree, calls = 0]() mutable {
      if (++calls != 1) return;
      std::this_thread::sleep_for(milliseconds(200));
      ::chmod(tree.Path("wc/z").c_str(), 0755);
    });
    {
      const AsPlainUser asUser;
      RunClean(job, log, pump);
    }
    logs.push_back(log.text());
  }
  EXPECT_NE(logs[0].find("Would delete:\t" + tree.Path("wc/z/.#.t")), std::string::npos)
      << logs[0];
  EXPECT_EQ(logs[1], logs[0]);
}

// Folders that may be listed but not passed through (0400), where every stat of an entry
// fails: a listing without kinds asks for each, and each is an error in the walk's turn, for
// it may be a folder; a typed listing fails on what it acts on, a CVS backup among them, and
// on the folder it cannot enter. The open folder beside them is walked alike either way. Of
// several such folders the threads list some ahead.
struct KindCase {
  const char* name;
  bool withoutKinds;
  // Below each list-only folder: (log line head, entry) of what the walk says.
  std::vector<std::pair<const char*, const char*>> listOnlyLines;
};

class WalkUnknownKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(WalkUnknownKindTest, IsAnErrorInTheWalksTurn) {
  const KindCase& c = GetParam();
  const std::vector<std::string> listOnly = {"wc/lo1", "wc/lo2", "wc/lo3", "wc/open/lo4"};
  TempTree tree;
  std::vector<std::string> expected;
  for (const char* folder : {"wc", "wc/open", "wc/open/sub"})
    expected.push_back(ExaminingLine(tree.Path(folder)));
  for (const char* file : {"wc/open/.#.t", "wc/open/sub/.#.u", "wc/open/.#main.c.1.3"})
    expected.push_back(VerdictLine("Deleted:", tree.Path(file)));
  for (const std::string& folder : listOnly) {
    expected.push_back(ExaminingLine(tree.Path(folder)));
    for (const auto& [head, entry] : c.listOnlyLines)
      expected.push_back(head + tree.Path(folder + "/" + entry));
  }
  std::string alone;
  for (const int threads : {1, 8}) {
    for (const char* file : {"wc/open/.#.t", "wc/open/sub/.#.u", "wc/open/.#main.c.1.3"})
      tree.MakeFile(file, "");
    for (const std::string& folder : listOnly) {
      for (const char* file : {"/sub/.#.s", "/file", "/.#.t", "/.#main.c.1.2"})
        tree.MakeFile(folder + file, "");
      ASSERT_EQ(::chmod(tree.Path(folder).c_str(), 0400), 0);
    }
    fs::ListWithoutKindsForTests(c.withoutKinds);
    JobRecord job;
    ScanWithThreads(job, tree, threads);
    job.cvsBackups = true;
    RecordingLog log;
    ActionPump pump;
    {
      const AsPlainUser asUser;
      ScanFolder(job, log, pump, CleaningActions(job));
    }
    fs::ListWithoutKindsForTests(false);
    for (const std::string& folder : listOnly)
      ASSERT_EQ(::chmod(tree.Path(folder).c_str(), 0755), 0);
    EXPECT_EQ(SortedLines(log.text()), Sorted(expected)) << threads << " threads";
    EXPECT_EQ(job.errorCount, std::count_if(expected.begin(), expected.end(),
                                            [](const std::string& line) {
                                              return line.compare(0, 7, "\tError:") == 0;
                                            }))
        << threads << " threads";
    if (threads == 1) alone = log.text();
    EXPECT_EQ(log.text(), alone) << threads << " threads";
  }
}

const KindCase kKindCases[] = {
    {"WithoutKinds",
     true,
     {{"\tError:\t", "sub"}, {"\tError:\t", "file"}, {"\tError:\t", ".#.t"},
      {"\tError:\t", ".#main.c.1.2"}}},
    {"Typed",
     false,
     {{"Examining folder:\t", "sub"}, {"\tError:\t", "sub"}, {"\tError:\t", ".#.t"},
      {"\tError:\t", ".#main.c.1.2"}}},
};

INSTANTIATE_TEST_SUITE_P(Listings, WalkUnknownKindTest, ::testing::ValuesIn(kKindCases),
                         testing::CaseName());
#endif

}  // namespace
}  // namespace tarnmoss
