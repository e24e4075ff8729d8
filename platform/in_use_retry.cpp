#include "platform/in_use_retry.h"

#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace tarnmoss::fs {

namespace {

using std::chrono::milliseconds;

constexpr std::array<milliseconds, 8> kWaits = {
    milliseconds(1),   milliseconds(10),  milliseconds(20),  milliseconds(40),
    milliseconds(80),  milliseconds(160), milliseconds(320), milliseconds(400)};
constexpr milliseconds kSlice(5);

bool InUse(unsigned long error) { return error == kAccessDenied || error == kSharingViolation; }

// Whether a file in use throws FileInUse on this thread (WaitElsewhere).
thread_local bool waitElsewhere = false;
// Who is told of this thread's waits (HolderWaitNotice): what begins them and what ends them.
thread_local const std::function<void()>* waitBegins = nullptr;
thread_local const std::function<void()>* waitEnds = nullptr;

// Tells of a wait for as long as it lives.
class ToldOfWait {
 public:
  ToldOfWait() : ends_(waitEnds) {
    if (waitBegins != nullptr) (*waitBegins)();
  }
  ~ToldOfWait() {
    if (ends_ != nullptr) (*ends_)();
  }
  ToldOfWait(const ToldOfWait&) = delete;
  ToldOfWait& operator=(const ToldOfWait&) = delete;

 private:
  const std::function<void()>* const ends_;
};

bool StopAsked(const StopSignal* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Waits, unless a stop is asked meanwhile; false then.
bool WaitUnlessStopped(milliseconds wait, const StopSignal* stop) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (auto now = std::chrono::steady_clock::now(); now < end;
       now = std::chrono::steady_clock::now()) {
    if (StopAsked(stop)) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
  return !StopAsked(stop);
}

}  // namespace

WaitElsewhere::WaitElsewhere() { waitElsewhere = true; }

WaitElsewhere::~WaitElsewhere() { waitElsewhere = false; }

void WaitHereFromNow() { waitElsewhere = false; }

HolderWaitNotice::HolderWaitNotice(std::function<void()> begins, std::function<void()> ends)
    : begins_(std::move(begins)), ends_(std::move(ends)) {
  waitBegins = &begins_;
  waitEnds = &ends_;
}

HolderWaitNotice::~HolderWaitNotice() { waitBegins = waitEnds = nullptr; }

unsigned long TryWhileInUse(const Attempt& attempt, const StopSignal* stop) {
  unsigned long error = attempt();
  if (waitElsewhere && (error == 0 || InUse(error))) {
    // Off first: what the throw unwinds (a new copy removed) waits where it is.
    waitElsewhere = false;
    if (error != 0) throw FileInUse();
  }
  if (!InUse(error)) return error;
  const ToldOfWait told;
  for (const milliseconds wait : kWaits) {
    if (!InUse(error) || !WaitUnlessStopped(wait, stop)) break;
    error = attempt();
  }
  return error;
}

unsigned long MoveOnce(const MoveWays& ways, bool readOnly, std::atomic<bool>& posixOffered) {
  unsigned long inUse = 0;
  if (posixOffered.load(std::memory_order_relaxed)) {
    const unsigned long error = ways.posixRename();
    if (error == 0) return 0;
    // Asked without the read-only flag, which came later (1809), the refusal is the class's.
    if (error == kInvalidParameter && !readOnly)
      posixOffered.store(false, std::memory_order_relaxed);
    if (InUse(error)) inUse = error;
  }
  unsigned long error = ways.moveFile();
  if (error == 0) return 0;
  if (readOnly && error == kAccessDenied && ways.clearReadOnly() == 0) {
    error = ways.moveFile();
    if (error == 0) return 0;
    ways.restoreReadOnly();
  }
  return inUse != 0 ? inUse : error;
}

}  // namespace tarnmoss::fs
