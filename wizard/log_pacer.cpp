#include "wizard/log_pacer.h"

#include <algorithm>
#include <string>

#include "platform/wide_text.h"

namespace {

// New text should show at least every quarter of a second: one piece ends, laid out and painted,
// at most this long after the one before it.
constexpr DWORD kCycle = 220;
// Of a cycle, what the piece itself may take; the rest is for the user's messages.
constexpr DWORD kPieceBudget = 180;
// Between pieces the thread answers the user at least this long.
constexpr DWORD kMinPeriod = 30;
// Smaller pieces tell little about the cost per byte.
constexpr std::size_t kLearningSize = 16 * 1024;

}  // namespace

DWORD LogPacer::DueIn() const {
  const DWORD since = ::GetTickCount() - lastEnd_;
  return since >= period_ ? 0 : period_ - since;
}

void LogPacer::HandOverPiece() {
  const DWORD start = ::GetTickCount();
  const std::string piece = source_.Take(maxBytes_);
  // Pieces end at line ends, so no character is cut in two.
  log_.Add(tarnmoss::wide::FromUtf8(piece));
  lastEnd_ = ::GetTickCount();
  const DWORD cost = std::max<DWORD>(lastEnd_ - start, 1);
  // The box's cost per piece grows with the log (it walks all its lines on every change and
  // every paint): what fits the budget is learnt anew from each piece.
  if (piece.size() >= kLearningSize)
    maxBytes_ = std::max<std::size_t>(piece.size() * kPieceBudget / cost, kLearningSize);
  // Behind the scan: the next piece at once. Otherwise the next one is due so that it ends,
  // costing about what this one did, one cycle after this one.
  period_ = source_.Waiting() ? 0 : std::max<DWORD>(kCycle > cost ? kCycle - cost : 0, kMinPeriod);
}
