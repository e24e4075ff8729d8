/*
 * Takes a snapshot of an open message box from its child windows and can answer it with a button
 * click. Read first gathers the children by window class, then sorts them into text, icon and
 * button ids. Press works from the window handle kept in that snapshot, so the box must still be
 * open when it is called.
 */
#include "tests/wizard/message_box_view.h"

#include "tests/wizard/dialog_driver.h"

namespace wizard_test {

namespace {

struct Collected {
  std::vector<HWND> statics;
  std::vector<HWND> buttons;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM lParam) {
  auto& collected = *reinterpret_cast<Collected*>(lParam);
  const std::string className = WindowClass(child);
  if (className == "Static") collected.statics.push_back(child);
  if (className == "Button") collected.buttons.push_back(child);
  return TRUE;
}

}  // namespace

MessageBoxView MessageBoxView::Read(HWND box) {
  MessageBoxView view;
  view.window = box;
  view.caption = WindowText(box);
  Collected children;
  EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND control : children.statics) {
    // The icon is a static of its own; the text is the static that has text.
    if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      view.icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    } else if (const std::string text = WindowText(control); !text.empty()) {
      view.text = text;
    }
  }
  for (HWND button : children.buttons) {
    // Hidden buttons are left out, so the list holds just what the user can press.
    if (IsWindowVisible(button)) view.buttons.push_back(GetDlgCtrlID(button));
  }
  return view;
}

void MessageBoxView::Press(int buttonId) const {
  // Posted, not sent: the call returns before the click is handled, so callers wait for the box to
  // go.
  PostMessageA(GetDlgItem(window, buttonId), BM_CLICK, 0, 0);
}

}  // namespace wizard_test
