#include "wizard/run/log_box.h"

namespace {

// Past the end of any text: the box puts a caret sent there at its end.
constexpr DWORD kPastTheEnd = 0x7FFFFFFF;

SCROLLINFO ScrollPosition(HWND box, int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_PAGE | SIF_POS | SIF_RANGE;
  ::GetScrollInfo(box, bar, &info);
  return info;
}

}  // namespace

void LogBox::Add(const std::wstring& text) {
  if (text.empty() || !::IsWindow(box_.m_hWnd)) return;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  box_.GetSel(selStart, selEnd);
  const SCROLLINFO vertical = ScrollPosition(box_.m_hWnd, SB_VERT);
  const SCROLLINFO horizontal = ScrollPosition(box_.m_hWnd, SB_HORZ);
  const bool lastLineInView = vertical.nPos + static_cast<int>(vertical.nPage) > vertical.nMax;
  const bool newSelection = selStart != selEnd && (selStart != leftStart_ || selEnd != leftEnd_);
  const bool follow = lastLineInView && !newSelection;
  const bool caretAtEnd = selStart == selEnd && selEnd == logEnd_;

  // Drawing while the box lays out a large piece would cost more than the layout itself;
  // it is painted once, at the end.
  box_.SendMessage(WM_SETREDRAW, FALSE);
  if (!caretAtEnd) box_.SetSel(kPastTheEnd, kPastTheEnd, true);
  box_.ReplaceSel(text, false);
  DWORD caret = 0;
  box_.GetSel(caret, logEnd_);
  if (!caretAtEnd) box_.SetSel(selStart, selEnd, true);
  const int lineCount = static_cast<int>(box_.SendMessage(EM_GETLINECOUNT));
  ScrollToLine(follow ? lineCount : vertical.nPos);
  // The replace scrolled sideways to its caret; the user's sideways position stays.
  if (ScrollPosition(box_.m_hWnd, SB_HORZ).nPos != horizontal.nPos)
    box_.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, horizontal.nPos));
  box_.GetSel(leftStart_, leftEnd_);
  box_.SendMessage(WM_SETREDRAW, TRUE);
  // Painted now: the paint's cost, which grows with the log, counts in the piece's.
  ::RedrawWindow(box_.m_hWnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

void LogBox::ShowEnd() {
  if (!::IsWindow(box_.m_hWnd)) return;
  ScrollToLine(static_cast<int>(box_.SendMessage(EM_GETLINECOUNT)));
  // The summary's lines begin at the left edge.
  box_.SendMessage(WM_HSCROLL, SB_LEFT);
}

void LogBox::ScrollToLine(int line) {
  // The box stops where the last line reaches the bottom.
  const LRESULT first = box_.SendMessage(EM_GETFIRSTVISIBLELINE);
  if (line != first) box_.SendMessage(EM_LINESCROLL, 0, line - first);
}
