#include "engine/walk/errand_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/fs.h"
#include "platform/thread_priority.h"

namespace tarnmoss::walk {

namespace {

// How often the walk gives way to the threads before it sleeps on an errand begun: on a warm
// cache the errand ends within a few turns, and a sleep and a wake-up cost more than it.
constexpr int kTurnsBeforeSleep = 64;
// An errand that takes longer than a thread's start: while such errands wait, another pays.
constexpr std::chrono::microseconds kSlowErrand{200};
// Threads that look for work before they sleep.
constexpr std::size_t kThreadsLooking = 2;

// Set on the pool's threads: one that gives errands takes the first of them itself.
thread_local bool onPoolThread = false;

}  // namespace

WalkPlace WalkPlace::Below(std::size_t index) const {
  WalkPlace below = *this;
  if (depth < kDepth) below.indices[depth] = static_cast<std::uint32_t>(index);
  ++below.depth;
  return below;
}

bool WalkPlace::Before(const WalkPlace& other) const {
  const std::size_t shared = std::min({depth, other.depth, kDepth});
  for (std::size_t level = 0; level < shared; ++level)
    if (indices[level] != other.indices[level]) return indices[level] < other.indices[level];
  return depth < other.depth && depth < kDepth;
}

bool StartSystemThread(std::vector<std::thread>& threads, std::function<void()> body) {
  try {
    threads.emplace_back(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool ErrandPool::After(const std::shared_ptr<Errand>& a, const std::shared_ptr<Errand>& b) {
  if (b->place_.Before(a->place_)) return true;
  if (a->place_.Before(b->place_)) return false;
  return a->given_ < b->given_;
}

ErrandPool::ErrandPool(const Bounds& bounds, ThreadStarter start)
    : bounds_(bounds), start_(std::move(start)) {}

ErrandPool::~ErrandPool() {
  std::deque<std::shared_ptr<Errand>> steps;
  Errands listings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    steps.swap(steps_);
    listings.swap(listings_);
  }
  workGiven_.notify_all();
  // A thread starting another finishes first, and none starts after: all are in the list.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(startMutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
  // An errand's work holds what it works on, folders that count themselves here: dropped
  // without the lock, once no thread is left.
  for (const auto& errand : steps) errand->work_ = nullptr;
  for (const auto& errand : listings) errand->work_ = nullptr;
}

bool ErrandPool::Start() {
  // On a thread of the pool, once it started.
  if (started_.load(std::memory_order_acquire)) return true;
  if (!MayHaveThreads()) return false;
  // The walk starts one; the others start as the work needs them (Serve), so that the walk
  // waits for one start only and a warm cache, whose errands one or two threads keep up with,
  // starts few: starting and ending many threads costs more than such a run.
  fs::MakeRoomForOpenFiles(std::min(bounds_.fileRoom, FilesAheadAtMost() * 2));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++starting_;
  }
  if (!StartOne()) {
    refused_ = true;
    return false;
  }
  started_.store(true, std::memory_order_release);
  return true;
}

bool ErrandPool::StartOne() {
  const std::lock_guard<std::mutex> startLock(startMutex_);
  bool closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing = closing_;
  }
  const bool started = !closing && start_(threads_, [this] { Serve(); });
  std::lock_guard<std::mutex> lock(mutex_);
  --starting_;
  if (started)
    ++threadCount_;
  else
    noMoreThreads_ = true;
  return started;
}

std::size_t ErrandPool::FilesAheadAtMost() const {
  return bounds_.listingsAhead + static_cast<std::size_t>(bounds_.threads) * bounds_.filesPerErrand;
}

bool ErrandPool::HasRoom() const {
  // Room for all the work ahead may hold, so that once it has none the walk goes deeper by
  // many levels before it must take back what the work ahead holds.
  return foldersHeld_.load() + running_.load() * bounds_.filesPerErrand + FilesAheadAtMost() <=
         bounds_.fileRoom;
}

bool ErrandPool::OverRoom() const {
  return foldersHeld_.load(std::memory_order_relaxed) +
             running_.load(std::memory_order_relaxed) * bounds_.filesPerErrand >
         bounds_.fileRoom;
}

void ErrandPool::GiveSteps(Errands& errands) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::shared_ptr<Errand>& errand : errands) steps_.push_back(std::move(errand));
    stepsWaiting_.store(steps_.size(), std::memory_order_relaxed);
    WakeFor(errands.size());
  }
  errands.clear();
}

void ErrandPool::GiveListings(Errands& errands) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closing_) {
      for (std::shared_ptr<Errand>& errand : errands) {
        errand->given_ = ++listingsGiven_;
        listings_.push_back(std::move(errand));
        std::push_heap(listings_.begin(), listings_.end(), After);
      }
      listingsWaiting_.fetch_add(errands.size(), std::memory_order_relaxed);
      WakeFor(errands.size() - (onPoolThread ? 1 : 0));
    }
  }
  // Those not taken hold folders that count themselves here: dropped without the lock.
  errands.clear();
}

void ErrandPool::WakeFor(std::size_t errands) {
  // One at a time, and none while a thread looks for work: each thread woken wakes the next
  // while work is left (Serve), so that errands quicker than a wake-up keep few threads busy
  // instead of waking all of them.
  if (errands > 0 && idle_ > 0 && looking_ == 0) workGiven_.notify_one();
}

void ErrandPool::Released() {
  // Threads held back by the listings ahead go on once half of them are taken: one wake-up
  // for each listing taken would cost more than the listing where the walk is right behind.
  if (!heldBack_.load() ||
      (listedAhead_.load(std::memory_order_relaxed) > bounds_.listingsAhead / 2 && HasRoom()))
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  heldBack_.store(false, std::memory_order_relaxed);
  if (!steps_.empty() || !listings_.empty()) WakeFor(listings_.size() + steps_.size());
}

void ErrandPool::Await(Errand& errand) {
  for (int turn = 0; turn < kTurnsBeforeSleep &&
                     errand.state_.load(std::memory_order_acquire) == Errand::State::kRunning;
       ++turn)
    std::this_thread::yield();
  if (!errand.Done()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (errand.state_ == Errand::State::kWaiting) {
      // Still in its queue, where a thread passes it over once done.
      Run(errand, lock);
    } else if (errand.state_ == Errand::State::kRunning) {
      awaiting_ = true;
      errandDone_.wait(lock, [&errand] { return errand.state_ == Errand::State::kDone; });
      awaiting_ = false;
    }
  }
  if (errand.failure_) std::rethrow_exception(errand.failure_);
}

bool ErrandPool::AwaitIfBegun(Errand& errand) {
  std::function<void()> dropped;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (errand.state_ == Errand::State::kWaiting) {
      // Passed over by the thread that meets it in its queue.
      errand.state_ = Errand::State::kDone;
      if (errand.kind_ == Errand::Kind::kListing)
        listingsWaiting_.fetch_sub(1, std::memory_order_relaxed);
      dropped = std::move(errand.work_);
      errand.work_ = nullptr;
    } else {
      awaiting_ = true;
      errandDone_.wait(lock, [&errand] { return errand.state_ == Errand::State::kDone; });
      awaiting_ = false;
    }
  }
  if (dropped) return false;
  if (errand.failure_) std::rethrow_exception(errand.failure_);
  return true;
}

void ErrandPool::AwaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  awaiting_ = true;
  errandDone_.wait(lock, [this] { return running_.load() == 0; });
  awaiting_ = false;
}

void ErrandPool::Serve() {
  onPoolThread = true;
  platform::LowerThisThreadsPriority();
  std::unique_lock<std::mutex> lock(mutex_);
  bool lookedInVain = false;
  for (;;) {
    if (const std::shared_ptr<Errand> errand = NextForThread()) {
      if (!steps_.empty() || !listings_.empty()) WakeFor(1);
      errand->ranOnThread_ = true;
      Run(*errand, lock);
      // Work is left, every thread is busy, and errands take longer than a thread's start: one
      // more, if there may be. Errands quicker than that (a warm cache) start few threads, and
      // slow ones (a share) as many as there is work for, one more for each errand that ends.
      if (errand->took() >= kSlowErrand && (!steps_.empty() || !listings_.empty()) &&
          idle_ == 0 && looking_ == 0 && !noMoreThreads_ &&
          threadCount_ + starting_ < static_cast<std::size_t>(bounds_.threads)) {
        ++starting_;
        lock.unlock();
        StartOne();
        lock.lock();
      }
    } else if (closing_) {
      return;
    } else if (looking_ < kThreadsLooking && !lookedInVain) {
      // A thread or two look a while before they sleep: errands that come as quickly as the
      // walk takes results then cost no wake-up.
      ++looking_;
      lock.unlock();
      for (int turn = 0; turn < kTurnsBeforeSleep && ListingsWaiting() == 0 &&
                         stepsWaiting_.load(std::memory_order_relaxed) == 0;
           ++turn)
        std::this_thread::yield();
      lock.lock();
      --looking_;
      lookedInVain = true;
      continue;
    } else {
      ++idle_;
      workGiven_.wait(lock);
      --idle_;
    }
    lookedInVain = false;
  }
}

std::shared_ptr<Errand> ErrandPool::NextForThread() {
  if (closing_) return nullptr;
  for (bool heldBack = false;;) {
    if (HasRoom()) {
      while (!steps_.empty()) {
        std::shared_ptr<Errand> errand = std::move(steps_.front());
        steps_.pop_front();
        stepsWaiting_.store(steps_.size(), std::memory_order_relaxed);
        if (errand->state_ == Errand::State::kWaiting) return errand;
      }
      while (!listings_.empty() &&
             listedAhead_.load() + listingsRunning_ < bounds_.listingsAhead) {
        std::pop_heap(listings_.begin(), listings_.end(), After);
        std::shared_ptr<Errand> errand = std::move(listings_.back());
        listings_.pop_back();
        if (errand->state_ == Errand::State::kWaiting) return errand;
      }
      if (listings_.empty()) return nullptr;
    }
    if (heldBack) return nullptr;
    // Said before the bounds are read again, as Released lowers a count before it reads this:
    // one of the two sees the other, and no wake-up is lost.
    heldBack_.store(true);
    heldBack = true;
  }
}

void ErrandPool::Run(Errand& errand, std::unique_lock<std::mutex>& lock) {
  errand.state_ = Errand::State::kRunning;
  // Begun, by a thread or by the walk, which leaves it in its queue to be passed over.
  if (errand.kind_ == Errand::Kind::kListing)
    listingsWaiting_.fetch_sub(1, std::memory_order_relaxed);
  const bool counted = errand.ranOnThread_;
  const bool listing = counted && errand.kind_ == Errand::Kind::kListing;
  if (counted) ++running_;
  if (listing) ++listingsRunning_;
  std::function<void()> work = std::move(errand.work_);
  errand.work_ = nullptr;
  lock.unlock();
  const auto start = std::chrono::steady_clock::now();
  try {
    work();
  } catch (...) {
    // Thrown again on the walk's thread, in its turn.
    errand.failure_ = std::current_exception();
  }
  errand.took_ = std::chrono::steady_clock::now() - start;
  // What the work held goes before the lock is taken again.
  work = nullptr;
  lock.lock();
  if (counted) --running_;
  if (listing) --listingsRunning_;
  errand.state_.store(Errand::State::kDone, std::memory_order_release);
  if (awaiting_) errandDone_.notify_all();
}

ErrandPool::FolderHold::FolderHold(ErrandPool& pool, bool listedAhead)
    : pool_(&pool), listedAhead_(listedAhead) {
  ++pool.foldersHeld_;
  if (listedAhead) ++pool.listedAhead_;
}

ErrandPool::FolderHold& ErrandPool::FolderHold::operator=(FolderHold&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::exchange(other.pool_, nullptr);
    listedAhead_ = std::exchange(other.listedAhead_, false);
  }
  return *this;
}

void ErrandPool::FolderHold::Taken() {
  if (!listedAhead_) return;
  listedAhead_ = false;
  --pool_->listedAhead_;
  pool_->Released();
}

void ErrandPool::FolderHold::Release() {
  if (pool_ == nullptr) return;
  if (listedAhead_) --pool_->listedAhead_;
  --pool_->foldersHeld_;
  std::exchange(pool_, nullptr)->Released();
  listedAhead_ = false;
}

}  // namespace tarnmoss::walk
