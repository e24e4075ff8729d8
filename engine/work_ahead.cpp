/*
 * Runs errands on a pool of threads ahead of the walk that needs their results. Give and
 * GiveListings queue errands, Serve takes them through NextForThread, and Await hands the walk a
 * finished errand or runs it on the spot. An errand's state moves from waiting to running to done,
 * and the step to running is taken under the one mutex, so no errand runs twice. That mutex also
 * guards both queues and the counters, and is released while the work itself runs.
 */
#include "engine/work_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/thread_priority.h"

namespace tarnmoss {

namespace {

// How often the walk gives way to the threads before it sleeps on an errand begun: on a warm
// cache the errand ends within a few turns, and a sleep and a wake-up cost more than it.
constexpr int kTurnsBeforeSleep = 64;

}  // namespace

WalkPlace WalkPlace::Below(std::size_t index) const {
  WalkPlace below = *this;
  // Past kDepth the index is dropped but the depth still grows, so Before can tell that the place
  // is cut off.
  if (depth < kDepth) below.indices[depth] = static_cast<std::uint32_t>(index);
  ++below.depth;
  return below;
}

bool WalkPlace::Before(const WalkPlace& other) const {
  const std::size_t shared = std::min({depth, other.depth, kDepth});
  for (std::size_t level = 0; level < shared; ++level)
    if (indices[level] != other.indices[level]) return indices[level] < other.indices[level];
  // With all shared levels equal the shallower place comes first: {2} is before {2, 0}. Depths 16
  // and 17 with the same 16 indices tie, since the stored levels can't order them.
  return depth < other.depth && depth < kDepth;
}

bool WorkAhead::After(const std::shared_ptr<Errand>& a, const std::shared_ptr<Errand>& b) {
  if (b->place_.Before(a->place_)) return true;
  if (a->place_.Before(b->place_)) return false;
  // For tied places the listing given last is done first.
  return a->given_ < b->given_;
}

WorkAhead::WorkAhead(int threads, std::size_t listingsAhead) : listingsAheadLimit_(listingsAhead) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

WorkAhead::~WorkAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // An errand's work holds what it works on; dropped here, nothing is left holding it.
    for (const auto& errand : inOrder_) errand->work_ = nullptr;
    for (const auto& errand : listings_) errand->work_ = nullptr;
    inOrder_.clear();
    listings_.clear();
  }
  workGiven_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkAhead::Give(Errands& errands) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::shared_ptr<Errand>& errand : errands) {
    if (closing_)
      errand->work_ = nullptr;
    else
      inOrder_.push_back(std::move(errand));
  }
  // Moved-from pointers still count in size(), so the wake-up must come before clear().
  if (!closing_) WakeFor(errands.size());
  errands.clear();
}

void WorkAhead::GiveListings(Errands& errands) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::shared_ptr<Errand>& errand : errands) {
    if (closing_) {
      errand->work_ = nullptr;
    } else {
      errand->given_ = ++listingsGiven_;
      listings_.push_back(std::move(errand));
      std::push_heap(listings_.begin(), listings_.end(), After);
    }
  }
  // The first test keeps the unsigned subtraction from wrapping. With a limit of 8, 6 ahead and 5
  // given, at most 2 threads are woken.
  if (!closing_ && listingsAhead_ < listingsAheadLimit_)
    WakeFor(std::min(errands.size(), listingsAheadLimit_ - listingsAhead_));
  errands.clear();
}

void WorkAhead::WakeFor(std::size_t errands) {
  for (std::size_t woken = 0; woken < std::min(errands, idle_); ++woken) workGiven_.notify_one();
}

void WorkAhead::Await(Errand& errand) {
  if (errand.state_.load(std::memory_order_acquire) == Errand::State::kRunning) {
    for (int turn = 0; turn < kTurnsBeforeSleep &&
                       errand.state_.load(std::memory_order_acquire) == Errand::State::kRunning;
         ++turn)
      std::this_thread::yield();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // An errand run here never gets counted_ set, so it takes no place among the listings ahead.
  if (errand.state_ == Errand::State::kWaiting) {
    // Still in its queue, where a thread passes it over once done.
    Run(errand, lock);
    return;
  }
  if (errand.state_ == Errand::State::kRunning) {
    // There is room for one awaited errand, so only one thread may wait here at a time.
    awaited_ = &errand;
    errandDone_.wait(lock, [&errand] { return errand.state_ == Errand::State::kDone; });
    awaited_ = nullptr;
  }
  if (errand.counted_) {
    // Cleared so that awaiting the same errand again doesn't lower the count twice.
    errand.counted_ = false;
    --listingsAhead_;
    if (!listings_.empty()) WakeFor(1);
  }
}

void WorkAhead::Serve() {
  platform::LowerThisThreadsPriority();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (const std::shared_ptr<Errand> errand = NextForThread()) {
      Run(*errand, lock);
    } else if (closing_) {
      return;
    } else {
      ++idle_;
      workGiven_.wait(lock);
      --idle_;
    }
  }
}

std::shared_ptr<WorkAhead::Errand> WorkAhead::NextForThread() {
  while (!inOrder_.empty()) {
    std::shared_ptr<Errand> errand = std::move(inOrder_.front());
    inOrder_.pop_front();
    // Errands the walk has already begun itself are dropped here.
    if (errand->state_ == Errand::State::kWaiting) return errand;
  }
  while (!listings_.empty() && listingsAhead_ < listingsAheadLimit_) {
    std::pop_heap(listings_.begin(), listings_.end(), After);
    std::shared_ptr<Errand> errand = std::move(listings_.back());
    listings_.pop_back();
    if (errand->state_ == Errand::State::kWaiting) {
      errand->counted_ = true;
      ++listingsAhead_;
      return errand;
    }
  }
  return nullptr;
}

void WorkAhead::Run(Errand& errand, std::unique_lock<std::mutex>& lock) {
  errand.state_ = Errand::State::kRunning;
  std::function<void()> work = std::move(errand.work_);
  errand.work_ = nullptr;
  lock.unlock();
  const auto start = std::chrono::steady_clock::now();
  work();
  errand.took_ = std::chrono::steady_clock::now() - start;
  // What the work held goes before the lock is taken again.
  work = nullptr;
  lock.lock();
  errand.state_.store(Errand::State::kDone, std::memory_order_release);
  // Await sets awaited_ under this same mutex, so the wake-up can't be missed, and errands nobody
  // waits for cost no notification.
  if (awaited_ == &errand) errandDone_.notify_one();
}

}  // namespace tarnmoss
