// What the system's edit box costs the wizard's log, apart from any scan: a box with the log
// box's style, size and font takes log lines in pieces as a run hands them over (laid out with
// drawing off, then painted once), and each tenth of the log reports what its pieces cost to
// lay out and to paint. Under Wine both grow with the log: every change and every paint walks
// the box's list of lines from its first.
// Usage: log_box_cost [LINES=100000] [PIECE=1000]   (under Wine, on an X display)

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// As the final step makes its log box.
constexpr DWORD kLogBoxStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                               ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
constexpr int kTenths = 10;

double Milliseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::wstring LogLines(int first, int count) {
  std::wstring text;
  for (int line = first; line < first + count; ++line) {
    wchar_t buffer[96];
    std::swprintf(buffer, 96, L"Examining folder:\tZ:\\bench\\tree\\d%d\\sub%04d\r\n", line / 1000,
                  line % 1000);
    text += buffer;
  }
  return text;
}

void HandleMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int lines = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
  const int piece = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 1000;
  if (lines < kTenths || piece < 1) {
    std::fprintf(stderr, "usage: log_box_cost [LINES>=10] [PIECE>=1]\n");
    return 2;
  }
  HWND window = ::CreateWindowExW(0, L"STATIC", L"log box cost", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                  500, 360, nullptr, nullptr, nullptr, nullptr);
  HWND box = ::CreateWindowExW(0, L"EDIT", L"", kLogBoxStyle, 0, 79, 480, 200, window, nullptr,
                               nullptr, nullptr);
  HFONT font = ::CreateFontW(8, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FF_SWISS | DEFAULT_PITCH, L"MS Sans Serif");
  ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SendMessageW(box, EM_SETLIMITTEXT, 0x7FFFFFFF, 0);
  HandleMessages();

  double layout[kTenths] = {};
  double paint[kTenths] = {};
  int pieces[kTenths] = {};
  for (int first = 0; first < lines; first += piece) {
    const std::wstring text = LogLines(first, first + piece <= lines ? piece : lines - first);
    const int tenth = static_cast<int>(static_cast<long long>(first) * kTenths / lines);
    const double start = Milliseconds();
    ::SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(box, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    const double laidOut = Milliseconds();
    ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    HandleMessages();
    layout[tenth] += laidOut - start;
    paint[tenth] += Milliseconds() - laidOut;
    ++pieces[tenth];
  }

  std::printf("%d log lines in pieces of %d\n", lines, piece);
  double layoutTotal = 0;
  double paintTotal = 0;
  for (int tenth = 0; tenth < kTenths; ++tenth) {
    if (pieces[tenth] == 0) continue;
    std::printf("from line %6d: layout %6.1f ms a piece, paint %6.1f ms a piece\n",
                lines / kTenths * tenth, layout[tenth] / pieces[tenth],
                paint[tenth] / pieces[tenth]);
    layoutTotal += layout[tenth];
    paintTotal += paint[tenth];
  }
  std::printf("in all: layout %.1f s (%.0f us a line), paint %.1f s\n", layoutTotal / 1000,
              layoutTotal * 1000 / lines, paintTotal / 1000);
  ::DestroyWindow(window);
  ::DeleteObject(font);
  return 0;
}
