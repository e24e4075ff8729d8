// What the walk's threads must not change: when they start, what a refused thread leaves, what a
// step that throws on one of them does, and a failure met ahead that has passed by the walk's
// turn.

#include <gtest/gtest.h>

#include <chrono>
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
#include "tests/engine/test_hooks.h"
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
    // A share: after the walk's first requests, the threads start, and stay while they pay.
    {"Share",
     kSlow,
     {{kOwn, microseconds(1000), 31}, {kOwn, microseconds(1000), 1}, {kTaken, microseconds(1000), 2000}},
     {false, true, true}},
    // A few slow requests among fast ones do not start them, nor a few fast ones stop them.
    {"FewAgainstMany",
     kSlow,
     {{kOwn, microseconds(1000), 40},
      {kTaken, microseconds(10), 4},
      {kOwn, microseconds(10), 40},
      {kOwn, microseconds(1000), 8}},
     {true, true, false, false}},
    // Threads that take longer for 256 requests than the walk alone rest, for 4,096 requests,
    // then are tried again.
    {"RestsAfterNotPaying",
     kSlow,
     {{kOwn, microseconds(100), 40},
      {kTaken, microseconds(100), 256, milliseconds(60)},
      {kOwn, microseconds(100), 4000},
      {kOwn, microseconds(100), 200}},
     {true, false, false, true}},
    // With 0 they work from the first request, whatever the requests take.
    {"Always", microseconds(0), {{kOwn, microseconds(1), 1000}}, {true}},
};

INSTANTIATE_TEST_SUITE_P(Paces, RequestPaceTest, ::testing::ValuesIn(kPaces), testing::CaseName());

// --- threads refused, and a step that throws -----------------------------------------------------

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

// A dry cleaning of the copy with the threads started by the starter.
std::string DryClean(const TempTree& tree, int threads, const walk::ThreadStarter& start) {
  JobRecord job;
  job.folder = tree.Path("wc");
  job.dryRun = true;
  job.walkThreads = threads;
  job.slowRequest = std::chrono::nanoseconds(0);
  job.stopFlag = false;
  RecordingLog log;
  ActionPump pump;
  ScanFolder(job, log, pump, HeldChosenFolder(job), job.folder, CleaningSteps(job), start);
  return log.text();
}

TEST(WalkThreadsRefusedTest, TheWalkGoesOnWithThoseThatStarted) {
  TempTree tree;
  MakeCopy(tree);
  const std::string alone = DryClean(tree, 1, walk::StartSystemThread);
  for (const int granted : {0, 1, 3}) {
    int asked = 0;
    const walk::ThreadStarter start = [&](std::vector<std::thread>& threads,
                                          std::function<void()> body) {
      if (++asked > granted) return false;
      return walk::StartSystemThread(threads, std::move(body));
    };
    EXPECT_EQ(DryClean(tree, 8, start), alone) << granted << " threads granted";
    // Asked once more than granted, then no more.
    EXPECT_EQ(asked, granted + 1);
  }
}

TEST(WalkThreadsThrowTest, WhatAStepThrowsReachesTheCaller) {
  TempTree tree;
  MakeCopy(tree);
  for (const int threads : {1, 8}) {
    JobRecord job;
    job.folder = tree.Path("wc");
    job.walkThreads = threads;
    job.slowRequest = std::chrono::nanoseconds(0);
    job.stopFlag = false;
    WalkSteps steps;
    steps.tempFile = [](ProgressLog& log, const fs::Folder&, const std::string&,
                        const std::string& path) {
      const std::string tail = std::string(1, fs::kSeparator) + "e" + fs::kSeparator + ".#.t";
      if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
        throw std::runtime_error("no memory left");
      log.Append(path + "\n");
    };
    RecordingLog log;
    ActionPump pump;
    try {
      ScanFolder(job, log, pump, HeldChosenFolder(job), job.folder, steps);
      ADD_FAILURE() << threads << " threads: nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "no memory left") << threads << " threads";
    }
    // Every line before the throw's place was written, none after it.
    EXPECT_NE(log.text().find("Examining folder:\t" + tree.Path("wc/d/e")), std::string::npos)
        << log.text();
  }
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
    job.folder = tree.Path("wc");
    job.dryRun = true;
    job.walkThreads = threads;
    job.slowRequest = std::chrono::nanoseconds(0);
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
#endif

}  // namespace
}  // namespace tarnmoss
