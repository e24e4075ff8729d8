#include "cli/text_log.h"

#include "cli/output.h"

namespace tarnmoss::cli {

// Every text the engine appends holds whole CR LF pairs, so each can be converted alone.
void TextLog::Append(const std::string& text) {
  // Each error is one line of its own.
  if (lines_ == Lines::kErrorsOnly && text.compare(0, 8, "\tError:\t") != 0) return;
  WriteLogText(out_, text);
}

}  // namespace tarnmoss::cli
