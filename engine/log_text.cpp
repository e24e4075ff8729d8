#include "engine/log_text.h"

#include <array>
#include <utility>

#include "engine/text.h"

namespace tarnmoss {

namespace {

struct VerdictForm {
  Verdict verdict;
  const char* word;
  // The job's count it adds to, or none.
  int JobRecord::*count;
};

// In the order of the enumeration.
constexpr std::array<VerdictForm, 11> kVerdictForms = {{
    {Verdict::kDeleted, "Deleted:", &JobRecord::changedCount},
    {Verdict::kWouldDelete, "Would delete:", &JobRecord::changedCount},
    {Verdict::kModified, "Modified:", &JobRecord::changedCount},
    {Verdict::kWouldModify, "Would modify:", &JobRecord::changedCount},
    {Verdict::kSkipped, "Skipped:", &JobRecord::skippedCount},
    // A Repository follows its Root, which was counted.
    {Verdict::kRepositoryMoved, "Repository:", nullptr},
    {Verdict::kRepositoryWouldMove, "Would modify:", nullptr},
    {Verdict::kError, "Error:", &JobRecord::errorCount},
    {Verdict::kLinkNotFollowed, "Link not followed:", nullptr},
    {Verdict::kMountPointNotEntered, "Mount point not entered:", nullptr},
    {Verdict::kLeftForRerun, "Left until a run without errors:", nullptr},
}};

constexpr bool InTheEnumerationsOrder() {
  for (std::size_t i = 0; i < kVerdictForms.size(); ++i)
    if (static_cast<std::size_t>(kVerdictForms[i].verdict) != i) return false;
  return true;
}
static_assert(InTheEnumerationsOrder(), "a verdict's row is found by its value");

// One line a run writes per entry it acts on. Not kept in a thread-local buffer: MinGW frees a
// thread's storage before the destructors of its thread-local objects run at the thread's end.
std::string LineFor(std::string_view head, std::string_view word, const std::string& path) {
  std::string line;
  line.reserve(head.size() + word.size() + path.size() + 3);
  line.assign(head).append(word).append(1, '\t');
  AppendEscapedForLog(line, path);
  line += "\r\n";
  return line;
}

// The line for the report, and its count in the job.
void Record(JobRecord& job, ProgressLog& log, const PlaceReport& report) {
  const VerdictForm& form = kVerdictForms[static_cast<std::size_t>(report.verdict)];
  if (form.count != nullptr) log.AtTurn([&job, count = form.count] { ++(job.*count); });
  log.AppendVerdict(report, LineFor("\t", form.word, report.path));
}

}  // namespace

void LogExamining(ProgressLog& log, const std::string& path) {
  log.Append(LineFor("Examining folder:", "", path));
}

void Report(JobRecord& job, ProgressLog& log, Verdict verdict, const std::string& path,
            const fs::Cause& cause) {
  Record(job, log, {verdict, path, cause, {}});
}

void Report(JobRecord& job, ProgressLog& log, Verdict verdict, const std::string& path,
            std::string problem) {
  Record(job, log, {verdict, path, {}, std::move(problem)});
}

}  // namespace tarnmoss
