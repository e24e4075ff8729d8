/*
 * Sends text to the console piece by piece, each starting where the last write stopped.
 */
#include "platform/console_win32.h"

namespace tarnmoss::console {

std::size_t PieceLength(std::wstring_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  const auto high = static_cast<unsigned>(text[most - 1]);
  const auto low = static_cast<unsigned>(text[most]);
  // With most at 4, a pair at indices 3 and 4 gives 3, so both halves open the next piece.
  return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF ? most - 1 : most;
}

bool WriteAll(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    const auto length = static_cast<DWORD>(PieceLength(text, kPieceLength));
    DWORD written = 0;
    // A success with nothing written would loop forever; a count beyond the piece could take
    // remove_prefix past the text's end.
    if (!WriteConsoleW(console, text.data(), length, &written, nullptr) || written == 0 ||
        written > length)
      return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace tarnmoss::console
