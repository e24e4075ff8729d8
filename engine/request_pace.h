#pragma once
// Whether the file system answers slowly enough for its requests to be worth handing to
// threads: on a warm cache a hand-over costs more than the request itself, on a network share
// or a cold disk far less.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tarnmoss {

class RequestPace {
 public:
  // Requests that take slowRequest or longer are slow; with 0, all are, from the start.
  explicit RequestPace(std::chrono::nanoseconds slowRequest)
      : recent_(slowRequest.count() == 0 ? 0xFFFF : 0),
        slowRequest_(slowRequest),
        slow_(slowRequest.count() == 0) {}
  // A request's time, as the walk's thread learns it; requests in any order.
  void Add(std::chrono::nanoseconds took);
  // Read by any thread.
  bool Slow() const { return slow_.load(std::memory_order_relaxed); }

 private:
  // One bit per recent request, set when it was slow: a single request held up by the
  // scheduler does not turn the walk either way.
  std::uint16_t recent_ = 0;
  const std::chrono::nanoseconds slowRequest_;
  std::atomic<bool> slow_{false};
};

}  // namespace tarnmoss
