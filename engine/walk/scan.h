#pragma once

#include <functional>
#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"
#include "engine/walk/errand_pool.h"
#include "platform/fs.h"

namespace tarnmoss {

// A file the walk picked out, in the open folder that holds it, with its path for the log.
using FileAction = std::function<void(ProgressLog& log, const fs::Folder& folder,
                                      const std::string& name, const std::string& path)>;

// What a run does with the entries the walk picks out; the walk alone decides what they are.
// An action may run on a thread beside the walk, in a folder the walk has entered, while the
// walk goes on: it then touches only what it is handed, and writes its lines and counts
// (ProgressLog::AtTurn) to the log it is given, which the walk writes in its own order on its
// own thread. The actions on the chosen folder's own entries run on the walk's thread, in its
// order.
struct WalkActions {
  // A CVS administrative folder, opened but not entered; inChosenFolder when it is the chosen
  // folder's own. When unset, CVS folders are walked like any other.
  std::function<void(ProgressLog& log, fs::Folder cvs, const std::string& path,
                     bool inChosenFolder)>
      cvsFolder;
  // A file named as a Root file whose path ends like one (a CVS folder's name and the file's).
  FileAction rootFile;
  // A temporary file: a name beginning with ".#.", or with the job's cvsBackups a regular file
  // named as CVS names the backups of a merge (".#main.c.1.4").
  FileAction tempFile;
  // The temporary-file action only writes its line (a dry run): the walk does it in turn.
  bool tempFileOnlyLogs = false;
};

// Walks the job's chosen folder (held open since its check, HeldChosenFolder) depth first, in
// pre-order, logging each folder, and hands what it picks out to the actions. No folder is
// entered through a link or a mount; on POSIX every folder below the first is opened through
// its parent's handle. A stop (the job's stopFlag) keeps every folder already entered going,
// but enters no more. The job's walkThreads make its requests ahead of it; the log is the same
// with any number of them. What an action throws on any thread is thrown here, in the walk's
// turn, once the lines of every action that ran are written.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions);
// The same, with the walk's threads started by startThread: a test refuses some.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions,
                const walk::ThreadStarter& startThread);

}  // namespace tarnmoss
