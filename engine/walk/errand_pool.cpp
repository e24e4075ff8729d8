#include "engine/walk/errand_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/thread_priority.h"

namespace tarnmoss::walk {

namespace {

// How often the walk gives way to the threads before it sleeps on an errand begun: on a warm
// cache the errand ends within a few turns, and a sleep and a wake-up cost more than it.
constexpr int kTurnsBeforeSleep = 64;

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
  for (std::thread& thread : threads_) thread.join();
  // An errand's work holds what it works on, folders that count themselves here: dropped
  // without the lock, once no thread is left.
  for (const auto& errand : steps) errand->work_ = nullptr;
  for (const auto& errand : listings) errand->work_ = nullptr;
}

bool ErrandPool::Start() {
  if (!threads_.empty() || !MayHaveThreads()) return !threads_.empty();
  for (int i = 0; i < bounds_.threads; ++i)
    if (!start_(threads_, [this] { Serve(); })) break;
  // Those that started serve; with none, the walk does every errand itself.
  if (threads_.empty()) refused_ = true;
  return !threads_.empty();
}

bool ErrandPool::HasRoom() const {
  // Room for all the work ahead may hold, so that once it has none the walk goes deeper by
  // many levels before it must take back what the work ahead holds.
  const std::size_t mostAhead =
      bounds_.listingsAhead + static_cast<std::size_t>(bounds_.threads) * bounds_.filesPerErrand;
  return foldersHeld_.load(std::memory_order_relaxed) +
             running_.load(std::memory_order_relaxed) * bounds_.filesPerErrand + mostAhead <=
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
      WakeFor(errands.size() - (onPoolThread ? 1 : 0));
    }
  }
  // Those not taken hold folders that count themselves here: dropped without the lock.
  errands.clear();
}

void ErrandPool::WakeFor(std::size_t errands) {
  for (std::size_t woken = 0; woken < std::min(errands, idle_); ++woken) workGiven_.notify_one();
}

void ErrandPool::Released() {
  // Threads held back by the listings ahead go on once half of them are taken: one wake-up
  // for each listing taken would cost more than the listing where the walk is right behind.
  if (listedAhead_.load(std::memory_order_relaxed) > bounds_.listingsAhead / 2 && HasRoom())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!steps_.empty() || !listings_.empty()) WakeFor(listings_.size() + steps_.size());
}

void ErrandPool::Await(Errand& errand) {
  for (int turn = 0; turn < kTurnsBeforeSleep &&
                     errand.state_.load(std::memory_order_acquire) == Errand::State::kRunning;
       ++turn)
    std::this_thread::yield();
  {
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
  for (;;) {
    if (const std::shared_ptr<Errand> errand = NextForThread()) {
      errand->ranOnThread_ = true;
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

std::shared_ptr<Errand> ErrandPool::NextForThread() {
  if (closing_ || !HasRoom()) return nullptr;
  while (!steps_.empty()) {
    std::shared_ptr<Errand> errand = std::move(steps_.front());
    steps_.pop_front();
    if (errand->state_ == Errand::State::kWaiting) return errand;
  }
  while (!listings_.empty() &&
         listedAhead_.load(std::memory_order_relaxed) + listingsRunning_ < bounds_.listingsAhead) {
    std::pop_heap(listings_.begin(), listings_.end(), After);
    std::shared_ptr<Errand> errand = std::move(listings_.back());
    listings_.pop_back();
    if (errand->state_ == Errand::State::kWaiting) return errand;
  }
  return nullptr;
}

void ErrandPool::Run(Errand& errand, std::unique_lock<std::mutex>& lock) {
  errand.state_ = Errand::State::kRunning;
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
