// What the wizard paints: the white header band with its frame, the title at the right, the
// logo, the gray button band and its black top line; read back from the window.

#include <gtest/gtest.h>

#include <functional>

#include "tests/wizard/dialog_driver.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGray = RGB(128, 128, 128);
constexpr int kBandHeight = 80;
constexpr int kButtonBandHeight = 45;
// The logo is drawn at 6, 6 in a 90 x 70 area.
constexpr RECT kLogoArea{6, 6, 96, 76};

bool Inside(const RECT& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Pixels in the rectangle that have another colour than expected and are not skipped.
int CountOthers(const ClientImage& image, const RECT& rect,
                const std::function<COLORREF(int x, int y)>& expected,
                const std::function<bool(int x, int y)>& skip = nullptr) {
  int others = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (skip && skip(x, y)) continue;
      if (image.At(x, y) != expected(x, y)) ++others;
    }
  }
  return others;
}

std::function<COLORREF(int, int)> Plain(COLORREF colour) {
  return [colour](int, int) { return colour; };
}

// The logo's own pixels, as the resource holds them.
struct Logo {
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(
      GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0,
      LR_CREATEDIBSECTION));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Logo() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(WizardPaint, HeaderBandTitleLogoAndButtonBand) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    const std::optional<ClientImage> painted = driver.CaptureClient();
    ASSERT_TRUE(painted.has_value());
    const ClientImage& image = *painted;
    const int width = image.width;
    const int height = image.height;

    // The band's one-pixel black frame: top, bottom, left and right.
    EXPECT_EQ(CountOthers(image, {0, 0, width, 1}, Plain(kBlack)), 0);
    EXPECT_EQ(CountOthers(image, {0, kBandHeight - 1, width, kBandHeight}, Plain(kBlack)), 0);
    EXPECT_EQ(CountOthers(image, {0, 0, 1, kBandHeight}, Plain(kBlack)), 0);
    EXPECT_EQ(CountOthers(image, {width - 1, 0, width, kBandHeight}, Plain(kBlack)), 0);

    // The title stands right-aligned 10 pixels from the edge, centred in the band's height.
    const RECT titleSearch{kLogoArea.right, 1, width - 1, kBandHeight - 1};
    const std::optional<RECT> title = image.InkBounds(titleSearch, kWhite);
    ASSERT_TRUE(title.has_value());
    EXPECT_LE(title->right, width - 10);
    EXPECT_GE(title->right, width - 14);
    EXPECT_NEAR((title->top + title->bottom) / 2.0, kBandHeight / 2.0, 3.0);
    EXPECT_GT(title->left, width / 2);

    // The logo at 6, 6 as the resource draws it.
    Logo logo;
    ASSERT_NE(logo.bitmap, nullptr);
    EXPECT_EQ(CountOthers(image, {6, 6, 6 + 76, 6 + 66},
                          [&logo](int x, int y) { return logo.At(x - 6, y - 6); }),
              0);

    // Everything else inside the frame is white.
    EXPECT_EQ(CountOthers(image, {1, 1, width - 1, kBandHeight - 1}, Plain(kWhite),
                          [&](int x, int y) {
                            return Inside(kLogoArea, x, y) || Inside(*title, x, y);
                          }),
              0);

    // The button band: a black top line, then gray around the buttons down to the bottom.
    const int bandTop = height - kButtonBandHeight;
    EXPECT_EQ(CountOthers(image, {0, bandTop, width, bandTop + 1}, Plain(kBlack)), 0);
    std::vector<RECT> buttons;
    for (int id : {IDC_BACK, IDC_NEXT, IDC_EXIT}) buttons.push_back(driver.RectInDialog(driver.Control(id)));
    EXPECT_EQ(CountOthers(image, {0, bandTop + 1, width, height}, Plain(kGray),
                          [&](int x, int y) {
                            for (const RECT& button : buttons) {
                              if (Inside(button, x, y)) return true;
                            }
                            return false;
                          }),
              0);

    // Between the bands the dialog's own face shows.
    EXPECT_EQ(image.At(width - 2, kBandHeight + 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(image.At(width - 2, bandTop - 2), GetSysColor(COLOR_BTNFACE));
  });
}

}  // namespace
}  // namespace wizard_test
