#include "wizard/run/error_causes.h"

#include <algorithm>
#include <cstring>

#include "engine/text.h"
#include "platform/wide_text.h"

namespace {

// A read-only tree gives one cause for thousands of errors, a share beside a scanner two or
// three: what a message can show is far less than what is kept.
constexpr std::size_t kCausesKept = 32;
constexpr std::size_t kGroupsShown = 5;
constexpr std::size_t kPathsShown = 2;

bool SameCause(const tarnmoss::fs::Cause& a, const tarnmoss::fs::Cause& b) {
  if (a.systemError != b.systemError) return false;
  // A fixed text may stand in more than one place.
  if (a.refusal == nullptr || b.refusal == nullptr) return a.refusal == b.refusal;
  return std::strcmp(a.refusal, b.refusal) == 0;
}

std::wstring Errors(std::size_t count) {
  return std::to_wstring(count) + (count == 1 ? L" error" : L" errors");
}

// The system's messages are sentences; the layer's own refusals ("a hidden or system file")
// start as one beside them.
std::wstring Reason(const tarnmoss::fs::Cause& cause) {
  if (!cause) return L"No reason given by the system.";
  std::wstring reason = tarnmoss::wide::FromUtf8(tarnmoss::fs::Describe(cause));
  if (!reason.empty() && reason[0] >= L'a' && reason[0] <= L'z')
    reason[0] = reason[0] - L'a' + L'A';
  return reason;
}

}  // namespace

void ErrorCauses::Add(const tarnmoss::fs::Cause& cause, const std::string& path) {
  ++count_;
  const auto group = std::find_if(groups_.begin(), groups_.end(), [&cause](const Group& kept) {
    return SameCause(kept.cause, cause);
  });
  if (group == groups_.end() && groups_.size() == kCausesKept) {
    ++ungrouped_;
    return;
  }
  Group& counted = group != groups_.end() ? *group : groups_.emplace_back(Group{cause, 0, {}});
  ++counted.count;
  if (counted.firstPaths.size() < kPathsShown) counted.firstPaths.push_back(path);
}

std::wstring ErrorCauses::Message() const {
  std::vector<const Group*> order;
  for (const Group& group : groups_) order.push_back(&group);
  std::stable_sort(order.begin(), order.end(),
                   [](const Group* a, const Group* b) { return a->count > b->count; });
  std::wstring message = L"The run counted " + Errors(count_) + L":\n";
  std::size_t untold = ungrouped_;
  for (std::size_t place = 0; place < order.size(); ++place) {
    const Group& group = *order[place];
    if (place >= kGroupsShown) {
      untold += group.count;
      continue;
    }
    message += L"\n" + Reason(group.cause) + L" (" + Errors(group.count) + L")\n";
    // Escaped as in the log, so that a name cannot break the message's lines either.
    for (const std::string& path : group.firstPaths)
      message += L"    " + tarnmoss::wide::FromUtf8(tarnmoss::EscapeForLog(path)) + L"\n";
    if (group.count > group.firstPaths.size())
      message += L"    and " + std::to_wstring(group.count - group.firstPaths.size()) + L" more\n";
  }
  if (untold > 0) message += L"\nOther reasons (" + Errors(untold) + L")\n";
  message +=
      L"\nEach is an \"Error:\" line in the log. Once the causes are mended, the same run again "
      L"finishes what this one left.";
  return message;
}
