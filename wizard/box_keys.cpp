// Keys the wizard gives its boxes that the system's edit box does not give them everywhere:
// Ctrl+A selects a box's whole text (the edit box without visual styles knows no Ctrl+A), and
// Escape in the log box ends the wizard at once, as it does from every other control: a
// multi-line box takes Escape itself and posts its dialog the close command, which would ask
// the quit question.

#include "wizard/wizard_dlg.h"

namespace {

bool KeyDown(int key) { return ::GetKeyState(key) < 0; }

}  // namespace

bool CWizardDlg::PreTranslateMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !::IsChild(m_hWnd, msg.hwnd)) return false;
  const auto code = static_cast<UINT>(::SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam,
                                                     reinterpret_cast<LPARAM>(&msg)));
  // Only edit boxes say that they select their text when Tab brings the focus.
  if ((code & DLGC_HASSETSEL) == 0) return false;
  // Ctrl+Alt is AltGr, which types characters (AltGr+A is "ą" on a Polish keyboard).
  if (msg.wParam == 'A' && KeyDown(VK_CONTROL) && !KeyDown(VK_MENU)) {
    ::SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
    return true;
  }
  if (msg.wParam == VK_ESCAPE && logBox_ != nullptr && msg.hwnd == logBox_->m_hWnd) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    return true;
  }
  return false;
}
