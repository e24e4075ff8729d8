#pragma once
// The final step's log box as the run's texts reach it, on the window's thread.

#include <windows.h>

#include <string>

#include "wizard/framework/wnd.h"

class LogBox {
 public:
  // Not owned: the page list owns the box; the log box must not outlive it.
  explicit LogBox(fw::CEdit& box) : box_(box) {}

  // Puts the text at the end of the box. A view at the end follows the new text; a user who
  // scrolled up or selected text keeps the view and the selection while reading, until the
  // view is back at the end. The caret and the selection stay where the user put them; a
  // caret nobody moved stays at the end.
  void Add(const std::wstring& text);
  // The run is over: the summary at the end comes into view, the user's selection stays.
  void ShowEnd();

 private:
  // Scrolls the box so that its first visible line is the line.
  void ScrollToLine(int line);

  fw::CEdit& box_;
  // Where the last piece ended, and the selection as the last piece left it.
  DWORD logEnd_ = 0;
  DWORD leftStart_ = 0;
  DWORD leftEnd_ = 0;
};
