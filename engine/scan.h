#pragma once

#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss {

// Walks the tree depth first, logging each folder, and applies the job's operation to it.
void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, std::string path);

}  // namespace tarnmoss
