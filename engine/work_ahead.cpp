#include "engine/work_ahead.h"

#include <utility>

namespace tarnmoss {

WorkAhead::WorkAhead(int threads, std::size_t listingsAhead) : listingsAheadLimit_(listingsAhead) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

WorkAhead::~WorkAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // An errand's work holds what it works on; dropped here, nothing is left
    // holding it.
    for (const auto& errand : inOrder_) errand->work_ = nullptr;
    for (const auto& errand : listings_) errand->work_ = nullptr;
    inOrder_.clear();
    listings_.clear();
  }
  workGiven_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkAhead::Give(const std::shared_ptr<Errand>& errand) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) {
      errand->work_ = nullptr;
      return;
    }
    inOrder_.push_back(errand);
  }
  workGiven_.notify_one();
}

void WorkAhead::GiveListing(const std::shared_ptr<Errand>& errand) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) {
      errand->work_ = nullptr;
      return;
    }
    listings_.push_back(errand);
    if (listingsAhead_ >= listingsAheadLimit_) return;
  }
  workGiven_.notify_one();
}

void WorkAhead::Await(Errand& errand) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (errand.state_ == Errand::State::kWaiting) {
    // Still in its queue, where a thread passes it over once done.
    Run(errand, lock);
    return;
  }
  if (errand.state_ == Errand::State::kRunning) {
    awaited_ = &errand;
    errandDone_.wait(lock, [&errand] { return errand.state_ == Errand::State::kDone; });
    awaited_ = nullptr;
  }
  if (errand.counted_) {
    errand.counted_ = false;
    --listingsAhead_;
    if (!listings_.empty()) workGiven_.notify_one();
  }
}

void WorkAhead::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (const std::shared_ptr<Errand> errand = NextForThread()) {
      Run(*errand, lock);
    } else if (closing_) {
      return;
    } else {
      workGiven_.wait(lock);
    }
  }
}

std::shared_ptr<WorkAhead::Errand> WorkAhead::NextForThread() {
  while (!inOrder_.empty()) {
    std::shared_ptr<Errand> errand = std::move(inOrder_.front());
    inOrder_.pop_front();
    if (errand->state_ == Errand::State::kWaiting) return errand;
  }
  while (!listings_.empty() && listingsAhead_ < listingsAheadLimit_) {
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
  work();
  // What the work held goes before the lock is taken again.
  work = nullptr;
  lock.lock();
  errand.state_ = Errand::State::kDone;
  if (awaited_ == &errand) errandDone_.notify_one();
}

}  // namespace tarnmoss
