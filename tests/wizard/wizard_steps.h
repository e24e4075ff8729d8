#pragma once
// What a user does and sees on the wizard's pages, through the dialog driver.

#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"

namespace wizard_test {

// One page control as the user finds it; the id of a control without a fixed id grows.
struct PageControl {
  int id;
  const char* className;
  DWORD style;
  int x, y, width, height;
  std::optional<std::string> text;  // nothing: not compared
};

// What the dialog asked for when it made its child windows: the style it created each with and
// the place it last moved each to. Controls change both on their own afterwards (an edit box
// draws its own border, a scroll bar comes and goes, a combo box keeps its closed height).
// Made on the dialog's thread before the dialog runs; one at a time.
class ControlRecorder {
 public:
  ControlRecorder();
  ~ControlRecorder();
  ControlRecorder(const ControlRecorder&) = delete;
  ControlRecorder& operator=(const ControlRecorder&) = delete;

  struct Made {
    DWORD style = 0;
    RECT place{};
  };
  std::optional<Made> Find(HWND window) const;

 private:
  static LRESULT CALLBACK OnCreate(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam);

  HHOOK createHook_;
  HHOOK messageHook_;
  mutable std::mutex mutex_;
  std::map<HWND, Made> made_;
};

// The dialog's children that are not template buttons.
std::vector<HWND> PageControls(const DialogDriver& driver);
// Exactly these controls are on the page, each with its class, style, place and text.
void ExpectPage(const DialogDriver& driver, const ControlRecorder& recorder,
                const std::vector<PageControl>& expected);
// The header band shows exactly this title, painted right-aligned as the dialog does.
void ExpectTitle(DialogDriver& driver, const std::string& title);

std::string Text(HWND window);
// WM_SETTEXT of the UTF-8 text, as pasting into the box would leave it.
void SetText(HWND window, const std::string& text);
// Drops the operation box's list, picks the entry and closes the list again.
void ChooseOperation(const DialogDriver& driver, int index);
// The key pressed with Ctrl held, as the dialog's thread sees it, and handled.
void PressWithControl(DialogDriver& driver, UINT key);
// Clicks the button and waits until the dialog has handled the click (a run's first pump
// counts as handled).
bool ClickAndSync(DialogDriver& driver, int id);

HWND LogBox(const DialogDriver& driver);

// What the user sees of the log box: where the view stands and what is selected.
struct LogView {
  int firstVisibleLine = 0;
  int lineCount = 0;
  DWORD selStart = 0;
  DWORD selEnd = 0;
};
LogView ReadLogView(HWND log);
// Is the line wholly in the box's view, with its start not scrolled off to the left?
bool LineInView(HWND log, int line);
// Waits until the final step's run is over: Back is back and the dialog's thread is idle.
bool WaitForRunEnd(DialogDriver& driver);

// An absolute path as file calls take it: UTF-16 in the "\\?\" form, with no length limit
// and no rewriting of names.
std::wstring SystemPath(const std::wstring& absolute);
std::wstring SystemPath(const std::string& absoluteUtf8);

// top folders of `each` subfolders under the tree's "big"; returns every folder but "big".
std::vector<std::string> MakeWideTree(const tarnmoss::testing::TempTree& tree, int top, int each,
                                      const std::string& prefix = "d");
// A cleaning run of the tree's "big", long enough to act in while it goes on: chosen on the
// first step, started with Next; returns once the Stop button is there, with every folder.
std::vector<std::string> StartLongCleaning(DialogDriver& driver,
                                           const tarnmoss::testing::TempTree& tree,
                                           int top = 30, int each = 80);

}  // namespace wizard_test
