#pragma once
// The command line's own words for a chosen folder that fails its checks (the wizard has its
// own texts for the same checks).

#include <string>

#include "engine/folder_check.h"
#include "engine/job_record.h"

namespace tarnmoss::cli {

// A word or a path as the messages quote it: no name can break their line.
std::string Quoted(const std::string& text);

// What is wrong, without the program's name; empty for kNone.
std::string FolderProblemText(const JobRecord& job, FolderProblem problem);

}  // namespace tarnmoss::cli
