// What the system's edit box costs the wizard's log, apart from any scan: a box with the log
// box's style, size and font takes log lines in pieces as a run hands them over (laid out with
// drawing off, then painted once), and each tenth of the log reports what its pieces cost to
// lay out and to paint. Under Wine both grow with the log: every change and every paint walks
// the box's list of lines from its first.
// Usage: log_box_cost [LINES=100000] [PIECE=1000]   (under Wine, on an X display)
//        log_box_cost --replay LOG PIECES
//   The second form replays a run's log (UTF-8, one line a line) in the pieces a run handed it
//   over in: PIECES holds the box's line count after each piece, one a line (the first
//   column of what window_probe gaps prints); what is left after the last goes in one more
//   piece.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wide_text.h"

namespace {

// As the final step makes its log box.
constexpr DWORD kLogBoxStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                               WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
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

std::vector<std::wstring> SyntheticPieces(int lines, int piece) {
  std::vector<std::wstring> pieces;
  for (int first = 0; first < lines; first += piece)
    pieces.push_back(LogLines(first, first + piece <= lines ? piece : lines - first));
  return pieces;
}

// The box counts the empty line after the last line end as a line of its own.
std::vector<std::wstring> ReplayedPieces(const char* logFile, const char* piecesFile,
                                         int& lines) {
  std::ifstream log(logFile);
  std::ifstream counts(piecesFile);
  std::vector<std::wstring> pieces;
  std::wstring piece;
  std::string line;
  int count = 0;
  lines = 0;
  while (counts >> count) {
    for (; lines < count - 1 && std::getline(log, line); ++lines)
      piece += tarnmoss::wide::FromUtf8(line) + L"\r\n";
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  }
  for (; std::getline(log, line); ++lines) piece += tarnmoss::wide::FromUtf8(line) + L"\r\n";
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

void HandleMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool replay = argc == 4 && std::wcscmp(argv[1], L"--replay") == 0;
  int lines = !replay && argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
  const int piece = !replay && argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 1000;
  const std::vector<std::wstring> pieces =
      replay ? ReplayedPieces(tarnmoss::wide::ToUtf8(argv[2]).c_str(),
                              tarnmoss::wide::ToUtf8(argv[3]).c_str(), lines)
             : SyntheticPieces(lines, piece);
  if (lines < kTenths || piece < 1) {
    std::fprintf(stderr, "usage: log_box_cost [LINES>=10] [PIECE>=1] | --replay LOG PIECES\n");
    return 2;
  }
  HWND window = ::CreateWindowExW(0, L"STATIC", L"log box cost", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                  500, 360, nullptr, nullptr, nullptr, nullptr);
  HWND box = ::CreateWindowExW(0, L"EDIT", L"", kLogBoxStyle, 0, 79, 480, 200, window, nullptr,
                               nullptr, nullptr);
  HFONT font = ::CreateFontW(13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FF_SWISS | DEFAULT_PITCH, L"MS Sans Serif");
  ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SendMessageW(box, EM_SETLIMITTEXT, 0x7FFFFFFF, 0);
  HandleMessages();

  double layout[kTenths] = {};
  double paint[kTenths] = {};
  int piecesOfTenth[kTenths] = {};
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const int tenth = static_cast<int>(index * kTenths / pieces.size());
    const double start = Milliseconds();
    ::SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(box, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pieces[index].c_str()));
    ::SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    const double laidOut = Milliseconds();
    ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    HandleMessages();
    layout[tenth] += laidOut - start;
    paint[tenth] += Milliseconds() - laidOut;
    ++piecesOfTenth[tenth];
  }

  if (replay)
    std::printf("%d log lines in %zu pieces\n", lines, pieces.size());
  else
    std::printf("%d log lines in pieces of %d\n", lines, piece);
  double layoutTotal = 0;
  double paintTotal = 0;
  for (int tenth = 0; tenth < kTenths; ++tenth) {
    if (piecesOfTenth[tenth] == 0) continue;
    std::printf("tenth %d of the pieces: layout %6.1f ms a piece, paint %6.1f ms a piece\n",
                tenth + 1, layout[tenth] / piecesOfTenth[tenth],
                paint[tenth] / piecesOfTenth[tenth]);
    layoutTotal += layout[tenth];
    paintTotal += paint[tenth];
  }
  std::printf("in all: layout %.1f s (%.0f us a line), paint %.1f s\n", layoutTotal / 1000,
              layoutTotal * 1000 / lines, paintTotal / 1000);
  std::printf("total %.2f s\n", (layoutTotal + paintTotal) / 1000);
  ::DestroyWindow(window);
  ::DeleteObject(font);
  return 0;
}
