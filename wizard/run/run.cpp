#include "wizard/run/run.h"

#include <algorithm>
#include <utility>

#include "engine/runs.h"
#include "platform/wide_text.h"
#include "wizard/run/whole_lines.h"

namespace {

// New text should show at least every quarter of a second: one piece ends, laid out and painted,
// at most this long after the one before it.
constexpr DWORD kCycle = 220;
// Of a cycle, what the piece itself may take; the rest is for the user's messages.
constexpr DWORD kPieceBudget = 180;
// Between pieces the window answers the user at least this long.
constexpr DWORD kMinPeriod = 30;
// Smaller pieces tell little about the cost per byte.
constexpr std::size_t kLearningSize = 16 * 1024;

}  // namespace

Run::Run(tarnmoss::JobRecord& job, bool cleaning, fw::CEdit& box, HWND window)
    : job_(job), logBox_(box), window_(window) {
  HandOverIn(0);
  thread_ = std::thread([this, cleaning] {
    std::exception_ptr failure;
    try {
      const tarnmoss::AfterScan afterScan = [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        afterScan_ = true;
      };
      if (cleaning)
        tarnmoss::RunClean(job_, *this, *this, afterScan);
      else
        tarnmoss::RunRebind(job_, *this, *this, afterScan);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = failure;
    returned_ = true;
  });
}

Run::~Run() {
  if (::IsWindow(window_)) ::KillTimer(window_, kTimerId);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopConfirmed_ = true;
    holds_ = 0;
    UpdateAttention();
  }
  released_.notify_all();
  thread_.join();
}

bool Run::HandOver() {
  std::string piece;
  bool behind = false;
  bool over = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    piece = TakeWholeLines(gathered_, maxBytes_);
    behind = !gathered_.empty();
    over = returned_ && !behind && holds_ == 0;
  }
  // Behind the scan: the next piece is due while this one is laid out, so that the box works
  // at its own speed with no pause between pieces.
  if (behind) HandOverIn(0);
  const DWORD start = ::GetTickCount();
  // Pieces end at line ends, so no character is cut in two.
  logBox_.Add(tarnmoss::wide::FromUtf8(piece));
  const DWORD cost = std::max<DWORD>(::GetTickCount() - start, 1);
  // The box's cost per piece grows with the log (it walks all its lines on every change and
  // every paint): what fits the budget is learnt anew from each piece.
  if (piece.size() >= kLearningSize)
    maxBytes_ = std::max<std::size_t>(piece.size() * kPieceBudget / cost, kLearningSize);
  // Otherwise the next one is due so that it ends, costing about what this one did, one cycle
  // after this one.
  if (!behind) HandOverIn(std::max<DWORD>(kCycle > cost ? kCycle - cost : 0, kMinPeriod));
  return over;
}

std::exception_ptr Run::ShowSummary() {
  ::KillTimer(window_, kTimerId);
  std::string rest;
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    rest = std::exchange(gathered_, {}) + std::exchange(summary_, {});
    failure = failure_;
  }
  logBox_.Add(tarnmoss::wide::FromUtf8(rest));
  logBox_.ShowEnd();
  return failure;
}

void Run::Hold() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++holds_;
  UpdateAttention();
}

void Run::Release() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (holds_ > 0) --holds_;
    UpdateAttention();
  }
  released_.notify_all();
}

void Run::Stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopConfirmed_ = true;
  UpdateAttention();
}

bool Run::StopConfirmed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopConfirmed_;
}

void Run::Append(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  (afterScan_ ? summary_ : gathered_) += text;
}

// The only place where the job's stop flag is set during a run, so that no other thread
// writes the job.
void Run::Pump() {
  if (!attention_.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return holds_ == 0; });
  if (stopConfirmed_) job_.stopFlag = true;
}

void Run::UpdateAttention() {
  attention_.store(holds_ > 0 || stopConfirmed_, std::memory_order_release);
}

void Run::HandOverIn(DWORD milliseconds) {
  ::SetTimer(window_, kTimerId, std::max<DWORD>(milliseconds, USER_TIMER_MINIMUM), nullptr);
}
