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
  // CVS's words quote parts of a binding, which is in the Root files' code page.
  const std::string why = report.cause ? fs::Describe(report.cause)
                                       : EscapeForLog(BindingForDisplay(report.problem));
  if (why.empty() || (!error && lines_ != Lines::kAll)) return;
  WriteOwnText(stderr, std::string("tarnmoss-cli: ") + (error ? "" : "warning: ") +
                           EscapeForLog(report.path) + ": " + why + "\n");
}

}  // namespace tarnmoss::cli
