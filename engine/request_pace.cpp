#include "engine/request_pace.h"

#include <bitset>

namespace tarnmoss {

void RequestPace::Add(std::chrono::nanoseconds took) {
  recent_ = static_cast<std::uint16_t>((recent_ << 1) | (took >= slowRequest_ ? 1 : 0));
  const std::size_t slow = std::bitset<16>(recent_).count();
  // Slow with most of the recent requests slow, fast again with few: between the two the walk
  // keeps its way, so that it does not turn back and forth.
  if (slow >= 9)
    slow_.store(true, std::memory_order_relaxed);
  else if (slow <= 4)
    slow_.store(false, std::memory_order_relaxed);
}

}  // namespace tarnmoss
