#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace tarnmoss::cli {

namespace {

// Set from the thread the console starts for the event.
std::atomic<bool> interrupted{false};

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // A second interrupt goes on to the default handler, which ends the program.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

// As a POSIX shell reports SIGINT.
int InterruptStatus() { return interrupted.load() ? 130 : 0; }

}  // namespace tarnmoss::cli
