#pragma once
// Display scale: the wizard's sizes are given at 96 DPI, the usual dialog base units, and drawn
// at the DPI of the monitor the window is on. The functions that newer systems added are looked
// up at run time, so that the program still starts where they are missing.

#include <windows.h>

namespace fw {

class DpiScale {
 public:
  static constexpr UINT kBaseDpi = USER_DEFAULT_SCREEN_DPI;

  explicit DpiScale(UINT dpi = kBaseDpi) : dpi_(dpi) {}
  // The window's DPI: its monitor's with per-monitor awareness, else the system's.
  static DpiScale Of(HWND window);

  UINT dpi() const { return dpi_; }
  // Pixels given at 96 DPI, or at the given DPI, as many at this one.
  int Scale(int pixels) const { return ScaleFrom(pixels, kBaseDpi); }
  int ScaleFrom(int pixels, UINT dpi) const;
  // Both corners scaled, so that neighbouring rectangles stay neighbours.
  RECT Scale(const RECT& rect) const;

 private:
  UINT dpi_;
};

// Sizes the window so that its client area is this large at the DPI; it does not move.
void SetClientSize(HWND window, int width, int height, UINT dpi);
// The dialog manager leaves the dialog's size, fonts and items alone when the DPI changes: the
// dialog lays itself out.
void LayOutOwnDpiChanges(HWND dialog);

}  // namespace fw
