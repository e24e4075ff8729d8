#pragma once
// Threads that run errands, first given first begun: a plain executor. It knows neither what an
// errand does, nor in what order its results are wanted, nor what it holds open; the walk gives
// it listings and actions ahead of itself, and each errand tells the walk of its own end.
//
// Calling sequence (one thread, the walk's, calls it):
//
//   ErrandPool pool(threads, startThread);
//       No thread runs yet.
//   if (!pool.Give(errand)) errand();
//       Takes the errand and queues it. The first Give starts a thread, and more start as the
//       errands need them: once an errand slower than a thread's start has ended, one more each
//       time such an errand ends or a thread starts while others wait and every thread is busy,
//       so that quick errands (a warm cache) keep few threads and slow ones (a share) as many as
//       asked for. A thread whose errand waits for a file another program holds works for no
//       one meanwhile: while every thread waits so, one more starts for the errands behind.
//       False when no thread runs at all (the system refused the first): the caller
//       then does the errand itself, and every later Give is false too.
//   ...
//       The errand runs on a thread of the pool and tells whoever gave it that it ended; the
//       pool never waits on one. An errand must not throw: it catches what its work throws
//       and hands it on with its result.
//   pool.~ErrandPool();
//       Once every errand given has ended (the caller knows: each told it): joins the threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnmoss::walk {

using Errand = std::function<void()>;

// Starts a thread running the body into the vector; false when the system refuses one.
using ThreadStarter =
    std::function<bool(std::vector<std::thread>& threads, std::function<void()> body)>;
bool StartSystemThread(std::vector<std::thread>& threads, std::function<void()> body);

class ErrandPool {
 public:
  // At most `threads` threads (none: every Give is false), started by `start`.
  ErrandPool(int threads, ThreadStarter start);
  ~ErrandPool();
  ErrandPool(const ErrandPool&) = delete;
  ErrandPool& operator=(const ErrandPool&) = delete;

  // Takes the errand (it is left empty) and true; false, the errand left as it was, when no
  // thread will run it.
  bool Give(Errand& errand);
  // No thread will ever run an errand: none was asked for, or the system refused the first.
  bool Refused() const { return refused_; }

 private:
  // Starts a thread, counted in starting_ by the caller; false when the system refuses it.
  bool StartOne();
  // Under the lock: work waits, every thread is busy and more may be.
  bool AnotherMayStart() const;
  // Under the lock: one more thread when another may start.
  void StartAnotherIfNeeded(std::unique_lock<std::mutex>& lock);
  // Under the lock: every thread waits for a file another program holds.
  bool AllWaitForHolders() const;
  void HolderWaitBegins();
  void HolderWaitEnds();
  void Serve();

  const std::size_t mostThreads_;
  const ThreadStarter start_;
  bool refused_;

  // Guards what follows.
  std::mutex mutex_;
  std::condition_variable errandGiven_;
  std::deque<Errand> errands_;
  // The errands' count, read without the lock by threads that look for work.
  std::atomic<std::size_t> queued_{0};
  std::size_t threads_ = 0;
  std::size_t starting_ = 0;
  bool noMoreThreads_ = false;
  // An errand took longer than a thread's start.
  bool slowSeen_ = false;
  // Threads whose errand waits for a file another program holds.
  std::size_t waitingForHolders_ = 0;
  // Threads asleep, and looking a while for work before they sleep.
  std::size_t idle_ = 0;
  std::size_t looking_ = 0;
  bool closing_ = false;

  // Guards the threads' list, to which the first Give and the threads add.
  std::mutex startMutex_;
  std::vector<std::thread> started_;
};

}  // namespace tarnmoss::walk
