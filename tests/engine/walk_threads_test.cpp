// The walk with threads beside it against the walk alone: each tree is made once per thread
// count, alike, and each of its runs over a copy is held against the same run over the copy
// walked with one thread, its log byte for byte, its counts, and the copy as the runs leave it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/job_record.h"
#include "engine/runs.h"
#include "engine/survey.h"
#include "platform/fs.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarnmoss {
namespace {

using testing::ActionPump;
using testing::AsPlainUser;
using testing::Lines;
using testing::RecordingLog;
using testing::TempTree;

const std::string kOld = ":pserver:anna@old.example.org:/cvsroot";
const std::string kNew = ":ext:bert@new.example.org:/srv/cvs";

// The runs over one copy, those that change it last: each finds the copy as the ones before
// left it. The rebinding goes before the cleaning, so that it meets the temporary files.
enum class RunKind { kCleanDry, kRebindDry, kSurvey, kRebind, kClean };
const std::vector<RunKind> kEveryRun = {RunKind::kCleanDry, RunKind::kRebindDry, RunKind::kSurvey,
                                        RunKind::kRebind, RunKind::kClean};

// The thread counts held against the walk alone: two threads hand over the least; 64 are more
// than the work, so that the bounds of the work ahead and of open folders are met.
const std::vector<int> kFewAndMany = {2, 64};

const char* NameOf(RunKind run) {
  switch (run) {
    case RunKind::kCleanDry:
      return "dry cleaning";
    case RunKind::kRebindDry:
      return "dry rebinding";
    case RunKind::kSurvey:
      return "survey";
    case RunKind::kRebind:
      return "rebinding";
    case RunKind::kClean:
      return "cleaning";
  }
  return "";
}


// What a run leaves to compare: its log, counts, pump calls and the survey's tally, every path
// in them named from the copy, so that copies compare.
struct Outcome {
  std::string log;
  std::vector<int> counts;
  std::string tally;
};

std::string FromCopy(const std::string& text, const std::string& copyPath) {
  std::string named;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(copyPath, from)) != std::string::npos;
       from = at + copyPath.size())
    named.append(text, from, at - from).append("<copy>");
  return named.append(text, from);
}

// One run over the copy's chosen folder ("wc"); a Stop comes at the pump's stopAtCall-th call
// (0: never).
Outcome RunOver(RunKind run, const TempTree& tree, const std::string& copy, int threads,
                int stopAtCall = 0) {
  JobRecord job;
  job.folder = tree.Path(copy + "/wc");
  job.walkThreads = threads;
  // The threads work from the first folder, however fast the temporary folder answers.
  job.slowRequest = std::chrono::nanoseconds(0);
  job.cvsBackups = true;
  job.dryRun = run == RunKind::kCleanDry || run == RunKind::kRebindDry;
  RecordingLog log;
  ActionPump pump([&job, stopAtCall, calls = 0]() mutable {
    if (++calls == stopAtCall) job.stopFlag = true;
  });
  std::string tally;
  [[maybe_unused]] const AsPlainUser asUser;
  switch (run) {
    case RunKind::kCleanDry:
    case RunKind::kClean:
      RunClean(job, log, pump);
      break;
    case RunKind::kRebindDry:
    case RunKind::kRebind:
      PrepareRebind(job);
      job.newRoot = kNew;
      RunRebind(job, log, pump);
      break;
    case RunKind::kSurvey: {
      const BindingTally found = SurveyBindings(job, log, pump);
      for (const BindingCount& count : found.MostFrequentFirst())
        tally += count.binding + "\t" + std::to_string(count.rootFiles) + "\t" + count.firstPath +
                 "\n";
      tally += std::to_string(found.unreadable()) + " unreadable";
      break;
    }
  }
  const std::string copyPath = tree.Path(copy);
  return {FromCopy(log.text(), copyPath),
          {job.changedCount, job.skippedCount, job.errorCount, pump.calls()},
          FromCopy(tally, copyPath)};
}

std::string Contents(const fs::Folder& folder, const std::string& name) {
  fs::File file(folder, name);
  if (!file.IsOpen()) return "(no readable file)";
  std::string bytes;
  char buffer[4096];
  long long got;
  while ((got = file.Read(buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return got < 0 ? "(read failed)" : bytes;
}

// Every entry below the folder by its path, with its kind and each file's bytes, sorted. Links
// are not followed; a chain deeper than any path the system takes is walked through open
// folders.
std::vector<std::string> Snapshot(const std::string& path) {
  struct Pending {
    fs::Folder folder;
    std::string relative;
  };
  std::vector<Pending> pending;
  pending.push_back({fs::Folder::Open(path), ""});
  std::vector<std::string> lines;
  while (!pending.empty()) {
    const Pending here = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::DirEntry> entries;
    if (!here.folder.List(entries)) lines.push_back(here.relative + " (cannot be listed)");
    for (const fs::DirEntry& entry : entries) {
      const std::string relative = here.relative + "/" + entry.name;
      switch (entry.kind) {
        case fs::EntryKind::kFolderLink:
          lines.push_back(relative + " link");
          break;
        case fs::EntryKind::kFolder:
          lines.push_back(relative + " folder");
          pending.push_back({here.folder.OpenChild(entry.name), relative});
          break;
        case fs::EntryKind::kFile:
          lines.push_back(relative + " file " + Contents(here.folder, entry.name));
          break;
        case fs::EntryKind::kUnknown:
          lines.push_back(relative + " (kind unknown)");
          break;
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Empty when equal; else the first place they differ, both lines shown.
std::string FirstDifference(const std::vector<std::string>& alone,
                            const std::vector<std::string>& threaded) {
  const std::size_t common = std::min(alone.size(), threaded.size());
  std::size_t at = 0;
  while (at < common && alone[at] == threaded[at]) ++at;
  if (at == common && alone.size() == threaded.size()) return {};
  const auto show = [at](const std::vector<std::string>& lines) {
    return at < lines.size() ? "'" + lines[at] + "'" : std::string("(none)");
  };
  return "line " + std::to_string(at + 1) + ": alone " + show(alone) + ", with threads " +
         show(threaded);
}

// Holds a run and the copy after it against the same run with one thread.
void ExpectAlike(const Outcome& alone, const Outcome& threaded,
                 const std::vector<std::string>& aloneState,
                 const std::vector<std::string>& threadedState, const std::string& what) {
  EXPECT_EQ(FirstDifference(Lines(alone.log), Lines(threaded.log)), "") << what << ": the log";
  EXPECT_TRUE(alone.log == threaded.log) << what << ": the log's bytes";
  EXPECT_EQ(alone.counts, threaded.counts) << what << ": changed, skipped, errors, pump calls";
  EXPECT_EQ(alone.tally, threaded.tally) << what << ": the tally";
  EXPECT_EQ(FirstDifference(aloneState, threadedState), "") << what << ": the tree";
}

// A working copy's CVS folder with its Root's bytes and an absolute or relative Repository.
void Checkout(const TempTree& tree, const std::string& folder, const std::string& rootBytes,
              const std::string& repository) {
  tree.MakeCvsFolder(folder, rootBytes);
  tree.MakeFile(folder + "/CVS/Repository", repository + "\n");
}

void TempFilesAndBackups(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (const char* name : {".#.a", ".#.b.1.2", ".#main.c.1.4", ".#main.c.1", ".#lock", "main.c",
                           "a.#.b", ".#.dir/.#.inner", ".#x.c.1.2/.#y.c.1.3", "CVS/.#.Entries.1.1",
                           "CVS/.#.Root"})
    tree.MakeFile(wc + "/" + name, "text\n");
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    const std::string sub = wc + "/sub" + n;
    Checkout(tree, sub, (i % 3 == 0 ? ":local:/elsewhere" : kOld) + "\n", "/cvsroot/mod/sub" + n);
    tree.MakeFile(sub + "/.#.t", "");
    tree.MakeFile(sub + "/.#f.c.1." + n, "");
    tree.MakeFile(sub + "/f.c", "");
    tree.MakeFile(sub + "/deep/er/.#.x", "");
    Checkout(tree, sub + "/deep", kOld + "\n", "/cvsroot/mod/sub" + n + "/deep");
    // A new Root left by a killed run.
    tree.MakeFile(sub + "/deep/CVS/.#.Root", "half");
  }
}

void NestedWorkingCopies(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (int i = 0; i < 16; ++i) {
    const std::string module = "/mod" + std::to_string(i);
    const std::string top = wc + module;
    Checkout(tree, top, kOld + "\n", "/cvsroot/mod" + module);
    Checkout(tree, top + "/relative", kOld + "\r\n", "mod" + module + "/relative");
    Checkout(tree, top + "/unended", kOld, "/cvsroot/mod" + module + "/unended/");
    // Another repository's copy inside, and one of the first again inside that.
    Checkout(tree, top + "/vendor", ":local:/other\n", "/other/lib" + module);
    Checkout(tree, top + "/vendor/back", kOld + "\n", "/cvsroot/back" + module);
    Checkout(tree, top + "/done", kNew, "/srv/cvs/mod" + module + "/done");
    tree.MakeFile(top + "/bare/CVS/Entries", "D\n");
  }
}

void UnreadableRoots(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (const char* fine : {"a", "m", "z"}) Checkout(tree, wc + "/" + fine, kOld + "\n", "/cvsroot/x");
  tree.MakeFolder(wc + "/folder/CVS/Root");
  tree.MakeCvsFolder(wc + "/long", std::string(70000, 'x') + "\n");
  tree.MakeCvsFolder(wc + "/empty", "");
  tree.MakeFolder(wc + "/norootfile/CVS");
#ifndef _WIN32
  tree.MakeFifo(wc + "/fifo/CVS/Root");
  tree.MakeCvsFolder(wc + "/closedroot", kOld + "\n");
  tree.MakeCvsFolder(wc + "/closedcvs", kOld + "\n");
  tree.MakeCvsFolder(wc + "/deep/er/closedroot", kOld + "\n");
#endif
}

#ifndef _WIN32
void UnreadableFolders(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (const char* parent : {"", "/a/b"}) {
    for (const char* name : {"closed", "passable", "listonly", "readonly", "cvspassable", "open"}) {
      const std::string folder = wc + parent + "/" + name;
      Checkout(tree, folder, kOld + "\n", "/cvsroot/mod/" + std::string(name));
      tree.MakeFile(folder + "/.#.t", "");
      tree.MakeFile(folder + "/inner/.#.u", "");
      Checkout(tree, folder + "/inner", kOld + "\n", "/cvsroot/mod/inner");
    }
  }
}

void Links(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  const std::string outside = copy + "/outside";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  Checkout(tree, outside, kOld + "\n", "/cvsroot/mod");
  tree.MakeFile(outside + "/.#.precious", "keep me");
  tree.MakeFile(outside + "/sub/.#.x", "");
  tree.MakeFile(wc + "/main.c", "int main;\n");
  tree.MakeFile(wc + "/a/.#.t", "");
  tree.MakeFile(wc + "/b/CVS/Entries", "D\n");
  tree.MakeFolder(wc + "/c");
  tree.MakeFolder(wc + "/e");
  namespace stdfs = std::filesystem;
  const auto link = [&tree](const std::string& target, const std::string& relative) {
    stdfs::create_symlink(target, tree.Path(relative));
  };
  link("../../outside", wc + "/a/out");
  link(".", wc + "/a/self");
  link("..", wc + "/up");
  link("../outside/CVS", wc + "/CVS-link");
  // A CVS folder that is a link, and a Root that is a link to another copy's Root.
  link("../../outside/CVS", wc + "/c/CVS");
  link("../../../outside/CVS/Root", wc + "/b/CVS/Root");
  // Temporary and backup names on links to files, and one leading nowhere.
  link("main.c", wc + "/.#.filelink");
  link("nowhere", wc + "/.#.dangling");
  link("../main.c", wc + "/e/.#main.c.1.2");
  link("../main.c", wc + "/e/file-link");
}

void SetModes(const TempTree& tree, const std::string& copy,
              const std::vector<std::pair<std::string, int>>& modes, bool restrict) {
  // Innermost first when restricting, outermost first when opening again.
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const auto& [relative, mode] = modes[restrict ? modes.size() - 1 - i : i];
    ASSERT_EQ(chmod(tree.Path(copy + "/wc/" + relative).c_str(), restrict ? mode : 0755), 0)
        << relative;
  }
}
#endif

// Windows: the engine reaches a deep folder by its whole "\\?\" path, which Wine looks up one
// folder at a time, so that a chain costs the square of its depth there.
#ifdef _WIN32
constexpr int kChainLevels = 200;
#else
constexpr int kChainLevels = 2000;
#endif

void DeepChain(const TempTree& tree, const std::string& copy) {
  tree.MakeChain(copy + "/wc", kChainLevels,
                 {{".#.t", ""}, {"keep", "x"}, {"CVS/Root", kOld + "\n"},
                  {"CVS/Repository", "/cvsroot/mod\n"}});
}

void WideFolder(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    const std::string sub = wc + "/s" + n;
    if (i % 3 == 0)
      Checkout(tree, sub, kOld + "\n", "/cvsroot/mod/s" + n);
    else if (i % 3 == 1)
      tree.MakeFile(sub + "/.#.t", "");
    else
      tree.MakeFolder(sub);
    tree.MakeFile(wc + (i % 2 == 0 ? "/.#.f" : "/f") + n, "");
  }
}

// Names outside any ANSI code page, in folders the threads list and actions they take.
void ScriptNames(const TempTree& tree, const std::string& copy) {
  const std::string wc = copy + "/wc";
  Checkout(tree, wc, kOld + "\n", "/cvsroot/mod");
  for (const char* name : {"Проект", "項目", "Данные_数据", "Ελληνικά"}) {
    const std::string sub = wc + "/" + name;
    Checkout(tree, sub, kOld + "\n", std::string("/cvsroot/mod/") + name);
    tree.MakeFile(sub + "/.#." + name, "");
    tree.MakeFile(sub + "/" + name + "/.#.t", "");
    Checkout(tree, sub + "/" + name, kOld + "\n", std::string("/cvsroot/mod/") + name + "/" + name);
  }
}

struct TreeCase {
  const char* name;
  void (*make)(const TempTree& tree, const std::string& copy);
  // The rebinding counts errors: the tree holds places the runs cannot read or change.
  bool errors;
  // The runs the tree holds something for, in kEveryRun's order, the rebinding among them.
  std::vector<RunKind> runs;
  std::vector<int> threadCounts;
  // Permissions (POSIX) of places in the chosen folder, given once the copy is made.
  std::vector<std::pair<std::string, int>> modes = {};
};
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class WalkThreadsTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(WalkThreadsTest, EveryRunMatchesTheWalkAlone) {
  const TreeCase& c = GetParam();
  TempTree tree;
  // The first is the walk alone, which the others are held against.
  std::vector<int> threadCounts = {1};
  threadCounts.insert(threadCounts.end(), c.threadCounts.begin(), c.threadCounts.end());
  std::vector<std::string> copies;
  for (const int threads : threadCounts) {
    copies.push_back("run-" + std::to_string(threads));
    c.make(tree, copies.back());
#ifndef _WIN32
    SetModes(tree, copies.back(), c.modes, true);
#endif
  }
  for (const RunKind run : c.runs) {
    const Outcome alone = RunOver(run, tree, copies[0], 1);
    const std::vector<std::string> aloneState = Snapshot(tree.Path(copies[0]));
    if (run == RunKind::kRebind) {
      EXPECT_EQ(alone.counts[2] > 0, c.errors) << alone.log.substr(0, 2000);
      EXPECT_GT(alone.counts[0], 0) << alone.log.substr(0, 2000);
    }
    for (std::size_t i = 1; i < copies.size(); ++i) {
      const Outcome threaded = RunOver(run, tree, copies[i], threadCounts[i]);
      ExpectAlike(alone, threaded, aloneState, Snapshot(tree.Path(copies[i])),
                  std::string(NameOf(run)) + " with " + std::to_string(threadCounts[i]) +
                      " threads");
    }
  }
#ifndef _WIN32
  for (const std::string& copy : copies) SetModes(tree, copy, c.modes, false);
#endif
}

#ifndef _WIN32
// Closed (000), passed through but not listed (100), listed but not passed through (400), not
// to be changed (500), each beside an open one and again deeper, where the threads list it.
std::vector<std::pair<std::string, int>> ClosedFolderModes() {
  std::vector<std::pair<std::string, int>> modes;
  for (const std::string parent : {"", "a/b/"}) {
    modes.insert(modes.end(), {{parent + "closed", 0000},
                               {parent + "passable", 0100},
                               {parent + "listonly", 0400},
                               {parent + "readonly", 0500},
                               {parent + "cvspassable/CVS", 0100}});
  }
  return modes;
}
#endif

using R = RunKind;
const TreeCase kTrees[] = {
    // What the cleaning deletes, and the new Root a killed rebinding left.
    {"TempFilesAndBackups", TempFilesAndBackups, false, {R::kCleanDry, R::kRebind, R::kClean},
     kFewAndMany},
    // Bindings and Repository paths: no temporary files to clean.
    {"NestedWorkingCopies", NestedWorkingCopies, false, {R::kRebindDry, R::kSurvey, R::kRebind},
     kFewAndMany},
#ifdef _WIN32
    {"UnreadableRoots", UnreadableRoots, true, {R::kRebindDry, R::kSurvey, R::kRebind},
     kFewAndMany},
#else
    {"UnreadableRoots",
     UnreadableRoots,
     true,
     {R::kRebindDry, R::kSurvey, R::kRebind},
     kFewAndMany,
     {{"closedroot/CVS/Root", 0000}, {"closedcvs/CVS", 0000}, {"deep/er/closedroot/CVS/Root", 0000}}},
    // Every run meets the folders it cannot reach, where the threads list them.
    {"UnreadableFolders", UnreadableFolders, true, kEveryRun, kFewAndMany, ClosedFolderModes()},
    // Every run stays inside the chosen folder.
    {"Links", Links, false, kEveryRun, kFewAndMany},
#endif
    {"ScriptNames", ScriptNames, false, {R::kCleanDry, R::kSurvey, R::kRebind, R::kClean},
     kFewAndMany},
    // Depth: one run that lists ahead and one that changes, with the most folders open ahead.
    {"DeepChain", DeepChain, false, {R::kCleanDry, R::kRebind}, {64}},
    // Width: many folders listed ahead and many changes in one folder, with the most ahead.
    {"WideFolder", WideFolder, false, {R::kCleanDry, R::kRebind, R::kClean}, {64}},
};

INSTANTIATE_TEST_SUITE_P(Trees, WalkThreadsTest, ::testing::ValuesIn(kTrees), testing::CaseName());

// A Stop at the pump's k-th call with many threads leaves the log, the counts and the tree of
// the walk alone stopped there, and the chosen folder's own Root as it was: the first entry,
// early, midway, the last entry and, for the rebinding, the call after the walk. The same run
// again, with as many threads, then leaves the tree as one run that was not stopped.
TEST(WalkThreadsStopTest, StopsWhereTheWalkAloneStops) {
  TempTree tree;
  for (const RunKind run : {RunKind::kClean, RunKind::kRebind}) {
    const std::string counted = std::string("count-") + NameOf(run);
    TempFilesAndBackups(tree, counted);
    const int calls = RunOver(run, tree, counted, 1).counts[3];
    const std::vector<std::string> finished = Snapshot(tree.Path(counted));
    for (const int k : {1, 2, calls / 3, calls / 2, calls - 1, calls}) {
      std::string aloneCopy;
      Outcome alone;
      std::vector<std::string> aloneState;
      for (const int threads : {1, 8, 64}) {
        const std::string copy =
            "stop-" + std::to_string(k) + "-" + std::to_string(threads) + "-" + NameOf(run);
        TempFilesAndBackups(tree, copy);
        const Outcome outcome = RunOver(run, tree, copy, threads, k);
        const std::vector<std::string> state = Snapshot(tree.Path(copy));
        if (run == RunKind::kRebind) {
          EXPECT_EQ(tree.ReadBytes(copy + "/wc/CVS/Root"), kOld + "\n") << "stopped at " << k;
        }
        if (threads == 1) {
          alone = outcome;
          aloneState = state;
          continue;
        }
        ExpectAlike(alone, outcome, aloneState, state,
                    std::string(NameOf(run)) + " stopped at call " + std::to_string(k) + " of " +
                        std::to_string(calls) + " with " + std::to_string(threads) + " threads");
        RunOver(run, tree, copy, threads);
        EXPECT_EQ(Snapshot(tree.Path(copy)), finished)
            << NameOf(run) << " stopped at call " << k << " with " << threads
            << " threads, then run again";
      }
    }
  }
}

}  // namespace
}  // namespace tarnmoss
