#pragma once

#include <functional>
#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"
#include "engine/walk/errand_pool.h"
#include "platform/fs.h"

namespace tarnmoss {

// A file the walk picked out, in the open folder that holds it, with its path for the log.
using FileStep = std::function<void(ProgressLog& log, const fs::Folder& folder,
                                    const std::string& name, const std::string& path)>;

// What a run does with the places the walk picks out; the walk alone decides what they are.
// A step may run on a thread beside the walk, in a folder the walk has entered: it then touches
// only what it is handed, and writes its lines and counts (ProgressLog::AtTurn) to the log it is
// given, which the walk hands on in its own order. The steps for the chosen folder's own
// entries run on the walk's thread, in its order.
struct WalkSteps {
  // A CVS administrative folder, opened but not entered; inChosenFolder when it is the chosen
  // folder's own. When unset, CVS folders are walked like any other.
  std::function<void(ProgressLog& log, fs::Folder cvs, const std::string& path,
                     bool inChosenFolder)>
      cvsFolder;
  // A file named as a Root file whose path ends like one (a CVS folder's name and the file's).
  FileStep rootFile;
  // A temporary file: a name beginning with ".#.", or with the job's cvsBackups a regular file
  // named as CVS names the backups of a merge (".#main.c.1.4").
  FileStep tempFile;
  // The temporary-file step only writes its line (a dry run): the walk does it in turn.
  bool tempFileOnlyLogs = false;
};

// Walks the tree below the open folder at the path depth first, in pre-order, logging each
// folder, and hands what it picks out to the steps. No folder is entered through a link or a
// mount, and every folder below the first is reached through its parent's open handle. A stop
// (the job's stopFlag) keeps every folder already entered going, but enters no more. The job's
// walkThreads make its requests ahead of it; the log is the same with any number of them. What
// a step throws on any thread is thrown here.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps);
// The same, with the walk's threads started by startThread: a test refuses some.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps, const walk::ThreadStarter& startThread);

}  // namespace tarnmoss
