#pragma once
// A thin holder of a window handle, and the owning control classes built on it.
// Texts are UTF-16 std::wstring; the "W" functions are called underneath.

#include <windows.h>

#include <string>

#include "wizard/framework/message_map.h"

namespace fw {

// The longest path the system has, in characters, its end included.
constexpr DWORD kLongestPath = 32768;

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;

  // Creates a child window of the given class; the object then owns it and destroys it
  // when it is deleted.
  bool CreateControl(const wchar_t* className, const std::wstring& text, DWORD style,
                     const RECT& rect, CWnd* parent, UINT id);
  // Binds an existing window without owning it (template items).
  void Attach(HWND hwnd);
  bool DestroyWindow();

  void MoveWindow(int x, int y, int width, int height, bool repaint = true);
  void EnableWindow(bool enable);
  void SetWindowText(const std::wstring& text);
  // The whole text, however long.
  std::wstring GetWindowText() const;
  void SetFont(HFONT font, bool redraw = true);
  // Takes the keyboard focus; it also makes the window's top-level window the active one.
  void SetFocus();
  // True when the focus is on this window or on one of its children.
  bool HasFocus() const;
  void Invalidate(bool erase = true);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type);

 private:
  bool owned_ = false;
};

// Each control class names its window class for CreateControl.
class CStatic : public CWnd {
 public:
  static constexpr const wchar_t* kClassName = L"STATIC";
};

class CButton : public CWnd {
 public:
  static constexpr const wchar_t* kClassName = L"BUTTON";
};

class CEdit : public CWnd {
 public:
  static constexpr const wchar_t* kClassName = L"EDIT";
  void SetLimitText(UINT limit);
  void GetSel(DWORD& start, DWORD& end) const;
  void SetSel(DWORD start, DWORD end, bool noScroll = false);
  void ReplaceSel(const std::wstring& text, bool canUndo = false);
};

class CComboBox : public CWnd {
 public:
  static constexpr const wchar_t* kClassName = L"COMBOBOX";
  int AddString(const std::wstring& text);
  int SetCurSel(int index);
  int GetCurSel() const;
};

}  // namespace fw
