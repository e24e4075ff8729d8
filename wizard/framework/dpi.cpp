/*
 * Finds a window's DPI, scales pixel sizes to it and fits window frames around client areas. The
 * newer user32 functions are looked up once, on first use, and kept in static pointers. Where one
 * is missing, an older call stands in or the step is skipped.
 */
#include "wizard/framework/dpi.h"

#include "wizard/framework/system_entry.h"

namespace fw {

namespace {

// An entry of user32 that Windows 10 added, or nullptr before.
template <typename Function>
Function* User32Entry(const char* name) {
  return SystemEntry<Function>(L"user32.dll", name);
}

UINT SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : DpiScale::kBaseDpi;
}

}  // namespace

DpiScale DpiScale::Of(HWND window) {
  static const auto getDpiForWindow = User32Entry<decltype(::GetDpiForWindow)>("GetDpiForWindow");
  const UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
  // Zero means that the function is missing or rejected the window; both fall back to the system's
  // DPI.
  return DpiScale(dpi != 0 ? dpi : SystemDpi());
}

int DpiScale::ScaleFrom(int pixels, UINT dpi) const {
  // MulDiv rounds to the nearest pixel: 5 pixels at 96 DPI are 7.5 at 144, which gives 8.
  return ::MulDiv(pixels, static_cast<int>(dpi_), static_cast<int>(dpi));
}

RECT DpiScale::Scale(const RECT& rect) const {
  return {Scale(rect.left), Scale(rect.top), Scale(rect.right), Scale(rect.bottom)};
}

void SetClientSize(HWND window, int width, int height, UINT dpi) {
  static const auto adjustForDpi =
      User32Entry<decltype(::AdjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The adjustment moves the left and top edges below zero, so the full size is the difference
  // between opposite edges.
  RECT frame{0, 0, width, height};
  if (adjustForDpi != nullptr)
    adjustForDpi(&frame, style, FALSE, exStyle, dpi);
  else
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayOutOwnDpiChanges(HWND dialog) {
  static const auto setBehavior =
      User32Entry<decltype(::SetDialogDpiChangeBehavior)>("SetDialogDpiChangeBehavior");
  if (setBehavior != nullptr) setBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

}  // namespace fw
