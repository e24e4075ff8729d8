#include "wizard/framework/dialog.h"

#include <optional>

#include "wizard/framework/app.h"
#include "wizard/framework/resource.h"

namespace fw {

namespace {

// F1 alone asks for help; with Shift, Ctrl or Alt it is left to the window.
bool IsHelpKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_F1) return false;
  for (int modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    if (GetKeyState(modifier) < 0) return false;
  }
  return true;
}

// These messages take their result as the dialog procedure's return value.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

// A window whose template sits at 0, 0 opens in the middle of the work area.
void CenterOnScreen(HWND hwnd) {
  RECT window;
  GetWindowRect(hwnd, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const LONG x = area.left + (area.right - area.left - (window.right - window.left)) / 2;
  const LONG y = area.top + (area.bottom - area.top - (window.bottom - window.top)) / 2;
  // Too big a window keeps its caption on the screen.
  SetWindowPos(hwnd, nullptr, x > area.left ? x : area.left, y > area.top ? y : area.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

const MessageMap CDialog::messageMap{
    nullptr,
    {
        OnCommand(BN_CLICKED, IDOK, &CDialog::OnOK),
        OnCommand(BN_CLICKED, IDCANCEL, &CDialog::OnCancel),
    }};

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  control.Attach(GetDlgItem(dx->dialog(), id));
}

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
  if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
  // The derived object is gone: its window must not reach it any more.
  SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
  ::DestroyWindow(m_hWnd);
}

INT_PTR CDialog::DoModal() {
  modalRunning_ = true;
  endCode_ = IDCANCEL;
  HWND owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
  if (CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                         reinterpret_cast<LPARAM>(this)) == nullptr) {
    modalRunning_ = false;
    return -1;
  }
  MSG msg;
  std::optional<WPARAM> quit;
  while (modalRunning_ && m_hWnd != nullptr) {
    if (quit && MayEnd()) break;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      quit = msg.wParam;
      continue;
    }
    if (IsHelpKey(msg)) {
      if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(ID_HELP);
      continue;
    }
    if (PreTranslateMessage(msg)) continue;
    if (!IsDialogMessageW(m_hWnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  modalRunning_ = false;
  DestroyWindow();
  // The quit request belongs to whoever runs the loop outside this one.
  if (quit) PostQuitMessage(static_cast<int>(*quit));
  return endCode_;
}

void CDialog::EndDialog(int result) {
  endCode_ = result;
  modalRunning_ = false;
}

void CDialog::GotoDlgCtrl(CWnd& control) {
  SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.m_hWnd), TRUE);
}

const MessageMap* CDialog::GetMessageMap() const { return &messageMap; }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  CDataExchange dx(m_hWnd);
  DoDataExchange(&dx);
  CenterOnScreen(m_hWnd);
  return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::Default() { defaultRequested_ = true; }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dialog->m_hWnd = hwnd;
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages before WM_INITDIALOG (the template's font) go to the dialog manager.
  if (dialog == nullptr) return FALSE;
  try {
    return dialog->Dispatch(message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's code; the dialog manager takes the message.
    return FALSE;
  }
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = m_hWnd;
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_NCDESTROY) {
    m_hWnd = nullptr;
    return FALSE;
  }
  const MessageMapEntry* entry = FindEntry(*GetMessageMap(), message, wParam);
  if (entry == nullptr) return FALSE;
  // A handler may run message loops whose handlers ask for default handling of their own.
  struct DefaultRequestScope {
    bool& flag;
    const bool outer;
    ~DefaultRequestScope() { flag = outer; }
  } scope{defaultRequested_, defaultRequested_};
  defaultRequested_ = false;
  const LRESULT result = entry->handler(*this, wParam, lParam);
  if (defaultRequested_) return FALSE;
  if (ReturnsResultDirectly(message)) return result;
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace fw
