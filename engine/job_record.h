#pragma once
// Everything one run works on and everything the wizard collects for it.

#include <array>
#include <atomic>
#include <chrono>
#include <string>

#include "engine/field_change.h"
#include "platform/fs.h"

namespace tarnmoss {

// Index into JobRecord::operationNames.
enum OperationKind : int {
  kChangeRoot = 0,
  kCleanTempFiles = 1,
};

// Enough requests in flight to hide a share's wait on a machine with few cores.
constexpr int kDefaultWalkThreads = 16;
// A listing from a warm cache takes 5 to 50 microseconds on a busy machine; one from a cold disk
// 100 and more, from a share thousands.
constexpr std::chrono::microseconds kDefaultSlowRequest{75};
// Threads asked for by number: every request counts as slow, so that they work whatever the
// file system's pace, and rest only while they make the walk no faster than it is alone.
constexpr std::chrono::nanoseconds kEveryRequestSlow{1};

struct JobRecord {
  // The names CVS gives its administrative folder and the binding file in it. Compared with
  // names by the file system's rule (SameEntryName): without regard to case on Windows, exactly
  // where a folder may hold "CVS" and "cvs" side by side, so that only CVS's own is taken.
#ifdef _WIN32
  const std::string adminFolderName = "cvs";
  const std::string rootFileName = "root";
#else
  const std::string adminFolderName = "CVS";
  const std::string rootFileName = "Root";
#endif
  // Compared by the same rule with the end of a file's full path; appended to a folder's path
  // to name its Root file in messages.
  const std::string rootFileTail = adminFolderName + fs::kSeparator + rootFileName;
  // Compared exactly with the start of a file name.
  const std::string tempFilePrefix = ".#.";
  const std::array<std::string, 2> operationNames = {
      "Change CVSROOT (server binding)",
      "Clean unnecessary temporary files",
  };

  int operation = kChangeRoot;
  // First line of the chosen folder's Root file as read, line feed included.
  std::string currentRoot;
  // True when the user named the binding to replace instead of the chosen folder's Root file:
  // the folder then need not be a working copy, and a first line matches the named binding
  // with or without a line end.
  bool currentRootNamed = false;
  // What matching Root files are rewritten with, without a line end.
  std::string newRoot;
  // Rebinding by field: when it names any, every Root whose binding holds each old value gets
  // the new ones, its other fields kept, in place of currentRoot's text giving way to newRoot.
  // The folder then need not be a working copy.
  FieldReplacements fieldChanges;
  // The chosen folder, without trailing separators.
  std::string folder;
  // The chosen folder held open from its check on (CheckChosenFolder opens it afresh for the
  // folder it stores), so that the run works on the folder that was checked and opens it no
  // more (HeldChosenFolder).
  fs::Folder heldFolder;
  // Nothing on disk changes; the log says what would.
  bool dryRun = false;
  // Cleaning also deletes the backups CVS leaves after a merge (".#NAME.REVISION").
  bool cvsBackups = false;
  // Threads that make the walk's requests to the file system, its own included: 1 walks
  // with none beside it.
  int walkThreads = kDefaultWalkThreads;
  // The walk hands its requests to those threads while most take this long or longer (on a
  // warm cache a hand-over costs more than the request itself) and they pay. With 0, always,
  // whatever they gain.
  std::chrono::nanoseconds slowRequest = kDefaultSlowRequest;
  // Set by a front end while what the walk makes would only wait for it (the log box behind):
  // the walk's threads then rest.
  std::atomic<bool> holdWorkAhead{false};
  // What the run did. During a run only the walk's thread writes them: an action on another
  // thread changes them through its log's AtTurn, which the walk makes in its turn. A front end
  // reads them once the run has returned.
  int changedCount = 0;
  int skippedCount = 0;
  int errorCount = 0;
  // True while no run is going on and after a confirmed stop.
  bool stopFlag = true;
  // Set by a front end the moment a stop is confirmed, on any thread, and cleared as a run
  // starts: a wait for a file another program holds, on any of the run's threads, ends at once.
  fs::StopSignal stopAsked{false};
};

// The job's chosen folder, opened when it is not held yet.
const fs::Folder& HeldChosenFolder(JobRecord& job);

}  // namespace tarnmoss
