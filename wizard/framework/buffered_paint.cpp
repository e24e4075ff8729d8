/*
 * Stops a control from flickering by drawing it into a bitmap and copying the result to the screen
 * in one step. PaintThroughBitmap puts BufferedProcedure in front of the control's own window
 * procedure, which is kept as a window property. Painting and erasing are handled here, other
 * messages go on to the control, and the hook is undone when the window is destroyed.
 */
#include "wizard/framework/buffered_paint.h"

#include <memory>
#include <type_traits>

#include "wizard/framework/gdi.h"

namespace fw {

namespace {

// Where the control's own window procedure is kept.
constexpr wchar_t kOwnProcedure[] = L"fw.PaintThroughBitmap";

WNDPROC OwnProcedure(HWND control) {
  return reinterpret_cast<WNDPROC>(::GetPropW(control, kOwnProcedure));
}

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};

// BeginPaint and EndPaint run even if the memory context or bitmap could not be made; otherwise
// the area would stay invalid and WM_PAINT would keep coming.
void PaintOnce(HWND control, WNDPROC own) {
  PAINTSTRUCT paint;
  HDC screen = ::BeginPaint(control, &paint);
  RECT client;
  ::GetClientRect(control, &client);
  const MemoryDc memory = MakeMemoryDc(screen);
  const std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> bitmap(
      ::CreateCompatibleBitmap(screen, client.right, client.bottom));
  if (memory && bitmap) {
    // The old bitmap has to be selected back before ours is deleted, since DeleteObject fails on a
    // bitmap still selected into a context.
    HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    // The control draws its background and its text as it would on the screen.
    ::CallWindowProcW(own, control, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.get()), 0);
    ::CallWindowProcW(own, control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.get()),
                      PRF_CLIENT);
    ::BitBlt(screen, paint.rcPaint.left, paint.rcPaint.top,
             paint.rcPaint.right - paint.rcPaint.left, paint.rcPaint.bottom - paint.rcPaint.top,
             memory.get(), paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
    ::SelectObject(memory.get(), old);
  }
  ::EndPaint(control, &paint);
}

LRESULT CALLBACK BufferedProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before the switch, because WM_NCDESTROY removes the property and still needs the
  // procedure for the final call.
  const WNDPROC own = OwnProcedure(control);
  switch (message) {
    case WM_ERASEBKGND:
      // The paint covers the whole client area.
      return 1;
    case WM_PAINT:
      // A paint for a given context (WM_PRINTCLIENT's way) is the control's own.
      if (wParam != 0) break;
      PaintOnce(control, own);
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
      ::RemovePropW(control, kOwnProcedure);
      break;
    default:
      break;
  }
  return ::CallWindowProcW(own, control, message, wParam, lParam);
}

}  // namespace

// Call this once per control: a second call would store BufferedProcedure as the control's own
// procedure, and it would then call itself without end. The property is set before the procedure
// is swapped, so the first message already finds it.
void PaintThroughBitmap(HWND control) {
  const LONG_PTR own = ::GetWindowLongPtrW(control, GWLP_WNDPROC);
  ::SetPropW(control, kOwnProcedure, reinterpret_cast<HANDLE>(own));
  ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BufferedProcedure));
}

}  // namespace fw
