#include "wizard/run/run.h"

#include <algorithm>
#include <utility>

#include "engine/runs.h"
#include "platform/wide_text.h"
#include "wizard/run/whole_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

// New text should show at least every quarter of a second: one piece ends, laid out and painted,
// at most this long after the one before it.
constexpr double kCycle = 220;
// While the box is behind the scan, what one piece may take; the rest of a cycle is for the
// user's messages.
constexpr double kPieceBudget = 180;
// While the box keeps up, the window looks this often whether the text gathered must go now.
constexpr DWORD kTick = 30;
// What a piece may always hold, the first ones of a run too, before any cost is known. Late in
// a long log every piece costs the box about a cycle whatever it holds (its paint walks all its
// lines): pieces this large keep the box from falling ever further behind the scan. Smaller
// pieces tell little about the cost per byte.
constexpr std::size_t kLeastPieceBytes = 16 * 1024;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

Run::Run(tarnmoss::JobRecord& job, bool cleaning, fw::CEdit& box, HWND window)
    : job_(job), logBox_(box), window_(window), maxBytes_(kLeastPieceBytes) {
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
  job_.holdWorkAhead.store(false, std::memory_order_relaxed);
  job_.stopAsked = true;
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
    // Once the engine has returned, the rest goes as fast as the box takes it.
    if (returned_ || PieceDue(gathered_.size(), MillisecondsSince(lastEnd_)))
      piece = TakeWholeLines(gathered_, maxBytes_);
    behind = !piece.empty() && !gathered_.empty();
    over = returned_ && gathered_.empty() && holds_ == 0;
  }
  // While the box is behind, the walk's threads would only make text that waits for it, and
  // take the processor from the box.
  job_.holdWorkAhead.store(behind, std::memory_order_relaxed);
  // Behind the scan: the next piece is due while this one is laid out, so that the box works
  // at its own speed with no pause between pieces.
  HandOverIn(behind ? 0 : kTick);
  if (piece.empty()) return over;
  const Clock::time_point start = Clock::now();
  // Pieces end at line ends, so no character is cut in two.
  logBox_.Add(tarnmoss::wide::FromUtf8(piece));
  lastEnd_ = Clock::now();
  lastCost_ = std::max(MillisecondsSince(start), 1.0);
  lastBytes_ = piece.size();
  // The box's cost per piece grows with the log (it walks all its lines on every change and
  // every paint): what fits the budget is learnt anew from each large piece. Sized by the last
  // one's cost, the next one comes nearer to what the budget allows.
  if (lastBytes_ >= kLeastPieceBytes)
    maxBytes_ = std::max(static_cast<std::size_t>(static_cast<double>(lastBytes_) *
                                                  kPieceBudget / lastCost_),
                         kLeastPieceBytes);
  return over;
}

bool Run::PieceDue(std::size_t gathered, double sinceLastPiece) const {
  if (gathered == 0) return false;
  // The run's first text shows at once.
  if (gathered >= maxBytes_ || lastBytes_ == 0) return true;
  // A piece costs at least what the last one did, and more as it holds more. Waiting one more
  // tick must still let it end within the cycle.
  const double cost =
      lastCost_ * std::max(1.0, static_cast<double>(gathered) / static_cast<double>(lastBytes_));
  return sinceLastPiece + cost + kTick >= kCycle;
}

Run::Outcome Run::ShowSummary() {
  ::KillTimer(window_, kTimerId);
  std::string rest;
  Outcome outcome;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    rest = std::exchange(gathered_, {}) + std::exchange(summary_, {});
    outcome.failure = failure_;
    outcome.errors = std::exchange(errors_, {});
  }
  logBox_.Add(tarnmoss::wide::FromUtf8(rest));
  logBox_.ShowEnd();
  return outcome;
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
  // At once, for a wait on a file another program holds on any of the run's threads.
  job_.stopAsked = true;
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

void Run::AppendVerdict(const tarnmoss::PlaceReport& report, const std::string& text) {
  if (report.verdict == tarnmoss::Verdict::kError) {
    const std::lock_guard<std::mutex> lock(mutex_);
    errors_.Add(report.cause, report.path);
  }
  Append(text);
}

// The only place where the job's stop flag is set during a run, so that no other thread
// writes the job.
void Run::Pump() {
  if (!attention_.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return holds_ == 0; });
  if (stopConfirmed_) {
    job_.stopAsked = true;
    job_.stopFlag = true;
  }
}

void Run::UpdateAttention() {
  attention_.store(holds_ > 0 || stopConfirmed_, std::memory_order_release);
}

void Run::HandOverIn(DWORD milliseconds) {
  ::SetTimer(window_, kTimerId, std::max<DWORD>(milliseconds, USER_TIMER_MINIMUM), nullptr);
}
