#pragma once
// Reading, rewriting and rebinding one CVS Root file.

#include <optional>
#include <string>

#include "engine/job_record.h"
#include "engine/progress.h"

namespace tarnmoss {

// The file's first line, LF included; nothing when the file cannot be opened or read.
std::optional<std::string> ReadFirstLine(const std::string& path);

// Replaces the file's whole content with the text; a read-only file is made writable first.
// Never creates a file. False when any step, the write and the close included, failed.
bool WriteRootFile(const std::string& path, const std::string& text);

// Rewrites the file when its first line equals the job's currentRoot, logs one verdict line
// and counts it; does nothing when no file exists at the path.
void RebindRootFile(JobRecord& job, ProgressLog& log, const std::string& path);

}  // namespace tarnmoss
