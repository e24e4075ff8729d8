/*
 * Copies a window's client area through GDI into a bitmap held in memory, turns its pixels into a
 * vector of colours, and searches that vector for drawn content. The copy runs from the window's
 * DC through a memory DC into the bitmap, whose bits are then read directly. Small owner structs
 * give the handles back on early returns as well. A failed copy yields no image rather than a
 * partial one.
 */
#include "tests/wizard/client_image.h"

#include <algorithm>

namespace wizard_test {

namespace {

// Owners of the handles one capture needs.
struct WindowDc {
  HWND window;
  HDC dc;
  ~WindowDc() { ReleaseDC(window, dc); }
};
struct MemoryDc {
  HDC dc;
  ~MemoryDc() { DeleteDC(dc); }
};
struct Bitmap {
  HBITMAP bitmap;
  ~Bitmap() { DeleteObject(bitmap); }
};

}  // namespace

std::optional<ClientImage> ClientImage::Capture(HWND window) {
  RECT client;
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) {
    return std::nullopt;
  }
  ClientImage image;
  image.width = client.right;
  image.height = client.bottom;

  // Owners are destroyed in reverse order, so the bitmap goes first, then the memory DC, then the
  // window's DC.
  WindowDc source{window, GetDC(window)};
  MemoryDc memory{CreateCompatibleDC(source.dc)};
  // A top-down 32-bit DIB section: its bits are the pixels in reading order.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap target{CreateDIBSection(source.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
  if (target.bitmap == nullptr) return std::nullopt;
  HGDIOBJ old = SelectObject(memory.dc, target.bitmap);
  const bool copied =
      BitBlt(memory.dc, 0, 0, image.width, image.height, source.dc, 0, 0, SRCCOPY) != FALSE;
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back before the
  // failure return too.
  SelectObject(memory.dc, old);
  if (!copied) return std::nullopt;
  // GDI may batch its calls; the flush completes the copy before the bits are read directly.
  GdiFlush();

  const auto* quads = static_cast<const RGBQUAD*>(bits);
  image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
    image.pixels.push_back(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
  }
  return image;
}

std::optional<RECT> ClientImage::InkBounds(const RECT& region, COLORREF background) const {
  std::optional<RECT> bounds;
  // The region is clipped to the image, so At() is not asked for a pixel outside it; a region
  // wholly outside gives no bounds.
  for (int y = std::max(0L, region.top); y < std::min<LONG>(height, region.bottom); ++y) {
    for (int x = std::max(0L, region.left); x < std::min<LONG>(width, region.right); ++x) {
      if (At(x, y) == background) continue;
      if (!bounds) {
        // Right and bottom are exclusive: a single pixel at (3, 5) gives {3, 5, 4, 6}.
        bounds = RECT{x, y, x + 1, y + 1};
        continue;
      }
      bounds->left = std::min<LONG>(bounds->left, x);
      bounds->top = std::min<LONG>(bounds->top, y);
      bounds->right = std::max<LONG>(bounds->right, x + 1);
      bounds->bottom = std::max<LONG>(bounds->bottom, y + 1);
    }
  }
  return bounds;
}

}  // namespace wizard_test
