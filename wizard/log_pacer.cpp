#include "wizard/log_pacer.h"

#include <algorithm>
#include <string>

#include "platform/wide_text.h"

namespace {

// Laying a piece out takes about this long; with the paint after it, new text shows within a
// quarter of a second even while the box is behind the scan.
constexpr DWORD kPieceBudget = 170;
// Pieces come at least this often, more often while they are cheap, and at once while the box
// is behind the scan; between them the thread paints and answers the user.
constexpr DWORD kMinPeriod = 40;
constexpr DWORD kMaxPeriod = 220;
constexpr DWORD kPeriodPerCost = 3;
// Smaller pieces tell little about the cost per byte.
constexpr std::size_t kLearningSize = 16 * 1024;

}  // namespace

DWORD LogPacer::DueIn() const {
  const DWORD since = ::GetTickCount() - lastStart_;
  return since >= period_ ? 0 : period_ - since;
}

void LogPacer::HandOverPiece() {
  const DWORD start = ::GetTickCount();
  const std::string piece = source_.Take(maxBytes_);
  // Pieces end at line ends, so no character is cut in two.
  log_.Add(tarnmoss::wide::FromUtf8(piece));
  const DWORD cost = std::max<DWORD>(::GetTickCount() - start, 1);
  if (piece.size() >= kLearningSize)
    maxBytes_ = std::max<std::size_t>(piece.size() * kPieceBudget / cost, kLearningSize);
  lastStart_ = start;
  period_ = source_.Waiting() ? 0 : std::clamp(cost * kPeriodPerCost, kMinPeriod, kMaxPeriod);
}
