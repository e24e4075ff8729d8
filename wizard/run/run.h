#pragma once
// The final step's run: the engine on a thread of its own, its log handed over to the log box
// on the window's timer, and the Stop button's way to the scan. One lock guards everything the
// two threads share.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "engine/job_record.h"
#include "engine/progress.h"
#include "wizard/framework/wnd.h"
#include "wizard/run/error_causes.h"
#include "wizard/run/log_box.h"

class Run final : private tarnmoss::ProgressLog, private tarnmoss::EventPump {
 public:
  // The window's WM_TIMER with this id is the run's hand-over.
  static constexpr UINT_PTR kTimerId = 1;

  // Window thread: starts the operation on its own thread and the hand-over on the window's
  // timer. Not owned: the job, the box and the window outlive the run.
  Run(tarnmoss::JobRecord& job, bool cleaning, fw::CEdit& box, HWND window);
  // Stops a scan still going on and waits for its thread.
  ~Run() override;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Window thread, on the run's timer, in whatever loop the window is in (its own, a menu's, a
  // drag's, a message box's): hands the next piece of the log to the box when one is due (a
  // full piece waits, or the log would otherwise stand still too long). True once the engine
  // has returned, all of the log before its after-scan point is in the box and no question
  // holds the run.
  bool HandOver();
  // How the run ended, beyond what its log says.
  struct Outcome {
    // What the engine threw, if anything.
    std::exception_ptr failure;
    // Why the log's errors happened.
    ErrorCauses errors;
  };
  // Window thread, once HandOver said so: the rest of the log (the summary) into the box, its
  // end in view.
  Outcome ShowSummary();

  // Window thread. While held (holds nest), the scan waits at its next entry: a question the
  // window asks pauses the run, as it did when the run and the question shared a thread.
  void Hold();
  void Release();
  // Window thread: a confirmed stop; the scan honours it as it enters its next folder.
  void Stop();
  bool StopConfirmed();

 private:
  // Run thread.
  void Append(const std::string& text) override;
  void AppendVerdict(const tarnmoss::PlaceReport& report, const std::string& text) override;
  void Pump() override;
  void UpdateAttention();
  // Window thread: is a piece of this many bytes due now, so many milliseconds after the last
  // one ended?
  bool PieceDue(std::size_t gathered, double sinceLastPiece) const;
  // Window thread: the next hand-over in this many milliseconds (0: as soon as the window's
  // queue is empty).
  void HandOverIn(DWORD milliseconds);

  tarnmoss::JobRecord& job_;
  LogBox logBox_;
  HWND window_;

  std::mutex mutex_;
  std::condition_variable released_;
  // What the engine wrote and the window has not taken yet; after the after-scan point it
  // waits in summary_, so that the summary only shows once the run controls are gone.
  std::string gathered_;
  std::string summary_;
  // Why the log's errors happened, kept as they come until the summary hands them over.
  ErrorCauses errors_;
  bool afterScan_ = false;
  bool returned_ = false;
  std::exception_ptr failure_;
  int holds_ = 0;
  bool stopConfirmed_ = false;
  // Held or stopped: the scan only takes the lock when there is something to do.
  std::atomic<bool> attention_{false};

  // Pacing, window thread only: what one piece may hold, learnt from what pieces cost; the
  // last piece's size and cost; when it ended.
  std::size_t maxBytes_;
  std::size_t lastBytes_ = 0;
  double lastCost_ = 0;
  std::chrono::steady_clock::time_point lastEnd_ = std::chrono::steady_clock::now();

  // Last: the thread starts once everything above exists.
  std::thread thread_;
};
