// Tells a script outside Wine where a control of a top-level window is, or what it says, so
// that xdotool can click it like a user.
//   window_probe center CAPTION ID   prints the control's centre in screen pixels: "x y"
//   window_probe text CAPTION ID     prints the control's text

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_probe center|text CAPTION ID\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[2]);
  HWND control = window != nullptr ? GetDlgItem(window, std::atoi(argv[3])) : nullptr;
  if (control == nullptr) {
    std::fprintf(stderr, "no control %s in a window \"%s\"\n", argv[3], argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "center") == 0) {
    RECT rect;
    GetWindowRect(control, &rect);
    std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return 0;
  }
  if (std::strcmp(argv[1], "text") == 0) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    std::printf("%s\n", text);
    return 0;
  }
  std::fprintf(stderr, "unknown request %s\n", argv[1]);
  return 2;
}
