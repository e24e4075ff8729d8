#include "engine/walk/errand_pool.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "platform/in_use_retry.h"
#include "platform/thread_priority.h"

namespace tarnmoss::walk {

namespace {

// An errand that takes longer than a thread's start: while such errands wait, another thread
// pays.
constexpr std::chrono::microseconds kSlowErrand{200};
// Threads that look for work a while before they sleep, and how many times they give way to
// others meanwhile: errands that come as quickly as the walk takes results then cost no
// wake-up.
constexpr std::size_t kThreadsLooking = 2;
constexpr int kTurnsLooking = 64;

}  // namespace

bool StartSystemThread(std::vector<std::thread>& threads, std::function<void()> body) {
  try {
    threads.emplace_back(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

ErrandPool::ErrandPool(int threads, ThreadStarter start)
    : mostThreads_(threads > 0 ? static_cast<std::size_t>(threads) : 0),
      start_(std::move(start)),
      refused_(mostThreads_ == 0) {}

ErrandPool::~ErrandPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  errandGiven_.notify_all();
  // A thread starting another finishes first, and none starts after: all are in the list.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(startMutex_);
    threads.swap(started_);
  }
  for (std::thread& thread : threads) thread.join();
}

bool ErrandPool::Give(Errand& errand) {
  if (refused_) return false;
  bool first;
  bool forWaiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = threads_ == 0 && starting_ == 0;
    if (first) ++starting_;
    errands_.push_back(std::move(errand));
    queued_.store(errands_.size(), std::memory_order_relaxed);
    forWaiting = !first && AllWaitForHolders() && AnotherMayStart();
    if (forWaiting) ++starting_;
    // One at a time, and none while a thread looks for work: each thread woken wakes the next
    // while work is left (Serve), so that errands quicker than a wake-up keep few threads busy.
    if (idle_ > 0 && looking_ == 0) errandGiven_.notify_one();
  }
  if (first && !StartOne()) {
    // No thread took it meanwhile: there is none.
    refused_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    errand = std::move(errands_.back());
    errands_.pop_back();
    queued_.store(errands_.size(), std::memory_order_relaxed);
    return false;
  }
  if (forWaiting) StartOne();
  return true;
}

bool ErrandPool::StartOne() {
  const std::lock_guard<std::mutex> startLock(startMutex_);
  // Starters take their turns here: one that waited behind a refusal asks no more.
  bool mayStart;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mayStart = !closing_ && !noMoreThreads_;
  }
  const bool started = mayStart && start_(started_, [this] { Serve(); });
  std::lock_guard<std::mutex> lock(mutex_);
  --starting_;
  if (started)
    ++threads_;
  else
    noMoreThreads_ = true;
  return started;
}

bool ErrandPool::AnotherMayStart() const {
  return !errands_.empty() && idle_ == 0 && looking_ == 0 && !noMoreThreads_ &&
         threads_ + starting_ < mostThreads_;
}

void ErrandPool::StartAnotherIfNeeded(std::unique_lock<std::mutex>& lock) {
  if (!AnotherMayStart()) return;
  ++starting_;
  lock.unlock();
  StartOne();
  lock.lock();
}

bool ErrandPool::AllWaitForHolders() const {
  return waitingForHolders_ > 0 && waitingForHolders_ >= threads_ + starting_;
}

void ErrandPool::HolderWaitBegins() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waitingForHolders_;
  if (AllWaitForHolders()) StartAnotherIfNeeded(lock);
}

void ErrandPool::HolderWaitEnds() {
  const std::lock_guard<std::mutex> lock(mutex_);
  --waitingForHolders_;
}

void ErrandPool::Serve() {
  platform::LowerThisThreadsPriority();
  const fs::HolderWaitNotice notice([this] { HolderWaitBegins(); }, [this] { HolderWaitEnds(); });
  std::unique_lock<std::mutex> lock(mutex_);
  // Started for errands slower than a start: while more wait than threads take them, the next
  // starts at once, so that a share's work finds its threads within a few starts.
  if (slowSeen_) StartAnotherIfNeeded(lock);
  bool lookedInVain = false;
  for (;;) {
    if (!errands_.empty()) {
      lookedInVain = false;
      Errand errand = std::move(errands_.front());
      errands_.pop_front();
      queued_.store(errands_.size(), std::memory_order_relaxed);
      if (!errands_.empty() && idle_ > 0 && looking_ == 0) errandGiven_.notify_one();
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      errand();
      const bool slow = std::chrono::steady_clock::now() - start >= kSlowErrand;
      // What the errand held goes before the lock is taken again.
      errand = nullptr;
      lock.lock();
      // Errands take longer than a thread's start: another pays while work is left and every
      // thread is busy.
      if (slow) {
        slowSeen_ = true;
        StartAnotherIfNeeded(lock);
      }
    } else if (closing_) {
      return;
    } else if (looking_ < kThreadsLooking && !lookedInVain) {
      ++looking_;
      lock.unlock();
      for (int turn = 0; turn < kTurnsLooking && queued_.load(std::memory_order_relaxed) == 0;
           ++turn)
        std::this_thread::yield();
      lock.lock();
      --looking_;
      lookedInVain = true;
    } else {
      ++idle_;
      errandGiven_.wait(lock);
      --idle_;
      lookedInVain = false;
    }
  }
}

}  // namespace tarnmoss::walk
