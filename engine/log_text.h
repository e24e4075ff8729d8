#pragma once
// The lines a run writes about a place in the tree, the place's path always shown safely.

#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"
#include "engine/verdict.h"

namespace tarnmoss {

// "Examining folder:", TAB, the path, CR LF.
void LogExamining(ProgressLog& log, const std::string& path);

// TAB, the verdict's word with its colon ("Deleted:"), TAB, the path, CR LF; and the verdict
// counted in the job (changed, skipped or errors), when it counts. The cause of an error goes to
// the log with the line, for a front end to show.
void Report(JobRecord& job, ProgressLog& log, Verdict verdict, const std::string& path,
            const fs::Cause& cause = {});
// The same with why in the run's own words, where no system call failed (PlaceReport::problem).
void Report(JobRecord& job, ProgressLog& log, Verdict verdict, const std::string& path,
            std::string problem);

}  // namespace tarnmoss
