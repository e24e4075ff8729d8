#include "engine/walk/request_pace.h"

#include <bitset>

namespace tarnmoss::walk {

namespace {

// Requests taken from the threads between two judgements of what they gain.
constexpr std::size_t kWindow = 256;
// The threads pay when the walk takes requests at least this much faster than it made them.
constexpr double kGain = 1.2;
// After they did not, the walk works alone for this many requests before it tries them again,
// and twice as many after each further try that did not pay either.
constexpr std::size_t kFirstRest = 16 * kWindow;
// Requests the walk makes alone before it may judge its own pace: the first ones of a run pay
// for loading what the system keeps for the rest.
constexpr std::size_t kOwnSamples = 32;

}  // namespace

RequestPace::RequestPace(std::chrono::nanoseconds slowRequest)
    : slowRequest_(slowRequest),
      always_(slowRequest.count() == 0),
      recent_(always_ ? 0xFFFF : 0),
      rest_(kFirstRest),
      slow_(always_) {}

void RequestPace::AddOwn(std::chrono::nanoseconds took) {
  if (!Slow()) {
    // Quick to forget the first requests, which are often slower (a large first folder, what
    // the system loads for the rest), slow to forget later ones.
    ownMean_ = ownSamples_ == 0            ? took
               : ownSamples_ < kOwnSamples ? (ownMean_ + took) / 2
                                           : (ownMean_ * 7 + took) / 8;
    ++ownSamples_;
  }
  Count(took);
}

void RequestPace::AddTaken(std::chrono::nanoseconds took) { Count(took); }

void RequestPace::Count(std::chrono::nanoseconds took) {
  const bool slowOne = took >= slowRequest_;
  recent_ = static_cast<std::uint16_t>((recent_ << 1) | (slowOne ? 1 : 0));
  recentQuick_ = static_cast<std::uint16_t>((recentQuick_ << 1) | (slowOne ? 0 : 1));
  if (always_) return;
  ++counted_;
  if (resting_ > 0) --resting_;
  // Slow with most of the recent requests slow, fast again with most quick: between the two the
  // walk keeps its way, so that it does not turn back and forth. A run whose first request is
  // slow (a share, a cold disk) hands work on at once: the walk's own samples for a judgement
  // would cost a share a tenth of its run.
  if (!Slow()) {
    const bool mostSlow = std::bitset<16>(recent_).count() >= 9 && ownSamples_ >= kOwnSamples;
    if (resting_ == 0 && ((counted_ == 1 && slowOne) || mostSlow)) TurnSlow(true);
    return;
  }
  if (std::bitset<16>(recentQuick_).count() >= 12) {
    TurnSlow(false);
    return;
  }
  // Judged as soon as the window has taken longer than the gain allows, so that threads that
  // cost much (many of them on a warm cache) cost it for a few requests only.
  const std::chrono::duration<double> window = Clock::now() - windowStart_;
  const std::chrono::duration<double> alone = ownMean_ * static_cast<double>(kWindow);
  const bool over = window.count() * kGain > alone.count();
  if (++taken_ < kWindow && !over) return;
  if (over) {
    TurnSlow(false);
    // Judged against too few of the walk's own requests, they rest only until it has made
    // enough to judge again.
    if (ownSamples_ >= kOwnSamples) {
      resting_ = rest_;
      rest_ *= 2;
    }
    return;
  }
  taken_ = 0;
  windowStart_ = Clock::now();
}

void RequestPace::TurnSlow(bool slow) {
  slow_.store(slow, std::memory_order_relaxed);
  taken_ = 0;
  windowStart_ = Clock::now();
}

}  // namespace tarnmoss::walk
