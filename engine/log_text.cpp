#include "engine/log_text.h"

#include "engine/text.h"

namespace tarnmoss {

namespace {

// One line a run writes per entry it acts on: built in one buffer that is used again.
void AppendLine(ProgressLog& log, std::string_view head, std::string_view word,
                const std::string& path) {
  static thread_local std::string line;
  line.assign(head).append(word).append(1, '\t');
  AppendEscapedForLog(line, path);
  line += "\r\n";
  log.Append(line);
}

}  // namespace

void LogExamining(ProgressLog& log, const std::string& path) {
  AppendLine(log, "Examining folder:", "", path);
}

void LogVerdict(ProgressLog& log, const char* verdict, const std::string& path) {
  AppendLine(log, "\t", verdict, path);
}

}  // namespace tarnmoss
