#pragma once
// A message box window as the user sees it: caption, text, icon and buttons.

#include <windows.h>

#include <string>
#include <vector>

namespace wizard_test {

struct MessageBoxView {
  HWND window = nullptr;
  std::string caption;
  std::string text;
  // The icon it shows (compare with LoadIcon(nullptr, IDI_QUESTION)); nullptr for none.
  HICON icon = nullptr;
  // Ids of its push buttons (IDYES, IDNO, IDOK...), in their order.
  std::vector<int> buttons;

  static MessageBoxView Read(HWND box);
  // Clicks the button; the box ends with that answer.
  void Press(int buttonId) const;
};

}  // namespace wizard_test
