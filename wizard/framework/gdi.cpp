#include "wizard/framework/gdi.h"

#include "wizard/framework/resource.h"

namespace fw {

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const wchar_t* face) {
  DeleteObject();
  font_ =
      ::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
  return font_ != nullptr;
}

void CFont::DeleteObject() {
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = nullptr;
}

bool CBitmap::LoadBitmap(UINT resourceId) {
  DeleteObject();
  bitmap_ = ::LoadBitmapW(ResourceModule(), MAKEINTRESOURCEW(resourceId));
  return bitmap_ != nullptr;
}

void CBitmap::DeleteObject() {
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

CPaintDC::CPaintDC(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}

CPaintDC::~CPaintDC() {
  for (HGDIOBJ old : {oldFont_, oldBrush_, oldPen_, oldBitmap_}) {
    if (old != nullptr) ::SelectObject(dc_, old);
  }
  EndPaint(hwnd_, &paint_);
}

void CPaintDC::SelectObject(HGDIOBJ object) {
  HGDIOBJ replaced = ::SelectObject(dc_, object);
  HGDIOBJ* firstReplaced = nullptr;
  switch (GetObjectType(object)) {
    case OBJ_FONT: firstReplaced = &oldFont_; break;
    case OBJ_BRUSH: firstReplaced = &oldBrush_; break;
    case OBJ_PEN: firstReplaced = &oldPen_; break;
    case OBJ_BITMAP: firstReplaced = &oldBitmap_; break;
    default: return;
  }
  if (*firstReplaced == nullptr) *firstReplaced = replaced;
}

void CPaintDC::SelectStockObject(int stockObject) { SelectObject(GetStockObject(stockObject)); }

}  // namespace fw
