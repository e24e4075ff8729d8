#include "cli/text_log.h"

#include "cli/output.h"

namespace tarnmoss::cli {

// Every text the engine appends holds whole CR LF pairs, so each can be converted alone.
void TextLog::Append(const std::string& text) { WriteLogText(out_, text); }

}  // namespace tarnmoss::cli
