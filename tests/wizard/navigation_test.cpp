// Next's checks with their messages, the bindings the ANSI code page holds, and Browse with
// the shell's folder browser.

#include <gtest/gtest.h>
#include <shlobj.h>

#include <optional>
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

// One folder that Next must refuse. The operation is the index given to ChooseOperation, typed
// goes into the folder box, and text and caption must match the message box to the letter, so
// "error" and "Error" are different captions here.
struct RefusedFolder {
  const char* name;
  int operation;
  std::string typed;
  std::string text;
  const char* caption;
};

// A file whose path is as long as the platform allows, and a text that only begins with it.
std::string LongestFilePath(const TempTree& tree) {
  const std::string folder = tree.MakeFolder("long");
  // MAX_PATH counts the closing null, so the longest path has MAX_PATH - 1 = 259 characters. Take
  // off the folder and one backslash and the rest is the name: a folder of 40 characters gets 260
  // - 1 - 40 - 1 = 218 letters, and 40 + 1 + 218 = 259. The sum is unsigned, so the tree's own
  // path has to leave room for a name.
  const std::string path = folder + "\\" + std::string(MAX_PATH - 1 - folder.size() - 1, 'f');
  // MakeFile is given a path relative to the tree, so the folder and its backslash are cut off
  // again and only the run of f's is passed on.
  return tree.MakeFile("long/" + path.substr(folder.size() + 1), "x");
}

TEST(NavigationTest, RefusedFoldersShowTheirMessageAndKeepTheStep) {
  TempTree tree;
  const std::string plain = tree.MakeFolder("plain");
  const std::string longest = LongestFilePath(tree);
  // The "too long" case below rests on this length: only when the file's path ends exactly at the
  // limit does a cut of the longer text give the name of a file that exists.
  ASSERT_EQ(longest.size(), MAX_PATH - 1u);
  const std::string missing = tree.Path("missing");
  // Root is made as a folder here: the name is there, but it cannot be read as a file.
  tree.MakeFolder("unreadable/CVS/Root");
  const std::string unreadable = tree.Path("unreadable");
  // 70000 bytes and the line end are over the 65536 that the message names as the limit.
  tree.MakeFile("too-long/CVS/Root", std::string(70000, 'x') + "\n");
  const std::string tooLong = tree.Path("too-long");
  // The messages show the folder without its trailing separators: "missing\" is reported as
  // "missing", and a text of separators alone leaves nothing after the line end. The box itself
  // must still hold the text as typed, which is checked apart from the message.
  const std::vector<RefusedFolder> cases = {
      {"empty", 0, "", "You must define folder for processing", "Error"},
      {"only separators", 1, "\\\\\\", "You specifiy not existing folder, please change it:\n",
       "Error"},
      {"missing", 1, missing + "\\",
       "You specifiy not existing folder, please change it:\n" + missing, "Error"},
      {"not managed", 0, plain, "You specify folder not managed by CVS:\n" + plain + "\\cvs\\root",
       "error"},
      // A binding that cannot be read is refused, never taken for the empty one.
      {"unreadable binding", 0, unreadable,
       "The CVSROOT of this folder cannot be read:\n" + unreadable + "\\cvs\\root", "Error"},
      {"binding too long", 0, tooLong,
       "The CVSROOT of this folder is longer than 65536 bytes:\n" + tooLong + "\\cvs\\root",
       "Error"},
      // Cut to the platform's limit, this text would name the existing file.
      {"too long", 1, longest + "ghi",
       "You specifiy not existing folder, please change it:\n" + longest + "ghi", "Error"},
  };
  for (const RefusedFolder& refused : cases) {
    SCOPED_TRACE(refused.name);
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      ChooseOperation(driver, refused.operation);
      SetText(driver.Control(kFolderBox), refused.typed);
      // The message box is modal, so the wizard is still busy with this click while the box is
      // open. The test therefore waits for the box, and syncs with the wizard only after the box
      // has been answered and is gone.
      driver.Click(IDC_NEXT);
      const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->text, refused.text);
      EXPECT_EQ(box->caption, refused.caption);
      EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_HAND));
      EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
      // An owned box stays above the wizard's window instead of getting lost behind it.
      EXPECT_EQ(GetWindow(box->window, GW_OWNER), driver.dialog());
      box->Press(IDOK);
      ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
      ASSERT_TRUE(driver.Sync());
      // Still the first step, with the text as typed.
      EXPECT_EQ(Text(driver.Control(kFolderBox)), refused.typed);
      EXPECT_EQ(driver.Control(3003), nullptr);
    });
  }
}

// The counterpart of the "not managed" case above: the same kind of folder, refused for operation
// 0, goes straight into a run for operation 1.
TEST(NavigationTest, AFolderWithoutCvsIsGoodForCleaning) {
  TempTree tree;
  const std::string plain = tree.MakeFolder("plain");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ChooseOperation(driver, 1);
    SetText(driver.Control(kFolderBox), plain);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    EXPECT_TRUE(driver.OpenMessageBoxes().empty());
    EXPECT_NE(LogBox(driver), nullptr);
  });
}

// The shell's folder browser of the dialog, once it shows.
HWND WaitForFolderBrowser(const DialogDriver& driver) {
  // Stays null when no browser comes in time. The result of WaitUntil is not looked at, as the
  // handle tells the same, and the caller must check it. "#32770" is the window class of the
  // system's dialogs.
  HWND browser = nullptr;
  WaitUntil([&] {
    for (HWND window : driver.OtherVisibleWindows())
      if (WindowClass(window) == "#32770") browser = window;
    return browser != nullptr;
  });
  return browser;
}

// Looks at the direct children only, in their Z order, and wants the whole text to be equal, not
// just a part of it.
bool ShowsText(HWND window, const std::string& text) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (WindowText(child) == text) return true;
  return false;
}

// Only kFolder may change the folder box. OK on a folder without a path and Cancel must both leave
// it alone.
enum class BrowseChoice { kFolder, kVirtualFolder, kCancel };

struct BrowseCase {
  const char* name;
  BrowseChoice choice;
};

// A folder on the desktop, where the browser starts: it shows it without searching. Its name
// holds letters no ANSI code page has together.
class DesktopFolder {
 public:
  DesktopFolder() {
    wchar_t desktop[MAX_PATH];
    // The flag has the desktop folder created where the account has none yet. The call wants a
    // buffer of MAX_PATH characters.
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, desktop);
    // The process id keeps test processes that run at the same time from using one folder.
    path_ =
        std::wstring(desktop) + L"\\tarnmoss выбор 选择 " + std::to_wstring(GetCurrentProcessId());
    // An EXPECT, as gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. The creation also fails if a folder of this name is already there.
    EXPECT_TRUE(CreateDirectoryW(SystemPath(path_).c_str(), nullptr))
        << tarnmoss::wide::ToUtf8(path_);
  }
  // Removes the folder only while it is empty, so nothing may be put into it during the test.
  ~DesktopFolder() { RemoveDirectoryW(SystemPath(path_).c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(NavigationTest, BrowsePutsTheChosenFolderIntoTheFolderBox) {
  // Lives until the end of the test, so the folder is there for the browser of each case.
  const DesktopFolder folder;
  const std::string chosen = tarnmoss::wide::ToUtf8(folder.path());
  const BrowseCase cases[] = {
      {"folder", BrowseChoice::kFolder},
      {"virtual folder", BrowseChoice::kVirtualFolder},
      {"cancel", BrowseChoice::kCancel},
  };
  for (const BrowseCase& browse : cases) {
    SCOPED_TRACE(browse.name);
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      // A known text beforehand lets the last check tell a box left alone from one that was
      // emptied.
      SetText(driver.Control(kFolderBox), "typed before");
      driver.Click(IDC_BROWSE);
      HWND browser = WaitForFolderBrowser(driver);
      ASSERT_NE(browser, nullptr);
      EXPECT_EQ(GetWindow(browser, GW_OWNER), driver.dialog());
      EXPECT_TRUE(ShowsText(browser, "Select directory"));
      if (browse.choice == BrowseChoice::kFolder) {
        // TRUE says that the last parameter is a path; FALSE, as used below, says that it is an
        // item id list.
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(folder.path().c_str()));
      } else if (browse.choice == BrowseChoice::kVirtualFolder) {
        // The computer folder has no path in the file system, so it can be named only by an id
        // list, and OK on it gives the wizard no path to take.
        PIDLIST_ABSOLUTE computer = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
        SendMessageA(browser, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer));
        // SendMessage returns only after the browser has handled the selection, so the list is no
        // longer in use and can be freed.
        CoTaskMemFree(computer);
      }
      // Posted, not sent, so that the test does not wait inside the click while the browser
      // closes.
      PostMessageA(GetDlgItem(browser, browse.choice == BrowseChoice::kCancel ? IDCANCEL : IDOK),
                   BM_CLICK, 0, 0);
      // The browser goes first, then the wizard takes over its result. Without the sync the box
      // could be read before the path is in it.
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(browser); }));
      ASSERT_TRUE(driver.Sync());
      const std::string expected = browse.choice == BrowseChoice::kFolder ? chosen : "typed before";
      // Compared without regard to case, as Windows treats paths; the shell may spell one
      // differently.
      EXPECT_EQ(_stricmp(Text(driver.Control(kFolderBox)).c_str(), expected.c_str()), 0)
          << Text(driver.Control(kFolderBox));
    });
  }
}

// Characters for bindings, chosen for the system's ANSI code page: one it has no exact form for,
// and one beyond ASCII that it holds in a byte which, read as anything but that code page, would
// be another character.
struct CodePageCharacters {
  std::wstring unheld;
  std::wstring held;
  std::string heldByte;
};

// The text's bytes in the ANSI code page, or nothing if a character has no exact form there.
// Without WC_NO_BEST_FIT_CHARS a similar character could be put in its place unnoticed; with it,
// the default character is used and usedDefault tells. A length of 0 stands for an empty text, an
// error or a result too long for the buffer, which is sized for the single characters tried here.
std::optional<std::string> CodePageBytes(const std::wstring& text) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                          bytes, sizeof bytes, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  return std::string(bytes, static_cast<size_t>(length));
}

// The first candidate that fits wins in each list. With code page 1252, "д" has no form and
// becomes unheld, while "€" is the byte 0x80 and becomes held, since 0x80 is not its code U+20AC.
CodePageCharacters ChooseCodePageCharacters() {
  CodePageCharacters chosen;
  for (const wchar_t* candidate : {L"д", L"中", L"∑"})
    if (chosen.unheld.empty() && !CodePageBytes(candidate)) chosen.unheld = candidate;
  for (const wchar_t* candidate : {L"€", L"д", L"ж", L"ś"}) {
    const std::optional<std::string> bytes = CodePageBytes(candidate);
    // One byte only, and its value must differ from the character's code; otherwise a reading that
    // just widens bytes would pass the tests too. The cast to unsigned char matters: a signed 0x80
    // would widen to 0xFF80 and be unequal for the wrong reason.
    if (chosen.held.empty() && bytes && bytes->size() == 1 &&
        static_cast<wchar_t>(static_cast<unsigned char>((*bytes)[0])) != candidate[0]) {
      chosen.held = candidate;
      chosen.heldByte = *bytes;
    }
  }
  // ASSERT cannot be used in a function that returns a value, so a failure is only noted here and
  // the callers assert again before they use the characters.
  EXPECT_FALSE(chosen.unheld.empty()) << "code page " << GetACP() << " holds every candidate";
  EXPECT_FALSE(chosen.held.empty()) << "code page " << GetACP() << " holds no candidate in a byte";
  return chosen;
}

// The prepare step of a working copy bound to the Root file's bytes.
void ReachPrepareStep(DialogDriver& driver, const TempTree& tree, const std::string& rootBytes) {
  // The bytes go into the Root file as given, line end included. The operation is left as a fresh
  // wizard has it.
  tree.MakeCvsFolder("copy", rootBytes);
  SetText(driver.Control(kFolderBox), tree.Path("copy"));
  ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
  ASSERT_NE(driver.Control(kNewBindingBox), nullptr);
}

TEST(NavigationTest, ThePrepareStepShowsTheBindingAsTheCodePageReadsIt) {
  const CodePageCharacters characters = ChooseCodePageCharacters();
  ASSERT_FALSE(characters.held.empty());
  TempTree tree;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    // With code page 1252 the file holds "jo", the byte 0x80 and "@host", and both boxes must show
    // "jo€@host". The line end of the file is not part of the binding shown.
    ReachPrepareStep(driver, tree, ":pserver:jo" + characters.heldByte + "@host:/cvs\n");
    const std::string shown =
        ":pserver:jo" + tarnmoss::wide::ToUtf8(characters.held) + "@host:/cvs";
    EXPECT_EQ(Text(driver.Control(kCurrentBindingBox)), shown);
    EXPECT_EQ(Text(driver.Control(kNewBindingBox)), shown);
  });
}

struct TypedBinding {
  const char* name;
  std::wstring typed;
  // The Root file's bytes afterwards; nothing when the binding is refused.
  std::optional<std::string> written;
};

TEST(NavigationTest, ABindingTheCodePageCannotHoldIsRefusedAndKeepsTheStep) {
  const CodePageCharacters characters = ChooseCodePageCharacters();
  ASSERT_FALSE(characters.unheld.empty() || characters.held.empty());
  const std::vector<TypedBinding> cases = {
      {"held", L":ext:jo" + characters.held + L"@new:/cvs",
       ":ext:jo" + characters.heldByte + "@new:/cvs"},
      {"not held", L":ext:jo" + characters.unheld + L"@new:/cvs", std::nullopt},
  };
  for (const TypedBinding& binding : cases) {
    SCOPED_TRACE(binding.name);
    // A fresh tree for each case, as an accepted binding changes the Root file.
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      ReachPrepareStep(driver, tree, ":pserver:jo@old:/cvs\n");
      const std::string typed = tarnmoss::wide::ToUtf8(binding.typed);
      SetText(driver.Control(kNewBindingBox), typed);
      driver.Click(IDC_NEXT);
      if (binding.written) {
        ASSERT_TRUE(WaitForRunEnd(driver));
        EXPECT_TRUE(driver.OpenMessageBoxes().empty());
        // Leaves only the lambda. The Root file is still compared below, once the dialog has
        // ended.
        return;
      }
      const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(
          box->text,
          "The new CVSROOT holds characters that the system code page cannot hold:\n" + typed);
      EXPECT_EQ(box->caption, "Error");
      EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_HAND));
      EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
      box->Press(IDOK);
      ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
      ASSERT_TRUE(driver.Sync());
      // Still the prepare step, with the binding as typed, and no run.
      EXPECT_EQ(Text(driver.Control(kNewBindingBox)), typed);
      EXPECT_EQ(LogBox(driver), nullptr);
    });
    // An accepted binding is expected without a line end, exactly as typed, while a refused one
    // leaves the old bytes with theirs.
    EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"), binding.written.value_or(":pserver:jo@old:/cvs\n"));
  }
}

// A binding longer than a read of a Root file takes would not read back: refused, step kept.
TEST(NavigationTest, ABindingLongerThanAnyReadIsRefusedAndKeepsTheStep) {
  TempTree tree;
  CWizardDlg dialog;
  // This text is no absolute path either, so the message expected below also shows that the length
  // is checked before the question about what CVS accepts.
  const std::string typed(70000, 'x');
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ReachPrepareStep(driver, tree, ":pserver:jo@old:/cvs\n");
    SetText(driver.Control(kNewBindingBox), typed);
    driver.Click(IDC_NEXT);
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "The new CVSROOT is longer than 65536 bytes");
    EXPECT_EQ(box->caption, "Error");
    box->Press(IDOK);
    ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
    ASSERT_TRUE(driver.Sync());
    EXPECT_EQ(LogBox(driver), nullptr);
  });
  // The old line end is compared too: the file must not have been written at all, not even with
  // the same binding.
  EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"), ":pserver:jo@old:/cvs\n");
}

// The message is only the part quoted from CVS; the test puts the wizard's own words around it.
// The answer is both the button pressed and what decides the outcome expected.
struct CvsRefusal {
  const char* name;
  std::string typed;
  std::string message;
  int answer;
};

// A binding CVS would refuse gets a question quoting CVS: No keeps the step with the focus in
// the box and its text selected, Yes writes the binding exactly as typed.
TEST(NavigationTest, ABindingCvsWouldRefuseIsWrittenOnlyWhenTheUserSaysSo) {
  const std::string unknownMethod = "Unknown method (`psever') in CVSROOT.";
  const std::vector<CvsRefusal> cases = {
      {"unknown method, No", ":psever:jo@new:/cvs", unknownMethod, IDNO},
      {"unknown method, Yes", ":psever:jo@new:/cvs", unknownMethod, IDYES},
      {"empty, Yes", "",
       "CVSROOT must be an absolute pathname (not `') when using local access method.", IDYES},
  };
  for (const CvsRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      ReachPrepareStep(driver, tree, ":pserver:jo@old:/cvs\n");
      HWND newBox = driver.Control(kNewBindingBox);
      SetText(newBox, refusal.typed);
      driver.Click(IDC_NEXT);
      const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->text, "CVS cannot use the new CVSROOT:\n" + refusal.message +
                               "\n\nWrite it into the Root files all the same?");
      EXPECT_EQ(box->caption, "Warning");
      EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_EXCLAMATION));
      // The extra parentheses keep the macro from taking the comma between the ids as the start of
      // another argument.
      EXPECT_EQ(box->buttons, (std::vector<int>{IDYES, IDNO}));
      EXPECT_EQ(GetWindow(box->window, GW_OWNER), driver.dialog());
      box->Press(refusal.answer);
      ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
      if (refusal.answer == IDYES) {
        // Yes starts the run that writes the Root file, so its end has to come before the bytes
        // are compared.
        ASSERT_TRUE(WaitForRunEnd(driver));
        return;
      }
      // The focus comes back some time after the box has closed, hence the wait. The sync after it
      // lets the wizard finish its work before the selection is read.
      EXPECT_TRUE(WaitUntil([&] { return driver.Focus() == newBox; }))
          << "the focus is on control " << GetDlgCtrlID(driver.Focus());
      ASSERT_TRUE(driver.Sync());
      DWORD start = 0, end = 0;
      SendMessageA(newBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      // A selection from 0 to the text's length is the whole text: 0 to 19 for
      // ":psever:jo@new:/cvs".
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(newBox)));
      EXPECT_EQ(Text(newBox), refusal.typed);
      EXPECT_EQ(LogBox(driver), nullptr);
    });
    // After Yes the file holds the typed text and nothing more, so the empty binding leaves a Root
    // file of no bytes.
    EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"),
              refusal.answer == IDYES ? refusal.typed : ":pserver:jo@old:/cvs\n");
  }
}

}  // namespace
}  // namespace wizard_test
