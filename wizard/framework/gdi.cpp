#include "wizard/framework/gdi.h"

#include "wizard/framework/resource.h"

namespace fw {

CFont& CFont::operator=(CFont&& other) noexcept {
  // Moving a font into itself would otherwise delete the very handle it is to keep.
  if (this != &other) {
    DeleteObject();
    font_ = other.font_;
    other.font_ = nullptr;
  }
  return *this;
}

bool CFont::CreateFontIndirect(const LOGFONTW& description) {
  DeleteObject();
  font_ = ::CreateFontIndirectW(&description);
  return font_ != nullptr;
}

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
  // Cleared so that a second call, such as the destructor's after an explicit one, deletes
  // nothing.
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

SIZE CBitmap::Size() const {
  BITMAP info{};
  if (bitmap_ == nullptr || ::GetObjectW(bitmap_, sizeof info, &info) == 0) return {};
  return {info.bmWidth, info.bmHeight};
}

void DrawBitmap(HDC dc, const CBitmap& bitmap, const RECT& to) {
  const SIZE size = bitmap.Size();
  const MemoryDc source = MakeMemoryDc(dc);
  if (!source) return;
  // A bitmap can be in only one memory context at a time, so the old one is selected back before
  // source deletes its context.
  HGDIOBJ old = ::SelectObject(source.get(), bitmap.get());
  const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
  // HALFTONE wants the brush origin set; it goes back for whatever paints next.
  POINT oldOrigin{};
  ::SetBrushOrgEx(dc, 0, 0, &oldOrigin);
  ::StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, source.get(), 0, 0,
               size.cx, size.cy, SRCCOPY);
  ::SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  ::SetStretchBltMode(dc, oldMode);
  ::SelectObject(source.get(), old);
}

SIZE TextExtent(HFONT font, const std::wstring& text) {
  SIZE extent{};
  const MemoryDc dc = MakeMemoryDc(nullptr);
  if (!dc) return extent;
  HGDIOBJ old = ::SelectObject(dc.get(), font);
  ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc.get(), old);
  return extent;
}

int AverageCharWidth(HFONT font) {
  const SIZE letters =
      TextExtent(font, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Half the width of the 26 letter pairs, rounded.
  return (letters.cx / 26 + 1) / 2;
}

// paint_ is declared before dc_ and so is zeroed before BeginPaint fills it; in the other order
// the zeroing would wipe what EndPaint needs.
CPaintDC::CPaintDC(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}

CPaintDC::~CPaintDC() {
  // This comes before EndPaint, while the context is still valid; it also frees the selected
  // objects, which GDI may not delete while they are selected.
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
  // With font S in the context, selecting A stores S; selecting B then replaces A, but S stays
  // stored and is what the destructor puts back.
  if (*firstReplaced == nullptr) *firstReplaced = replaced;
}

void CPaintDC::SelectStockObject(int stockObject) { SelectObject(GetStockObject(stockObject)); }

}  // namespace fw
