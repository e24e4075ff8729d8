#pragma once
// Threads that make a walk's requests to the file system ahead of it, so that many are in
// flight where each one waits on a share or a cold disk; the walk takes each result in its own
// order.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnmoss {

// Where a folder falls in a depth-first walk's order: the index of each folder on its way down
// from the first, as far as kDepth levels. Deeper folders that share those fall in the order
// their listings were given, the last first.
struct WalkPlace {
  static constexpr std::size_t kDepth = 16;
  std::array<std::uint32_t, kDepth> indices{};
  std::size_t depth = 0;

  WalkPlace Below(std::size_t index) const;
  // Walked before the other: a folder before those below it, each before its later siblings.
  bool Before(const WalkPlace& other) const;
};

class WorkAhead {
 public:
  // A piece of work done once: by a thread of the pool, or by the walk if it needs it first.
  class Errand {
   public:
    explicit Errand(std::function<void()> work, const WalkPlace& place = {})
        : work_(std::move(work)), place_(place) {}
    // How long the work took, once awaited.
    std::chrono::nanoseconds took() const { return took_; }

   private:
    friend class WorkAhead;
    enum class State { kWaiting, kRunning, kDone };
    std::function<void()> work_;
    std::atomic<State> state_{State::kWaiting};
    std::chrono::nanoseconds took_{0};
    const WalkPlace place_;
    // The order given in, among listings of the same place.
    std::uint64_t given_ = 0;
    // A listing a thread of the pool did, counted against the work ahead until awaited.
    bool counted_ = false;
  };
  using Errands = std::vector<std::shared_ptr<Errand>>;

  // threads beside the walk's own; with none, the walk does every errand as it awaits it.
  // listingsAhead bounds the listings done and not yet taken, and so the folders held open and
  // the memory beyond the walk's own.
  WorkAhead(int threads, std::size_t listingsAhead);
  // Drops the errands not begun and waits for those begun.
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  bool HasThreads() const { return !threads_.empty(); }
  // Done in the order given, before any listing: the walk needs them first. Taken from the
  // vector, which is left empty.
  void Give(Errands& errands);
  // Folders' listings, done in the walk's order of their places: the walk needs the earliest
  // first, and those far ahead would hold the work ahead while it waits.
  void GiveListings(Errands& errands);
  // Returns once the errand is done, doing it here when no thread has begun it.
  void Await(Errand& errand);

 private:
  void Serve();
  // Under the lock: the next errand a thread may begin, or null.
  std::shared_ptr<Errand> NextForThread();
  void Run(Errand& errand, std::unique_lock<std::mutex>& lock);
  // Under the lock: wakes as many idle threads as there is work for them, and no more.
  void WakeFor(std::size_t errands);
  // Orders the heap of listings: true when a is to be done after b.
  static bool After(const std::shared_ptr<Errand>& a, const std::shared_ptr<Errand>& b);

  std::mutex mutex_;
  std::condition_variable workGiven_;
  std::condition_variable errandDone_;
  std::deque<std::shared_ptr<Errand>> inOrder_;
  // A heap, the walk's next first.
  Errands listings_;
  std::uint64_t listingsGiven_ = 0;
  std::size_t listingsAhead_ = 0;
  const std::size_t listingsAheadLimit_;
  std::size_t idle_ = 0;
  Errand* awaited_ = nullptr;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarnmoss
