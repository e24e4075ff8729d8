#include "engine/log_text.h"

#include "engine/text.h"

namespace tarnmoss {

void LogExamining(ProgressLog& log, const std::string& path) {
  log.Append("Examining folder:\t" + EscapeForLog(path) + "\r\n");
}

void LogVerdict(ProgressLog& log, const char* verdict, const std::string& path) {
  log.Append(std::string("\t") + verdict + "\t" + EscapeForLog(path) + "\r\n");
}

}  // namespace tarnmoss
