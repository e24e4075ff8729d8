/*
 * Passes window and control calls on to Win32 for one handle, and remembers whether the object
 * owns the window behind it. CreateControl takes ownership, Attach gives it up, and the destructor
 * destroys just an owned window that still exists. The edit and combo box methods are messages
 * sent through SendMessage, so they return once the control has handled them.
 */
#include "wizard/framework/wnd.h"

#include "wizard/framework/resource.h"

namespace fw {

CWnd::~CWnd() {
  // The parent may already have taken the window with it.
  if (owned_ && m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

bool CWnd::CreateControl(const wchar_t* className, const std::wstring& text, DWORD style,
                         const RECT& rect, CWnd* parent, UINT id) {
  // For a child window the menu argument carries the control id, which WM_COMMAND later reports.
  m_hWnd = ::CreateWindowExW(
      0, className, text.c_str(), style, rect.left, rect.top, rect.right - rect.left,
      rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ResourceModule(), nullptr);
  owned_ = m_hWnd != nullptr;
  return owned_;
}

void CWnd::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  owned_ = false;
}

bool CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return false;
  const bool destroyed = ::DestroyWindow(m_hWnd) != FALSE;
  // Cleared even when the call failed, so the destructor will not try again.
  m_hWnd = nullptr;
  return destroyed;
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::EnableWindow(bool enable) { ::EnableWindow(m_hWnd, enable); }

void CWnd::SetWindowText(const std::wstring& text) { ::SetWindowTextW(m_hWnd, text.c_str()); }

std::wstring CWnd::GetWindowText() const {
  // One more for the closing null: "abc" needs 4. The reported length may exceed the real one, so
  // the text is cut to the count actually copied.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
  const int length = ::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// The control does not take over the font: the caller keeps it alive as long as the control uses
// it.
void CWnd::SetFont(HFONT font, bool redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw ? TRUE : FALSE, 0));
}

void CWnd::SetFocus() { ::SetFocus(m_hWnd); }

bool CWnd::HasFocus() const {
  HWND focus = ::GetFocus();
  // IsChild is false for the window itself, hence the separate comparison; it does count deeper
  // descendants, such as the edit box inside a combo box.
  return m_hWnd != nullptr && focus != nullptr && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

void CWnd::Invalidate(bool erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) {
  return ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), type);
}

void CEdit::SetLimitText(UINT limit) { SendMessage(EM_LIMITTEXT, limit); }

void CEdit::GetSel(DWORD& start, DWORD& end) const {
  // The positions come back through the pointers because the packed return value has just 16 bits
  // for each.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
}

void CEdit::SetSel(DWORD start, DWORD end, bool noScroll) {
  SendMessage(EM_SETSEL, start, static_cast<LPARAM>(end));
  // EM_SETSEL alone does not scroll the caret into view.
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::ReplaceSel(const std::wstring& text, bool canUndo) {
  // With nothing selected, the text is inserted at the caret.
  SendMessage(EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

int CComboBox::AddString(const std::wstring& text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CComboBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

// CB_ERR, which is -1, when nothing is selected.
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

}  // namespace fw
