/*
 * Pauses or stops the scan through two flags under one mutex, mirrored in an atomic that lets Pump
 * return without locking.
 */
#include "wizard/run_gate.h"

void RunGate::Hold() {
  const std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
  UpdateAttention();
}

void RunGate::Release() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    UpdateAttention();
  }
  released_.notify_all();
}

void RunGate::Stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = true;
  UpdateAttention();
}

void RunGate::Pump() {
  if (!attention_.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !held_; });
  // Read after the wait, so a Stop made while held takes effect before Pump returns.
  if (stopRequested_) job_.stopFlag = true;
}

void RunGate::UpdateAttention() {
  attention_.store(held_ || stopRequested_, std::memory_order_release);
}
