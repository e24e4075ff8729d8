#include "cli/text_log.h"

#include "cli/output.h"

namespace tarnmoss::cli {

// Every text the engine appends holds whole CR LF pairs, so each can be converted alone.
void TextLog::Append(const std::string& text) {
  if (lines_ == Lines::kAll) WriteLogText(out_, text);
}

void TextLog::AppendVerdict(Verdict verdict, const std::string& text) {
  if (lines_ == Lines::kAll || verdict == Verdict::kError) WriteLogText(out_, text);
}

}  // namespace tarnmoss::cli
