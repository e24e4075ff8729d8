#include <signal.h>

#include <atomic>

#include "cli/interrupt.h"

namespace tarnmoss::cli {

namespace {

// Touched from a signal handler, so they must need no lock.
std::atomic<int> noted{0};
std::atomic<fs::StopSignal*> stopSignal{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(fs::StopSignal::is_always_lock_free);

void NoteSignal(int signal) {
  int none = 0;
  noted.compare_exchange_strong(none, signal);
  if (fs::StopSignal* stop = stopSignal.load()) stop->store(true);
}

}  // namespace

void CatchInterrupts(fs::StopSignal& stop) {
  stopSignal.store(&stop);
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // A write blocked on a full pipe goes on after the signal; the handler then falls back to
  // the default, so that a second signal of the same kind ends the program.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
  // A write past the file-size limit then fails as any failed write does: an error of the run.
  signal(SIGXFSZ, SIG_IGN);
}

int InterruptStatus() {
  const int signal = noted.load();
  return signal == 0 ? 0 : 128 + signal;
}

}  // namespace tarnmoss::cli
