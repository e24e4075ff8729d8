#pragma once
// Owners of GDI objects and of a paint context.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace fw {

class CFont {
 public:
  CFont() = default;
  ~CFont() { DeleteObject(); }
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  // A font moved in replaces the one held, which is deleted: the windows using it must have
  // taken another before.
  CFont(CFont&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
  CFont& operator=(CFont&& other) noexcept;

  bool CreateFontIndirect(const LOGFONTW& description);
  bool CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const wchar_t* face);
  void DeleteObject();
  HFONT get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

class CBitmap {
 public:
  CBitmap() = default;
  ~CBitmap() { DeleteObject(); }
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  bool LoadBitmap(UINT resourceId);
  void DeleteObject();
  HBITMAP get() const { return bitmap_; }
  SIZE Size() const;

 private:
  HBITMAP bitmap_ = nullptr;
};

// A memory device context, deleted with its owner.
struct MemoryDcDeleter {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
inline MemoryDc MakeMemoryDc(HDC compatibleWith) {
  return MemoryDc(::CreateCompatibleDC(compatibleWith));
}

// Draws the whole bitmap into the rectangle, smoothed where it is stretched.
void DrawBitmap(HDC dc, const CBitmap& bitmap, const RECT& to);

// The text's size on one line in the font, in pixels.
SIZE TextExtent(HFONT font, const std::wstring& text);
// The font's average character width in pixels, as the system measures a font for its dialog
// units (and an edit box its tab stops): from the width of the Latin letters, each case once.
int AverageCharWidth(HFONT font);

// BeginPaint to EndPaint; puts back every object it selected before it ends.
class CPaintDC {
 public:
  explicit CPaintDC(HWND hwnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  HDC get() const { return dc_; }
  // Selects the object; the first object it replaced of each kind is restored at the end.
  void SelectObject(HGDIOBJ object);
  void SelectStockObject(int stockObject);

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace fw
