#pragma once
// A run on a thread of its own, beside the window's thread: the scan's work and the log box's
// own cost (large under Wine) no longer add up.

#include <windows.h>

#include <functional>

#include "wizard/log_pacer.h"

// Starts the run on its own thread and returns once it has returned and its text before the
// after-scan point is in the log box. Meanwhile this thread handles the dialog's messages
// (painting, Stop, the close box; no dialog keyboard handling, so Escape, Enter and Tab do
// nothing) and hands the log over as the pacer says. A quit request that comes meanwhile is
// left for the framework's loop.
void RunBesideWindow(HWND dialog, const std::function<void()>& run, LogPacer& pacer);
