#pragma once
// The two operations from their start text to their summary, and the prepare read.

#include <functional>
#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss {

// Called between the end of the scan and the summary.
using AfterScan = std::function<void()>;

// Reads the chosen folder's binding into currentRoot and proposes it, trimmed, as newRoot.
std::string PrepareRebind(JobRecord& job);

void RunClean(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan = {});
void RunRebind(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan = {});

}  // namespace tarnmoss
