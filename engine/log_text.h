#pragma once
// The lines a run writes about a place in the tree, the place's path always shown safely.

#include <string>

#include "engine/progress.h"

namespace tarnmoss {

// "Examining folder:", TAB, the path, CR LF.
void LogExamining(ProgressLog& log, const std::string& path);

// TAB, the verdict word with its colon ("Deleted:"), TAB, the path, CR LF.
void LogVerdict(ProgressLog& log, const char* verdict, const std::string& path);

}  // namespace tarnmoss
