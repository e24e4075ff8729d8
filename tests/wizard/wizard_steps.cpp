/*
 * Drives the wizard's controls and reads back what they show, so that tests can work in terms of
 * user steps. Two window hooks note the style and place asked for each child window, and the page
 * check compares those notes with the live controls. The title check draws its own picture of the
 * header band and compares it with the captured one pixel by pixel. The other helpers send
 * messages or wait on the dialog's thread. A recorder has to exist before the dialog makes its
 * windows, or the page check finds no notes for them.
 */
#include "tests/wizard/wizard_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/wide_text.h"
#include "tests/wizard/client_image.h"
#include "tests/wizard/page_ids.h"
#include "wizard/resource_ids.h"

namespace wizard_test {

namespace {

// These three ids are left out of every page's control list. Another button added to the template
// has to be named here too, or ExpectPage counts it as an unexpected page control.
bool IsTemplateButton(int id) { return id == IDC_EXIT || id == IDC_BACK || id == IDC_NEXT; }

// The title's font, as the dialog makes it.
HFONT HeadingFont() {
  // The 11 is positive, so it asks for a cell height, not a character height. Any difference from
  // the dialog's own font shows up as differing pixels in ExpectTitle.
  return CreateFontA(11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH,
                     "MS Sans Serif");
}

// The header band as it looks with this title alone: the text right-aligned on the band's white.
std::optional<ClientImage> RenderTitle(HWND dialog, int width, const std::string& title) {
  HDC screen = GetDC(dialog);
  HDC memory = CreateCompatibleDC(screen);
  // Made compatible with the window's DC: a new memory DC holds a monochrome bitmap, and one made
  // to match it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, 80);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HFONT font = HeadingFont();
  HGDIOBJ oldFont = SelectObject(memory, font);
  const RECT band{0, 0, width, 80};
  FillRect(memory, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(memory, TRANSPARENT);
  SIZE extent{};
  // Measured with the heading font already selected, since the start of the text follows from its
  // extent. In a band 500 wide, a title 120 by 11 starts at x 500 - 120 - 10 = 370 and y 40 - 5 =
  // 35.
  GetTextExtentPoint32A(memory, title.c_str(), static_cast<int>(title.size()), &extent);
  TextOutA(memory, width - extent.cx - 10, 40 - extent.cy / 2, title.c_str(),
           static_cast<int>(title.size()));
  SelectObject(memory, oldFont);
  DeleteObject(font);
  // A bitmap can be selected into only one DC at a time, so it has to leave this one before the
  // reader below can take it.
  SelectObject(memory, oldBitmap);
  ReleaseDC(dialog, screen);
  DeleteDC(memory);
  // Read back through a window-less capture of the bitmap.
  ClientImage image;
  image.width = width;
  image.height = 80;
  HDC reader = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(reader, bitmap);
  // Row by row from the top, so pixel (x, y) lands at index y * width + x.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(GetPixel(reader, x, y));
  SelectObject(reader, old);
  DeleteDC(reader);
  DeleteObject(bitmap);
  return image;
}

// Hook procedures get no user pointer, so the static callbacks reach the recorder through this
// one. That is why only one recorder may live at a time.
ControlRecorder* activeRecorder = nullptr;

}  // namespace

ControlRecorder::ControlRecorder() {
  // Set before the hooks go in, so their first call already finds the recorder. Both hooks cover
  // the constructing thread alone; windows made on another thread go unseen.
  activeRecorder = this;
  createHook_ = SetWindowsHookExA(WH_CBT, OnCreate, nullptr, GetCurrentThreadId());
  messageHook_ = SetWindowsHookExA(WH_CALLWNDPROC, OnMessage, nullptr, GetCurrentThreadId());
}

ControlRecorder::~ControlRecorder() {
  UnhookWindowsHookEx(createHook_);
  UnhookWindowsHookEx(messageHook_);
  activeRecorder = nullptr;
}

std::optional<ControlRecorder::Made> ControlRecorder::Find(HWND window) const {
  // The lock lets another thread ask while the hooks write. The answer is a copy, so it stays
  // valid after the lock is gone, but it doesn't follow later moves.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = made_.find(window);
  if (found == made_.end()) return std::nullopt;
  return found->second;
}

LRESULT CALLBACK ControlRecorder::OnCreate(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && activeRecorder != nullptr) {
    const CREATESTRUCTA& create = *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    std::lock_guard<std::mutex> lock(activeRecorder->mutex_);
    // Assignment, not insertion: Windows may reuse a destroyed window's handle, and the new
    // window's values must replace the old ones.
    activeRecorder->made_[reinterpret_cast<HWND>(wParam)] = {
        static_cast<DWORD>(create.style),
        {create.x, create.y, create.x + create.cx, create.y + create.cy}};
  }
  // The next hook's result is passed on because a nonzero return for HCBT_CREATEWND would stop the
  // window from being created.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ControlRecorder::OnMessage(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT& message = *reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message.message == WM_WINDOWPOSCHANGING && activeRecorder != nullptr) {
    const WINDOWPOS& pos = *reinterpret_cast<const WINDOWPOS*>(message.lParam);
    // A move that places and sizes, as MoveWindow does; a control resizing itself keeps its place.
    if (!(pos.flags & (SWP_NOMOVE | SWP_NOSIZE))) {
      std::lock_guard<std::mutex> lock(activeRecorder->mutex_);
      const auto found = activeRecorder->made_.find(message.hwnd);
      // Only windows seen at creation are updated; a move never adds an entry.
      if (found != activeRecorder->made_.end())
        found->second.place = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<HWND> PageControls(const DialogDriver& driver) {
  std::vector<HWND> controls;
  for (HWND child : driver.Children())
    if (!IsTemplateButton(GetDlgCtrlID(child))) controls.push_back(child);
  return controls;
}

void ExpectPage(const DialogDriver& driver, const ControlRecorder& recorder,
                const std::vector<PageControl>& expected) {
  std::vector<int> ids;
  for (HWND control : PageControls(driver)) ids.push_back(GetDlgCtrlID(control));
  std::vector<int> expectedIds;
  for (const PageControl& control : expected) expectedIds.push_back(control.id);
  // Sorted on both sides, so the order of the children doesn't matter, while a missing, extra or
  // repeated id still fails.
  std::sort(ids.begin(), ids.end());
  std::sort(expectedIds.begin(), expectedIds.end());
  EXPECT_EQ(ids, expectedIds);
  for (const PageControl& control : expected) {
    SCOPED_TRACE(control.id);
    HWND window = driver.Control(control.id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowClass(window), control.className);
    const std::optional<ControlRecorder::Made> made = recorder.Find(window);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->style, control.style);
    const RECT place{control.x, control.y, control.x + control.width, control.y + control.height};
    EXPECT_TRUE(EqualRect(&made->place, &place))
        << made->place.left << "," << made->place.top << " to " << made->place.right << ","
        << made->place.bottom;
    // Where the control keeps the size it was given, it shows there.
    if (control.className != std::string("ComboBox")) {
      const RECT shown = driver.RectInDialog(window);
      EXPECT_TRUE(EqualRect(&shown, &place));
    }
    if (control.text) {
      EXPECT_EQ(Text(window), *control.text);
    }
  }
}

void ExpectTitle(DialogDriver& driver, const std::string& title) {
  const std::optional<ClientImage> painted = driver.CaptureClient();
  ASSERT_TRUE(painted.has_value());
  const std::optional<ClientImage> expected = RenderTitle(driver.dialog(), painted->width, title);
  // Inside the band's frame and right of the logo, which covers a title that reaches it.
  int differing = 0;
  for (int y = 1; y < 79; ++y)
    for (int x = 100; x < painted->width - 1; ++x)
      if (painted->At(x, y) != expected->At(x, y)) ++differing;
  // Where the text stands tells a wrong title from a wrong font.
  const RECT band{100, 1, painted->width - 1, 79};
  // Stands in when no ink is found, so a blank title is reported as running from 0 to 0.
  const RECT none{};
  const RECT paintedAt = painted->InkBounds(band, RGB(255, 255, 255)).value_or(none);
  const RECT expectedAt = expected->InkBounds(band, RGB(255, 255, 255)).value_or(none);
  EXPECT_EQ(differing, 0) << "title \"" << title << "\" painted from x " << paintedAt.left << " to "
                          << paintedAt.right << ", expected from " << expectedAt.left << " to "
                          << expectedAt.right;
}

std::string Text(HWND window) { return WindowText(window); }

void SetText(HWND window, const std::string& text) {
  const std::wstring wide = tarnmoss::wide::FromUtf8(text);
  // SendMessage returns only once the box has handled the text, so the local string lives long
  // enough.
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void ChooseOperation(const DialogDriver& driver, int index) {
  HWND box = driver.Control(IDC_OPERATION);
  SendMessageA(box, CB_SHOWDROPDOWN, TRUE, 0);
  // CB_SETCURSEL by itself sends the parent no CBN_SELCHANGE; the list is opened before it and
  // closed after it, as a user would.
  SendMessageA(box, CB_SETCURSEL, index, 0);
  SendMessageA(box, CB_SHOWDROPDOWN, FALSE, 0);
}

void PressWithControl(DialogDriver& driver, UINT key) {
  // The thread's own key state, which GetKeyState reads: posted keys leave it as it is.
  const auto holdControl = [](bool down) {
    BYTE keys[256];
    // The whole table is read first so that only Ctrl changes; the high bit, 0x80, marks a key as
    // down.
    GetKeyboardState(keys);
    keys[VK_CONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  };
  ASSERT_TRUE(driver.OnUiThread([&] { holdControl(true); }));
  driver.PressKey(key);
  // Without this, later keys in the same test would still count as pressed with Ctrl.
  ASSERT_TRUE(driver.OnUiThread([&] { holdControl(false); }));
}

bool ClickAndSync(DialogDriver& driver, int id) {
  driver.Click(id);
  return driver.Sync();
}

HWND LogBox(const DialogDriver& driver) {
  // The log box is recognised by its style bit, not by an id or class; the first match in child
  // order wins, and nullptr means the page has none.
  for (HWND control : PageControls(driver))
    if (GetWindowLongA(control, GWL_STYLE) & ES_MULTILINE) return control;
  return nullptr;
}

LogView ReadLogView(HWND log) {
  LogView view;
  view.firstVisibleLine = static_cast<int>(SendMessageA(log, EM_GETFIRSTVISIBLELINE, 0, 0));
  view.lineCount = static_cast<int>(SendMessageA(log, EM_GETLINECOUNT, 0, 0));
  // The positions come back through pointers because the message's return value has only 16 bits
  // for each.
  SendMessageA(log, EM_GETSEL, reinterpret_cast<WPARAM>(&view.selStart),
               reinterpret_cast<LPARAM>(&view.selEnd));
  return view;
}

bool LineInView(HWND log, int line) {
  RECT format{};
  SendMessageA(log, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = GetDC(log);
  // A fresh DC carries the system font, so the box's own font is selected before measuring its
  // line height.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(log, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(log, dc);
  const int visibleLines = (format.bottom - format.top) / metrics.tmHeight;
  const int first = static_cast<int>(SendMessageA(log, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Every line starts at the left edge of the text.
  return line >= first && line < first + visibleLines && GetScrollPos(log, SB_HORZ) == 0;
}

// Sync runs only once Back is enabled; if that wait times out, the result is false straight away.
bool WaitForRunEnd(DialogDriver& driver) {
  // Back comes back before the run's last steps on the dialog's thread (the focus): wait for
  // that thread to be done with them too.
  return WaitUntil([&] { return IsWindowEnabled(driver.Control(IDC_BACK)) != FALSE; }) &&
         driver.Sync();
}

// C:\a becomes \\?\C:\a. Windows doesn't turn slashes into backslashes in this form, so the path
// has to hold backslashes already.
std::wstring SystemPath(const std::wstring& absolute) { return L"\\\\?\\" + absolute; }

std::wstring SystemPath(const std::string& absoluteUtf8) {
  return SystemPath(tarnmoss::wide::FromUtf8(absoluteUtf8));
}

// Each parent is made and listed before its children. The result holds top * (1 + each) paths: 30
// and 80 give 2430.
std::vector<std::string> MakeWideTree(const tarnmoss::testing::TempTree& tree, int top, int each,
                                      const std::string& prefix) {
  std::vector<std::string> folders;
  for (int t = 0; t < top; ++t) {
    const std::string parent = tree.MakeFolder("big/" + prefix + std::to_string(t));
    folders.push_back(parent);
    for (int e = 0; e < each; ++e) {
      const std::string child = parent + "\\" + prefix + std::to_string(e);
      CreateDirectoryW(SystemPath(child).c_str(), nullptr);
      folders.push_back(child);
    }
  }
  return folders;
}

std::vector<std::string> StartLongCleaning(DialogDriver& driver,
                                           const tarnmoss::testing::TempTree& tree, int top,
                                           int each) {
  const std::vector<std::string> folders = MakeWideTree(tree, top, each);
  ChooseOperation(driver, 1);
  SetText(driver.Control(kFolderBox), tree.Path("big"));
  driver.Click(IDC_NEXT);
  // EXPECT rather than ASSERT, which needs a void function. On a timeout the test is marked
  // failed, yet the folders are still returned.
  EXPECT_TRUE(WaitUntil([&] { return driver.Control(IDC_STOP) != nullptr; }));
  return folders;
}

}  // namespace wizard_test
