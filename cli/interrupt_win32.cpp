#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace tarnmoss::cli {

namespace {

// Set from the thread the console starts for the event.
std::atomic<bool> interrupted{false};
std::atomic<fs::StopSignal*> stopSignal{nullptr};

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (fs::StopSignal* stop = stopSignal.load()) stop->store(true);
  // A second interrupt goes on to the default handler, which ends the program.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

void CatchInterrupts(fs::StopSignal& stop) {
  stopSignal.store(&stop);
  SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

// As a POSIX shell reports SIGINT.
int InterruptStatus() { return interrupted.load() ? 130 : 0; }

}  // namespace tarnmoss::cli
