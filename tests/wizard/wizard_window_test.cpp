// The wizard's window as the template and the initialisation make it: layout, styles, system
// menu, icons and the resources behind them.

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarnmoss_version.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/dialog_template.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

// The template must hold exactly these bits, while the live window only has to include them:
// creation adds bits of its own, such as WS_CLIPSIBLINGS.
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                               DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr WORD kButtonClassAtom = 0x0080;

// Position and size are in dialog units, as in the template; the window test converts them to
// pixels before it compares.
struct TemplateButton {
  int id;
  const char* text;
  DWORD kind;
  short x, y, width, height;
};

// In template order, which is also the tab order.
constexpr TemplateButton kButtons[] = {
    {IDC_BACK, "<< Back", BS_PUSHBUTTON, 138, 179, 50, 14},
    {IDC_NEXT, "Next >>", BS_DEFPUSHBUTTON, 192, 179, 50, 14},
    {IDC_EXIT, "Exit", BS_PUSHBUTTON, 263, 179, 50, 14},
};

TEST(WizardTemplate, IsTheFixedDialogWithItsThreeButtons) {
  const std::optional<DialogTemplate> dialog = LoadDialogTemplate(IDD_WIZARD);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->style, kDialogStyle);
  EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  // CDialog::OnInitDialog centres the window, so 0, 0 is not where it ends up.
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->width, 320);
  EXPECT_EQ(dialog->height, 200);
  EXPECT_FALSE(dialog->hasMenu);
  EXPECT_TRUE(dialog->standardClass);
  EXPECT_EQ(dialog->caption, "Tarnmoss");
  // The font matters beyond looks: dialog units are derived from it, so another face or size would
  // change every pixel size of the dialog.
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(dialog->weight, 0);
  EXPECT_EQ(dialog->italic, 0);
  EXPECT_EQ(dialog->charSet, DEFAULT_CHARSET);
  EXPECT_EQ(dialog->face, "MS Sans Serif");

  // Fatal on a mismatch, because the loop indexes the items by the table's length and would read
  // past a shorter list.
  ASSERT_EQ(dialog->items.size(), std::size(kButtons));
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const TemplateButton& expected = kButtons[i];
    const DialogTemplateItem& item = dialog->items[i];
    SCOPED_TRACE(expected.text);
    EXPECT_EQ(item.id, static_cast<DWORD>(expected.id));
    EXPECT_EQ(item.text, expected.text);
    EXPECT_EQ(item.classAtom, kButtonClassAtom);
    // BS_PUSHBUTTON is 0, so Back and Exit have just the common bits and only Next adds one.
    EXPECT_EQ(item.style, kButtonStyle | expected.kind);
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(item.x, expected.x);
    EXPECT_EQ(item.y, expected.y);
    EXPECT_EQ(item.width, expected.width);
    EXPECT_EQ(item.height, expected.height);
  }
}

TEST(WizardWindow, OpensCentredWithTheTemplatesStyleAndButtons) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    HWND dialog = driver.dialog();
    EXPECT_EQ(WindowText(dialog), "Tarnmoss");
    const DWORD style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    EXPECT_EQ(style & kDialogStyle, kDialogStyle);
    // Without a maximise box or a sizing border the user cannot change the window's size.
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0u);
    EXPECT_NE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    // 320 x 200 dialog units: 480 x 325 pixels with the usual base units.
    RECT client;
    GetClientRect(dialog, &client);
    // With base units of 6 by 13 pixels this gives 320 * 6 / 4 = 480 and 200 * 13 / 8 = 325.
    // Converting here keeps the check independent of those units.
    const RECT templateSize = driver.DialogUnitsToPixels(0, 0, 320, 200);
    EXPECT_EQ(client.right, templateSize.right);
    EXPECT_EQ(client.bottom, templateSize.bottom);

    RECT window;
    GetWindowRect(dialog, &window);
    MONITORINFO monitor{};
    // GetMonitorInfoA fails unless the size is set first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    // Equal margins mean centred. One pixel is allowed because CenterOnScreen halves in integers:
    // a window 487 wide in an area of 1000 leaves 513, split into 256 and 257.
    EXPECT_NEAR(window.left - area.left, area.right - window.right, 1);
    EXPECT_NEAR(window.top - area.top, area.bottom - window.bottom, 1);

    // The buttons come last in the tab order, after the page, in the template's order.
    const std::vector<HWND> children = driver.Children();
    // Also keeps the unsigned subtraction below from wrapping round when there are too few
    // children.
    ASSERT_GE(children.size(), std::size(kButtons));
    // Counted from the end, since the page's controls come first: with 10 children the buttons are
    // at 7, 8 and 9.
    const size_t firstButton = children.size() - std::size(kButtons);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
      const TemplateButton& expected = kButtons[i];
      SCOPED_TRACE(expected.text);
      HWND button = children[firstButton + i];
      EXPECT_EQ(GetDlgCtrlID(button), expected.id);
      EXPECT_EQ(WindowClass(button), "Button");
      EXPECT_EQ(WindowText(button), expected.text);
      const DWORD buttonStyle = static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE));
      // The push button kind is left out, as the dialog manager moves the default style between
      // buttons along with the focus.
      EXPECT_EQ(buttonStyle & kButtonStyle, kButtonStyle);
      const RECT placed = driver.RectInDialog(button);
      const RECT expectedRect =
          driver.DialogUnitsToPixels(expected.x, expected.y, expected.width, expected.height);
      EXPECT_EQ(placed.left, expectedRect.left);
      EXPECT_EQ(placed.top, expectedRect.top);
      EXPECT_EQ(placed.right, expectedRect.right);
      EXPECT_EQ(placed.bottom, expectedRect.bottom);
    }
    // Enter goes to Next unless another push button has the focus.
    const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word tells whether there is a default button at all; only then does the low word
    // hold its id.
    EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
    EXPECT_EQ(LOWORD(defaultId), IDC_NEXT);
  });
}

// The manifest asks for Common Controls 6, whose controls the system draws in its visual style:
// only their buttons know BCM_GETIDEALSIZE. Without it Windows draws them as Windows 95 did.
TEST(WizardWindow, ButtonsAreTheVisualStyleControls) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    // Browse is not one of the template's three items, so this also covers a button that the code
    // creates.
    for (int id : {IDC_BACK, IDC_NEXT, IDC_EXIT, IDC_BROWSE}) {
      SCOPED_TRACE(id);
      // A zero width asks for the ideal width as well as the height. It also makes the check below
      // fail if the control leaves the structure untouched.
      SIZE ideal{};
      EXPECT_TRUE(SendMessageW(driver.Control(id), BCM_GETIDEALSIZE, 0,
                               reinterpret_cast<LPARAM>(&ideal)));
      EXPECT_GT(ideal.cx, 0);
    }
  });
}

TEST(WizardWindow, SystemMenuEndsWithTheAboutItemThatShowsNothing) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    // FALSE returns the window's own copy of the menu with its changes; TRUE would reset it to the
    // standard one and lose the About item.
    HMENU menu = GetSystemMenu(driver.dialog(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    // The last two items are read by position, so a shorter menu would give a negative index.
    ASSERT_GE(count, 2);
    MENUITEMINFOA separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoA(menu, count - 2, TRUE, &separator));
    EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    char text[64] = {};
    GetMenuStringA(menu, count - 1, text, sizeof text, MF_BYPOSITION);
    // The ampersand that marks the access key is part of the stored text.
    EXPECT_STREQ(text, "&About Tarnmoss...");

    // Chosen, it goes to the default handling, which shows nothing and keeps the wizard.
    driver.Post(WM_SYSCOMMAND, IDM_ABOUTBOX);
    ASSERT_TRUE(driver.Sync());
    EXPECT_TRUE(driver.OtherVisibleWindows().empty());
    EXPECT_FALSE(driver.Ended());
  });
}

TEST(WizardWindow, ShowsTheProgramIconBigAndSmallAndWhenDragged) {
  // LoadIconA returns a shared icon: loading the same resource again gives the same handle, so
  // handles can be compared, and the icon must not be destroyed here.
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
  // A window without an icon answers WM_GETICON with null, so a null icon here would let the
  // comparisons below pass.
  ASSERT_NE(icon, nullptr);
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [icon](DialogDriver& driver) {
    HWND dialog = driver.dialog();
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0)), icon);
    // CDialog hands this message's result back as the dialog procedure's return value and not
    // through DWLP_MSGRESULT; see ReturnsResultDirectly.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0)), icon);
  });
}

// The group entry of one image of an icon resource.
#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  // Ends the entry at 14 bytes. Default packing would pad it to 16, and the second image would
  // then be read two bytes too far on.
  WORD id;
};
#pragma pack(pop)

TEST(WizardResources, IconHasSixteenColourImagesOfThirtyTwoAndSixteenPixels) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14));
  ASSERT_NE(group, nullptr);  // RT_GROUP_ICON
  // The data belongs to the module and is not freed.
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  WORD count;
  // The group starts with three WORDs, the last being the image count, so the count is at offset 4
  // and the entries start at offset 6.
  std::memcpy(&count, data + 4, sizeof count);
  std::vector<std::pair<int, int>> sizesAndBits;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry;
    // The second entry is at 6 + 14 = 20. Copying the bytes out avoids relying on the data's
    // alignment.
    std::memcpy(&entry, data + 6 + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.colorCount, 16);
    sizesAndBits.emplace_back(entry.width, entry.bitCount);
  }
  // Comparing whole vectors also fixes the order and rules out further images; 4 bits per pixel
  // make 16 colours.
  EXPECT_EQ(sizesAndBits, (std::vector<std::pair<int, int>>{{32, 4}, {16, 4}}));
}

TEST(WizardResources, LogoIsA76By66PictureOf256Colours) {
  // LR_CREATEDIBSECTION keeps the resource's own colour depth, where a plain load would convert
  // the picture to the display's. The zero sizes keep its real width and height.
  HBITMAP logo = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                                                 MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0,
                                                 LR_CREATEDIBSECTION));
  ASSERT_NE(logo, nullptr);
  DIBSECTION section{};
  // GetObjectA fills a whole DIBSECTION only for a DIB section; for any other bitmap it returns
  // the smaller size of BITMAP.
  ASSERT_EQ(GetObjectA(logo, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 76);
  EXPECT_EQ(section.dsBm.bmHeight, 66);
  EXPECT_EQ(section.dsBmih.biBitCount, 8);
  // Unlike the shared icon, this bitmap belongs to the caller.
  DeleteObject(logo);
}

TEST(WizardResources, VersionIsTheProjectsWithTheProductsTexts) {
  char path[MAX_PATH];
  // The version is read from the running test executable's own file, not from a separate program.
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));

  // VerQueryValueA returns pointers into info, so they are not freed and are valid only while that
  // buffer lives.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  constexpr DWORD kHigh = MAKELONG(TARNMOSS_VERSION_MINOR, TARNMOSS_VERSION_MAJOR);
  constexpr DWORD kLow = MAKELONG(TARNMOSS_VERSION_TWEAK, TARNMOSS_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, kHigh);
  EXPECT_EQ(fixed->dwFileVersionLS, kLow);
  EXPECT_EQ(fixed->dwProductVersionMS, kHigh);
  EXPECT_EQ(fixed->dwProductVersionLS, kLow);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes: one pair of language and code page takes two WORDs.
  ASSERT_GE(length, 4u);
  // This pair must agree with the 040904b0 in the string queries below, language first and then
  // code page.
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04b0);

  const std::pair<const char*, const char*> strings[] = {
      {"FileDescription", "Tarnmoss MFC Application"},
      {"FileVersion", TARNMOSS_VERSION_RESOURCE_TEXT},
      {"InternalName", "Tarnmoss"},
      {"OriginalFilename", "Tarnmoss.EXE"},
      {"ProductName", "Tarnmoss Application"},
      {"ProductVersion", TARNMOSS_VERSION_RESOURCE_TEXT},
  };
  for (const auto& [name, expected] : strings) {
    char* value = nullptr;
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + name;
    // Fatal, as a missing string would leave value null.
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value),
                               &length))
        << name;
    EXPECT_STREQ(value, expected) << name;
  }
}

}  // namespace
}  // namespace wizard_test
