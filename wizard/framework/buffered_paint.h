#pragma once
// Paints a control into a bitmap first and puts the bitmap on the screen in one copy: a control
// whose paint is slow (a log box of many lines) is never seen blank or half painted.

#include <windows.h>

namespace fw {

// From now until the control is destroyed.
void PaintThroughBitmap(HWND control);

}  // namespace fw
