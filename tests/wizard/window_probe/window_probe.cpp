// Tells a script outside Wine where a control of a top-level window is, what it says, or which
// control has the keyboard focus, so that xdotool can work the window like a user.
//   window_probe center CAPTION ID   prints the control's centre in screen pixels: "x y"
//   window_probe text CAPTION ID     prints the control's text in UTF-8
//   window_probe focus CAPTION       prints the id of the window's control that has the focus
//   window_probe menu CAPTION        succeeds while the window's thread is in a menu
//   window_probe enabled CAPTION ID  succeeds while the control takes input
//   window_probe gaps CAPTION LOG_ID WHILE_ID
//       watches the multi-line box LOG_ID while the control WHILE_ID is there (a run's Stop
//       button) and prints how often its line count grew and the longest time it stood still:
//       "CHANGES LONGEST_MS", then for each change the line count after it and the time it
//       stood still before it: "LINES MS", one change a line

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wide_text.h"

namespace {

// A box's line count, asked the way any window asks another thread; -1 when it does not answer.
LRESULT LineCount(HWND box) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutA(box, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) return -1;
  return static_cast<LRESULT>(count);
}

int PrintGaps(HWND window, int logId, int whileId) {
  // Often enough to see a quarter of a second, seldom enough to leave the window its time.
  constexpr DWORD kSampleInterval = 25;
  HWND log = nullptr;
  for (DWORD waited = 0; (log = GetDlgItem(window, logId)) == nullptr; waited += kSampleInterval) {
    if (waited > 60000) return 1;
    Sleep(kSampleInterval);
  }
  LRESULT lines = LineCount(log);
  DWORD lastChange = GetTickCount();
  DWORD longest = 0;
  unsigned changes = 0;
  std::string counts;
  while (IsWindow(log) && GetDlgItem(window, whileId) != nullptr) {
    Sleep(kSampleInterval);
    const LRESULT now = LineCount(log);
    if (now == lines) continue;
    const DWORD at = GetTickCount();
    // The gap before the first text counts too: the run starts with its start text.
    if (at - lastChange > longest) longest = at - lastChange;
    counts += std::to_string(now) + " " + std::to_string(at - lastChange) + "\n";
    lastChange = at;
    lines = now;
    ++changes;
  }
  std::printf("%u %lu\n%s", changes, longest, counts.c_str());
  return 0;
}

GUITHREADINFO ThreadInfo(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}

int PrintFocus(HWND window) {
  const GUITHREADINFO info = ThreadInfo(window);
  if (info.hwndFocus == nullptr || !IsChild(window, info.hwndFocus)) {
    std::fprintf(stderr, "no control of the window has the focus\n");
    return 1;
  }
  std::printf("%d\n", GetDlgCtrlID(info.hwndFocus));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool focus = argc == 3 && std::strcmp(argv[1], "focus") == 0;
  const bool menu = argc == 3 && std::strcmp(argv[1], "menu") == 0;
  const bool gaps = argc == 5 && std::strcmp(argv[1], "gaps") == 0;
  if (argc != 4 && !focus && !menu && !gaps) {
    std::fprintf(stderr,
                 "usage: window_probe center|text|enabled CAPTION ID | focus|menu CAPTION | "
                 "gaps CAPTION LOG_ID WHILE_ID\n");
    return 2;
  }
  HWND window = FindWindowW(nullptr, tarnmoss::wide::FromUtf8(argv[2]).c_str());
  if (window == nullptr) {
    std::fprintf(stderr, "no window \"%s\"\n", argv[2]);
    return 1;
  }
  if (focus) return PrintFocus(window);
  if (menu) return (ThreadInfo(window).flags & GUI_INMENUMODE) != 0 ? 0 : 1;
  if (gaps) return PrintGaps(window, std::atoi(argv[3]), std::atoi(argv[4]));
  HWND control = GetDlgItem(window, std::atoi(argv[3]));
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
  if (std::strcmp(argv[1], "enabled") == 0) return IsWindowEnabled(control) ? 0 : 1;
  if (std::strcmp(argv[1], "text") == 0) {
    // The whole text, a run's long log included, every character as it is.
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    std::printf("%s\n", tarnmoss::wide::ToUtf8(text).c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown request %s\n", argv[1]);
  return 2;
}
