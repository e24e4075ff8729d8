#pragma once
// A message map: a static table per class, read top to bottom, then the base class's table.

#include <windows.h>

#include <functional>
#include <vector>

namespace fw {

// What a message map's handlers are called on: windows and the application.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
};

struct MessageMapEntry {
  UINT message;  // WM_COMMAND entries also name a notification code and a control id
  UINT code;
  UINT id;
  // Returns the message's result; see CDialog::Default for handing a message on.
  std::function<LRESULT(CCmdTarget& target, WPARAM wParam, LPARAM lParam)> handler;
};

struct MessageMap {
  const MessageMap* base;
  std::vector<MessageMapEntry> entries;
};

// Entry builders, one per handler shape.
template <typename T>
MessageMapEntry OnMessage(UINT message, void (T::*handler)()) {
  return {message, 0, 0, [handler](CCmdTarget& target, WPARAM, LPARAM) {
            (static_cast<T&>(target).*handler)();
            return LRESULT{0};
          }};
}

template <typename T>
MessageMapEntry OnCommand(UINT code, UINT id, void (T::*handler)()) {
  return {WM_COMMAND, code, id, [handler](CCmdTarget& target, WPARAM, LPARAM) {
            (static_cast<T&>(target).*handler)();
            return LRESULT{0};
          }};
}

template <typename T>
MessageMapEntry OnSysCommand(void (T::*handler)(UINT id, LPARAM lParam)) {
  return {WM_SYSCOMMAND, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
            (static_cast<T&>(target).*handler)(static_cast<UINT>(wParam), lParam);
            return LRESULT{0};
          }};
}

template <typename T>
MessageMapEntry OnTimer(void (T::*handler)(UINT_PTR id)) {
  return {WM_TIMER, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM) {
            (static_cast<T&>(target).*handler)(static_cast<UINT_PTR>(wParam));
            return LRESULT{0};
          }};
}

template <typename T>
MessageMapEntry OnQueryDragIcon(HCURSOR (T::*handler)()) {
  return {WM_QUERYDRAGICON, 0, 0, [handler](CCmdTarget& target, WPARAM, LPARAM) {
            return reinterpret_cast<LRESULT>((static_cast<T&>(target).*handler)());
          }};
}

template <typename T>
MessageMapEntry OnDpiChanged(void (T::*handler)(UINT dpi, const RECT& suggested)) {
  return {WM_DPICHANGED, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
            (static_cast<T&>(target).*handler)(LOWORD(wParam),
                                               *reinterpret_cast<const RECT*>(lParam));
            return LRESULT{0};
          }};
}

template <typename T>
MessageMapEntry OnDropFiles(void (T::*handler)(HDROP drop)) {
  return {WM_DROPFILES, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM) {
            (static_cast<T&>(target).*handler)(reinterpret_cast<HDROP>(wParam));
            return LRESULT{0};
          }};
}

// The entry for a message, or nullptr: the class's own entries first, then its bases'.
const MessageMapEntry* FindEntry(const MessageMap& map, UINT message, WPARAM wParam);

}  // namespace fw
