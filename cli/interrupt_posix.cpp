#include <signal.h>

#include <atomic>

#include "cli/interrupt.h"

namespace tarnmoss::cli {

namespace {

// Touched from a signal handler, so it must need no lock.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteInterrupt(int) { interrupted.store(true); }

}  // namespace

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // A write blocked on a full pipe goes on after the signal; the handler then falls back to
  // the default, so that a second interrupt ends the program.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

}  // namespace tarnmoss::cli
