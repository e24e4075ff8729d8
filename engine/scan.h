#pragma once

#include <string>
#include <vector>

#include "engine/job_record.h"
#include "engine/progress.h"
#include "platform/fs.h"

namespace tarnmoss {

// A CVS folder kept open for its Root file to be rebound later.
struct HeldCvsFolder {
  fs::Folder folder;
  std::string path;
};

// Walks the tree depth first, in pre-order, logging each folder, and applies the job's
// operation to it. No folder is entered through a link, and every folder below the first is
// reached through its parent's open handle. A rebinding hands the chosen folder's own CVS
// folders to ownCvsFolders, when given, instead of rebinding them during the walk.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, std::string path,
                std::vector<HeldCvsFolder>* ownCvsFolders = nullptr);

}  // namespace tarnmoss
