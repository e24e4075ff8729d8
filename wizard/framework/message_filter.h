#pragma once
// Messages that other programs send a window, let in where the system would block them: a
// program running elevated takes no message from one of lower integrity (a normal Explorer's
// drop, its taskbar's word that the window's button is there) unless the window lets it in.

#include <windows.h>

#include <functional>
#include <initializer_list>

namespace fw {

// Lets each message in from any process, for this window alone, where the system filters
// messages by integrity (ChangeWindowMessageFilterEx, Windows 7 and later; looked up at run
// time).
void AllowFromLowerIntegrity(HWND window, std::initializer_list<UINT> messages);

// What lets a message in: the system's filter, unless a test puts in its own; an empty function
// brings the system's back.
using MessageFilter = std::function<void(HWND window, UINT message)>;
void SetMessageFilter(MessageFilter filter);

}  // namespace fw
