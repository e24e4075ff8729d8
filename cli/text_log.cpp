#include "cli/text_log.h"

#include "cli/output.h"
#include "engine/text.h"

namespace tarnmoss::cli {

// Every text the engine appends holds whole CR LF pairs, so each can be converted alone.
void TextLog::Append(const std::string& text) {
  if (lines_ == Lines::kAll) WriteLogText(out_, text);
}

void TextLog::AppendVerdict(const PlaceReport& report, const std::string& text) {
  const bool error = report.verdict == Verdict::kError;
  if (lines_ == Lines::kAll || error) WriteLogText(out_, text);
  if (error && report.cause)
    WriteOwnText(stderr, "tarnmoss-cli: " + EscapeForLog(report.path) + ": " +
                             fs::Describe(report.cause) + "\n");
}

}  // namespace tarnmoss::cli
