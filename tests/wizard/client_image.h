#pragma once
// A window's client area as painted, read back pixel by pixel.

#include <windows.h>

#include <optional>
#include <vector>

namespace wizard_test {

struct ClientImage {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;  // row by row from the top

  // Copies what is painted in the window's client area now.
  static std::optional<ClientImage> Capture(HWND window);
  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The smallest rectangle around the pixels in the region that are not the background.
  std::optional<RECT> InkBounds(const RECT& region, COLORREF background) const;
};

}  // namespace wizard_test
