#include "wizard/run_log.h"

namespace {

// Past the end of any text: the box puts a caret sent there at its end.
constexpr DWORD kPastTheEnd = 0x7FFFFFFF;

}  // namespace

void RunLog::Append(const std::string& text) { pending_ += text; }

void RunLog::Flush() {
  if (pending_.empty() || !::IsWindow(box_.m_hWnd)) return;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  box_.GetSel(selStart, selEnd);
  // A caret where the last piece ended follows the log; anything else is the user's and stays.
  const bool followsEnd = selStart == selEnd && selEnd == logEnd_;
  const LRESULT firstVisibleLine = box_.SendMessage(EM_GETFIRSTVISIBLELINE);
  // Drawing while the box lays out a large piece would cost more than the layout itself;
  // it is painted once, by the pump.
  box_.SendMessage(WM_SETREDRAW, FALSE);
  box_.SetSel(kPastTheEnd, kPastTheEnd, true);
  box_.ReplaceSel(pending_, false);
  pending_.clear();
  DWORD caret = 0;
  box_.GetSel(caret, logEnd_);
  if (!followsEnd) {
    box_.SetSel(selStart, selEnd, true);
    const LRESULT scrolledBy = box_.SendMessage(EM_GETFIRSTVISIBLELINE) - firstVisibleLine;
    if (scrolledBy != 0) box_.SendMessage(EM_LINESCROLL, 0, -scrolledBy);
  }
  box_.SendMessage(WM_SETREDRAW, TRUE);
  ::RedrawWindow(box_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}
