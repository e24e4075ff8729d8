#pragma once
// Whether the walk's requests are worth handing to threads: they are while the file system is
// slow to answer and answers many at once faster than one by one (a network share, a cold
// disk); not on a warm cache, where a hand-over costs more than the request, nor where the
// system answers one request at a time however many wait.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarnmoss::walk {

class RequestPace {
 public:
  // Requests that take slowRequest or longer are slow; with 0, the threads work from the start
  // whatever they gain.
  explicit RequestPace(std::chrono::nanoseconds slowRequest);
  // The walk's thread only: a request it made itself, and one it took from the threads.
  void AddOwn(std::chrono::nanoseconds took);
  void AddTaken(std::chrono::nanoseconds took);
  // Read by any thread.
  bool Slow() const { return slow_.load(std::memory_order_relaxed); }
  // The walk's thread: the threads were found not to pay, and rest.
  bool Resting() const { return resting_ > 0; }

 private:
  using Clock = std::chrono::steady_clock;
  void Count(std::chrono::nanoseconds took);
  void TurnSlow(bool slow);

  const std::chrono::nanoseconds slowRequest_;
  const bool always_;
  // One bit per recent request, set when it was slow: a single request held up by the
  // scheduler does not turn the walk either way.
  std::uint16_t recent_;
  // The same for the quick ones: the first requests of a run are neither.
  std::uint16_t recentQuick_ = 0;
  std::size_t counted_ = 0;
  // The mean time of the walk's own requests while it works alone.
  std::chrono::nanoseconds ownMean_{0};
  std::size_t ownSamples_ = 0;
  // While the threads work: the requests taken since the window began.
  std::size_t taken_ = 0;
  Clock::time_point windowStart_;
  // Requests the walk makes alone before it tries the threads again, after they did not pay.
  std::size_t resting_ = 0;
  std::size_t rest_;
  std::atomic<bool> slow_;
};

}  // namespace tarnmoss::walk
