#pragma once
// Threads that run a walk's errands ahead of it, so that many requests are in flight where each
// one waits on a share or a cold disk. An errand is the one unit of work a thread is given: a
// folder to open and list, or a run's step on one entry. The walk takes each result in its own
// order, on its own thread.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnmoss::walk {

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

// Done once: by a thread of the pool, or by the walk if it needs it first. Its work writes its
// result where the errand's giver keeps it; what the work throws is kept for the walk.
class Errand {
 public:
  enum class Kind { kStep, kListing };
  Errand(Kind kind, std::function<void()> work, const WalkPlace& place = {})
      : work_(std::move(work)), kind_(kind), place_(place) {}
  // Any thread; once true, the result may be read by the thread that saw it.
  bool Done() const { return state_.load(std::memory_order_acquire) == State::kDone; }
  // How long the work took, once done.
  std::chrono::nanoseconds took() const { return took_; }
  // Once done: a thread of the pool ran it, not the walk.
  bool ranOnThread() const { return ranOnThread_; }

 private:
  friend class ErrandPool;
  enum class State { kWaiting, kRunning, kDone };
  std::function<void()> work_;
  const Kind kind_;
  std::atomic<State> state_{State::kWaiting};
  std::chrono::nanoseconds took_{0};
  std::exception_ptr failure_;
  const WalkPlace place_;
  // The order given in, among listings of the same place.
  std::uint64_t given_ = 0;
  bool ranOnThread_ = false;
};
using Errands = std::vector<std::shared_ptr<Errand>>;

// Starts a thread running the body into the vector; false when the system refuses one.
using ThreadStarter =
    std::function<bool(std::vector<std::thread>& threads, std::function<void()> body)>;
bool StartSystemThread(std::vector<std::thread>& threads, std::function<void()> body);

class ErrandPool {
 public:
  struct Bounds {
    // Threads beside the walk's own.
    int threads = 0;
    // Folders listed ahead and not yet taken by the walk, each holding its folder open.
    std::size_t listingsAhead = 0;
    // Files the process may hold open beyond what the walk keeps for its own requests.
    std::size_t fileRoom = 0;
    // Files one errand may hold open while it runs.
    std::size_t filesPerErrand = 0;
  };
  ErrandPool(const Bounds& bounds, ThreadStarter start);
  // Drops the errands not begun and waits for those begun.
  ~ErrandPool();
  ErrandPool(const ErrandPool&) = delete;
  ErrandPool& operator=(const ErrandPool&) = delete;

  // The walk's thread, or a thread of the pool. Starts the threads on the walk's first call;
  // false when none would start, and the walk then works alone.
  bool Start();
  // Any thread: threads were asked for, and none was refused yet on the first start.
  bool MayHaveThreads() const { return bounds_.threads > 0 && !refused_.load(); }
  // Any thread: the files held leave room for all the work ahead may hold.
  bool HasRoom() const;
  // The walk's thread: the work ahead holds more files than leaves the walk its own.
  bool OverRoom() const;
  // Any thread: a thread runs an errand, or a listing done ahead holds its folder.
  bool HoldsAhead() const { return running_.load() > 0 || listedAhead_.load() > 0; }

  // The walk's thread: steps, done in the order given and before any listing: the walk needs
  // them first. Taken from the vector, which is left empty.
  void GiveSteps(Errands& errands);
  // Any thread: folders' listings, done in the walk's order of their places: the walk needs the
  // earliest first, and those far ahead would hold the work ahead while it waits.
  void GiveListings(Errands& errands);
  // Any thread: listings given and not yet begun.
  std::size_t ListingsWaiting() const { return listingsWaiting_.load(std::memory_order_relaxed); }
  // The walk's thread: returns once the errand is done, doing it here when no thread has begun
  // it; what it threw is thrown here.
  void Await(Errand& errand);
  // The walk's thread: returns once no thread runs an errand.
  void AwaitIdle();
  // The walk's thread, once it is ending on a failure: true once the errand is done, when a
  // thread had begun it; false, and it is never done, when none had. What it threw is thrown.
  bool AwaitIfBegun(Errand& errand);

  // Counts a folder held open for the work ahead from its open until it is closed; a listing
  // done ahead is also counted against the listings ahead until the walk takes it.
  class FolderHold {
   public:
    FolderHold() = default;
    FolderHold(ErrandPool& pool, bool listedAhead);
    ~FolderHold() { Release(); }
    FolderHold(FolderHold&& other) noexcept { *this = std::move(other); }
    FolderHold& operator=(FolderHold&& other) noexcept;
    // The walk took the listing: it no longer counts as ahead.
    void Taken();

   private:
    void Release();
    ErrandPool* pool_ = nullptr;
    bool listedAhead_ = false;
  };

 private:
  // Starts a thread, counted in starting_ by the caller; false when the system refuses it.
  bool StartOne();
  void Serve();
  // What the work ahead may hold open at once.
  std::size_t FilesAheadAtMost() const;
  // Under the lock: the next errand a thread may begin, or null.
  std::shared_ptr<Errand> NextForThread();
  void Run(Errand& errand, std::unique_lock<std::mutex>& lock);
  // Under the lock: wakes as many idle threads as there is work for them, and no more.
  void WakeFor(std::size_t errands);
  // Any thread, without the lock: a held count went down, so a thread may go on.
  void Released();
  static bool After(const std::shared_ptr<Errand>& a, const std::shared_ptr<Errand>& b);

  const Bounds bounds_;
  const ThreadStarter start_;
  std::atomic<bool> refused_{false};
  std::atomic<bool> started_{false};
  std::atomic<std::size_t> foldersHeld_{0};
  std::atomic<std::size_t> listedAhead_{0};
  std::atomic<std::size_t> running_{0};
  std::atomic<std::size_t> listingsWaiting_{0};
  std::atomic<std::size_t> stepsWaiting_{0};
  // A thread found work it could not begin for the bounds: a count going down wakes one.
  std::atomic<bool> heldBack_{false};

  // Guards what follows.
  std::mutex mutex_;
  std::condition_variable workGiven_;
  std::condition_variable errandDone_;
  std::deque<std::shared_ptr<Errand>> steps_;
  // A heap, the walk's next first.
  Errands listings_;
  std::uint64_t listingsGiven_ = 0;
  std::size_t listingsRunning_ = 0;
  std::size_t idle_ = 0;
  // Threads looking for work a while before they sleep.
  std::size_t looking_ = 0;
  bool awaiting_ = false;
  bool closing_ = false;
  std::size_t threadCount_ = 0;
  std::size_t starting_ = 0;
  bool noMoreThreads_ = false;
  // Guards the list of threads, which the walk and the threads add to.
  std::mutex startMutex_;
  std::vector<std::thread> threads_;
};

}  // namespace tarnmoss::walk
