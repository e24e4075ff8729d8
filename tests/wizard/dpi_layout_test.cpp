// The wizard at the display's DPI: run once a DPI, each in a Wine prefix of its own
// (dpi_end_to_end.sh). The run at 96 DPI records where every control stands and how tall the
// letters are; the runs at other DPIs find the same layout, scaled, from those records.
// TARNMOSS_TEST_DPI is the prefix's DPI, TARNMOSS_DPI_RECORDS the folder of the records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/page_ids.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

constexpr int kBaseDpi = 96;
// Both edges of a control are rounded on their own: a pixel each way, and one for the system's
// own rounding of a control's height to its font.
constexpr int kPlaceTolerance = 2;

// Rectangles and measures by name, as one run records them.
using Records = std::map<std::string, std::vector<int>>;

std::string RecordsPath(int dpi) {
  const char* folder = std::getenv("TARNMOSS_DPI_RECORDS");
  return std::string(folder != nullptr ? folder : ".") + "\\" + std::to_string(dpi) + ".txt";
}

void Save(const Records& records, int dpi) {
  std::ofstream out(RecordsPath(dpi));
  for (const auto& [name, values] : records) {
    out << name;
    for (int value : values) out << ' ' << value;
    out << '\n';
  }
}

Records Load(int dpi) {
  Records records;
  std::ifstream in(RecordsPath(dpi));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    int value = 0;
    while (fields >> value) records[name].push_back(value);
  }
  return records;
}

// A window's font selected into its own DC, for measuring its text as it draws it.
class FontDc {
 public:
  explicit FontDc(HWND window)
      : window_(window),
        dc_(GetDC(window)),
        old_(SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)))) {}
  ~FontDc() {
    SelectObject(dc_, old_);
    ReleaseDC(window_, dc_);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;

  // The text's size on one line.
  SIZE Line(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }
  // The height the text takes, broken into lines as a static control breaks it.
  int WrappedHeight(const std::wstring& text, int width) const {
    RECT rect{0, 0, width, 0};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    return rect.bottom;
  }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_;
};

std::wstring WideText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

std::wstring ComboItem(HWND combo, int index) {
  const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The lines of a log, without their CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Where a multi-line box draws the character, in its client area.
int CharacterX(HWND box, int index) {
  return static_cast<short>(LOWORD(SendMessageW(box, EM_POSFROMCHAR, index, 0)));
}

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

// Every text of the control fits it whole: a static's lines in its height, a button's, a
// combo box's items and a one-line box's text in their width.
void ExpectTextWhole(HWND control) {
  const std::string kind = WindowClass(control);
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  RECT client;
  GetClientRect(control, &client);
  const FontDc font(control);
  const std::wstring text = WideText(control);
  SCOPED_TRACE(kind + " \"" + tarnmoss::wide::ToUtf8(text) + "\"");
  if (kind == "Static") {
    EXPECT_LE(font.WrappedHeight(text, client.right), client.bottom);
  } else if (kind == "Button") {
    // Inside the button's edges.
    EXPECT_LE(font.Line(text).cx, client.right - 2 * GetSystemMetrics(SM_CXEDGE) - 2);
    EXPECT_LE(font.Line(text).cy, client.bottom - 2 * GetSystemMetrics(SM_CYEDGE));
  } else if (kind == "ComboBox") {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(control, &info));
    const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const SIZE item = font.Line(ComboItem(control, i));
      EXPECT_LE(item.cx, Width(info.rcItem)) << tarnmoss::wide::ToUtf8(ComboItem(control, i));
      EXPECT_LE(item.cy, Height(info.rcItem));
    }
  } else if (kind == "Edit" && (style & ES_MULTILINE) == 0) {
    EXPECT_LE(font.Line(text).cx, client.right);
    EXPECT_LE(font.Line(text).cy, client.bottom);
  }
}

class Measurer {
 public:
  explicit Measurer(int dpi) : dpi_(dpi) {}

  // Every control of the page inside the client area with its text whole; their places and
  // the client area recorded under the page's name.
  void Page(DialogDriver& driver, const std::string& page) {
    SCOPED_TRACE(page);
    RECT client;
    GetClientRect(driver.dialog(), &client);
    Record(page + ".client", client);
    for (HWND control : driver.Children()) {
      if (!IsWindowVisible(control)) continue;
      const RECT place = driver.RectInDialog(control);
      const std::string name = page + "." + std::to_string(GetDlgCtrlID(control));
      SCOPED_TRACE(name);
      EXPECT_GE(place.left, 0);
      EXPECT_GE(place.top, 0);
      EXPECT_LE(place.right, client.right);
      EXPECT_LE(place.bottom, client.bottom);
      ExpectTextWhole(control);
      Record(name, place);
    }
  }

  // The letters' ink as painted: the folder label's (the control font) and the title's in the
  // header band (the heading font).
  void Letters(DialogDriver& driver, HWND label, HWND belowBand) {
    const std::optional<ClientImage> image = driver.CaptureClient();
    ASSERT_TRUE(image.has_value());
    const std::optional<RECT> labelInk =
        image->InkBounds(driver.RectInDialog(label), GetSysColor(COLOR_BTNFACE));
    ASSERT_TRUE(labelInk.has_value());
    Record("ink.label", *labelInk);
    // Right of the logo, above the band's lower frame line (which is above the first control).
    const RECT band{image->width / 2, 2, image->width - 2,
                    driver.RectInDialog(belowBand).top * 3 / 4};
    const std::optional<RECT> titleInk = image->InkBounds(band, RGB(255, 255, 255));
    ASSERT_TRUE(titleInk.has_value());
    Record("ink.title", *titleInk);
  }

  // Where the log's columns begin: the place of the character after each TAB of each line,
  // every one a space's width or more from the text before it.
  void LogColumns(HWND log) {
    const std::vector<std::string> lines = Lines(WindowText(log));
    const FontDc font(log);
    const int space = font.Line(L" ").cx;
    for (size_t line = 0; line < lines.size(); ++line) {
      const auto start = static_cast<int>(SendMessageW(log, EM_LINEINDEX, line, 0));
      for (size_t tab = lines[line].find('\t'); tab != std::string::npos;
           tab = lines[line].find('\t', tab + 1)) {
        // The lines before the first path are ASCII: a byte is a character.
        const int after = CharacterX(log, start + static_cast<int>(tab) + 1);
        const std::string name = "log." + std::to_string(line) + "." + std::to_string(tab);
        SCOPED_TRACE(name + " in \"" + lines[line] + "\"");
        EXPECT_GE(after - CharacterX(log, start + static_cast<int>(tab)), space);
        records_[name] = {after};
      }
    }
  }

  // At 96 DPI the records are kept; at another DPI every rectangle is the one at 96 DPI,
  // scaled, and the letters are as much taller and wider. The log's columns are no narrower
  // than scaled (a face may want them wider), and those that line up at 96 DPI line up still.
  void Finish() {
    Save(records_, dpi_);
    if (dpi_ == kBaseDpi) return;
    const Records base = Load(kBaseDpi);
    ASSERT_FALSE(base.empty()) << "no records of the run at 96 DPI in " << RecordsPath(kBaseDpi);
    for (const auto& [name, values] : base) {
      SCOPED_TRACE(name);
      const auto found = records_.find(name);
      ASSERT_NE(found, records_.end());
      const std::vector<int>& scaled = found->second;
      ASSERT_EQ(scaled.size(), values.size());
      if (name.rfind("ink.", 0) == 0) {
        // The ink's extent, not its place: letters grow with the DPI, as a font does, within a
        // fifth for hinting.
        for (int axis : {0, 1}) {
          const int base96 = values[axis + 2] - values[axis];
          const int now = scaled[axis + 2] - scaled[axis];
          EXPECT_GT(now, base96) << (axis == 0 ? "width" : "height");
          EXPECT_NEAR(now, base96 * dpi_ / double(kBaseDpi), base96 * dpi_ / double(kBaseDpi) / 5)
              << (axis == 0 ? "width" : "height");
        }
        continue;
      }
      if (name.rfind("log.", 0) == 0) {
        EXPECT_GE(scaled[0], values[0] * dpi_ / kBaseDpi - kPlaceTolerance)
            << "at 96 DPI: " << values[0];
        for (const auto& [other, otherValues] : base) {
          if (other.rfind("log.", 0) == 0 && otherValues == values) {
            EXPECT_EQ(records_[other], scaled) << "in line with " << other << " at 96 DPI";
          }
        }
        continue;
      }
      for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(scaled[i], values[i] * dpi_ / double(kBaseDpi), kPlaceTolerance)
            << "edge " << i << " at 96 DPI: " << values[i];
    }
  }

 private:
  void Record(const std::string& name, const RECT& rect) {
    records_[name] = {rect.left, rect.top, rect.right, rect.bottom};
  }

  int dpi_;
  Records records_;
};

TEST(DpiLayout, EveryStepIsTheLayoutAt96DpiScaled) {
  const char* dpiText = std::getenv("TARNMOSS_TEST_DPI");
  ASSERT_NE(dpiText, nullptr) << "run by dpi_end_to_end.sh, which sets TARNMOSS_TEST_DPI";
  const int dpi = std::atoi(dpiText);
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the prefix's DPI";
  ReleaseDC(nullptr, screen);

  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  Measurer measurer(dpi);
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), copy);
    measurer.Page(driver, "choose");
    HWND label = nullptr;
    for (HWND control : PageControls(driver))
      if (Text(control) == "Choose root folder managed by CVS for processing.") label = control;
    ASSERT_NE(label, nullptr);
    measurer.Letters(driver, label, driver.Control(IDC_OPERATION));
    ChooseOperation(driver, 1);
    measurer.Page(driver, "choose-cleaning");
    ChooseOperation(driver, 0);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    measurer.Page(driver, "prepare");
    SetText(driver.Control(kNewBindingBox), ":ext:anna@new:/cvs");
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    measurer.Page(driver, "run");
    measurer.LogColumns(LogBox(driver));
  });
  // A run going on: the Stop button too. Measured while the stop question holds the scan: a
  // run measured as it goes can end first on a slow machine, and then there is no Stop to click.
  CWizardDlg cleaning;
  DialogDriver::Run(cleaning, [&](DialogDriver& driver) {
    StartLongCleaning(driver, tree);
    driver.Click(IDC_STOP);
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    measurer.Page(driver, "running");
    box->Press(IDYES);
    ASSERT_TRUE(WaitForRunEnd(driver));
  });
  measurer.Finish();
}

// Where the dialog's children stand and the height of the font each draws with.
struct Layout {
  std::map<int, RECT> places;
  std::map<int, LONG> fontHeights;
};

Layout ReadLayout(const DialogDriver& driver) {
  Layout layout;
  for (HWND control : driver.Children()) {
    const int id = GetDlgCtrlID(control);
    layout.places[id] = driver.RectInDialog(control);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    layout.fontHeights[id] = font.lfHeight;
  }
  return layout;
}

void SendDpiChange(HWND dialog, UINT dpi, const RECT& suggested) {
  SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// A move to a monitor at twice the scale and back, as the system tells a per-monitor aware
// window of it.
TEST(DpiChange, TheWindowTakesTheSuggestedRectangleAndLaysItselfOutAgain) {
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    HWND window = driver.dialog();
    const Layout before = ReadLayout(driver);
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT suggested{frame.left, frame.top, frame.left + 2 * Width(frame),
                         frame.top + 2 * Height(frame)};
    SendDpiChange(window, 2 * kBaseDpi, suggested);
    RECT moved;
    GetWindowRect(window, &moved);
    EXPECT_TRUE(EqualRect(&moved, &suggested));

    const Layout doubled = ReadLayout(driver);
    ASSERT_EQ(doubled.places.size(), before.places.size());
    for (const auto& [id, place] : before.places) {
      SCOPED_TRACE(id);
      const RECT now = doubled.places.at(id);
      EXPECT_EQ(now.left, 2 * place.left);
      EXPECT_EQ(now.top, 2 * place.top);
      EXPECT_EQ(now.right, 2 * place.right);
      EXPECT_EQ(now.bottom, 2 * place.bottom);
      EXPECT_NEAR(doubled.fontHeights.at(id), 2 * before.fontHeights.at(id), 1);
    }
    const std::optional<ClientImage> image = driver.CaptureClient();
    ASSERT_TRUE(image.has_value());
    // The header band's lower frame line at twice its height.
    EXPECT_EQ(image->At(image->width / 2, 2 * 80 - 1), RGB(0, 0, 0));
    EXPECT_EQ(image->At(image->width / 2, 80 - 1), RGB(255, 255, 255));

    // Back where it was, it is as it was.
    SendDpiChange(window, kBaseDpi, frame);
    const Layout after = ReadLayout(driver);
    for (const auto& [id, place] : before.places) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(EqualRect(&after.places.at(id), &place));
      EXPECT_EQ(after.fontHeights.at(id), before.fontHeights.at(id));
    }
  });
}

}  // namespace
}  // namespace wizard_test
