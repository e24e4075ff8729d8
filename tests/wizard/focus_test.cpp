// Where the keyboard focus goes whenever a page, a run or the Stop button comes or goes, and
// what the keyboard reaches from there: Tab goes through the page from top to bottom, then the
// buttons; Escape ends the wizard only while no run goes on; Ctrl+A selects a box's text.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/page_ids.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::TempTree;

// A working copy to rebind, or a plain folder to clean, chosen on the first step.
void ChooseCopy(const DialogDriver& driver, const TempTree& tree) {
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  SetText(driver.Control(kFolderBox), tree.Path("copy"));
}

void FinishCleaning(DialogDriver& driver, const TempTree& tree) {
  ChooseOperation(driver, 1);
  SetText(driver.Control(kFolderBox), tree.MakeFolder("plain"));
  ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
  ASSERT_TRUE(WaitForRunEnd(driver));
}

// Stop during a long cleaning run, answered; the answer's effects are not waited for.
void AnswerStop(DialogDriver& driver, const TempTree& tree, int answer) {
  StartLongCleaning(driver, tree);
  driver.Click(IDC_STOP);
  const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  box->Press(answer);
  ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
}

struct FocusMoment {
  const char* name;
  // Brings a fresh wizard to the moment and returns the id of the control that must have the
  // focus then.
  std::function<int(DialogDriver&, const TempTree&)> reach;
};

const FocusMoment kMoments[] = {
    {"the first step", [](DialogDriver&, const TempTree&) { return IDC_OPERATION; }},
    {"Next clicked",
     [](DialogDriver& driver, const TempTree& tree) {
       ChooseCopy(driver, tree);
       EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
       return kNewBindingBox;
     }},
    {"Enter in the folder box",
     [](DialogDriver& driver, const TempTree& tree) {
       driver.PressKey(VK_TAB);
       EXPECT_TRUE(driver.Sync());
       EXPECT_EQ(GetDlgCtrlID(driver.Focus()), kFolderBox);
       ChooseCopy(driver, tree);
       driver.PressKey(VK_RETURN);
       EXPECT_TRUE(driver.Sync());
       return kNewBindingBox;
     }},
    {"Back to the first step",
     [](DialogDriver& driver, const TempTree& tree) {
       ChooseCopy(driver, tree);
       EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
       EXPECT_TRUE(ClickAndSync(driver, IDC_BACK));
       return IDC_OPERATION;
     }},
    {"a finished run",
     [](DialogDriver& driver, const TempTree& tree) {
       FinishCleaning(driver, tree);
       return IDC_BACK;
     }},
    {"Back after a run",
     [](DialogDriver& driver, const TempTree& tree) {
       FinishCleaning(driver, tree);
       EXPECT_TRUE(ClickAndSync(driver, IDC_BACK));
       return IDC_OPERATION;
     }},
    {"Stop answered Yes",
     [](DialogDriver& driver, const TempTree& tree) {
       AnswerStop(driver, tree, IDYES);
       EXPECT_TRUE(WaitForRunEnd(driver));
       return IDC_BACK;
     }},
    {"Stop answered No",
     [](DialogDriver& driver, const TempTree& tree) {
       AnswerStop(driver, tree, IDNO);
       EXPECT_NE(driver.Control(IDC_STOP), nullptr) << "the run should still be going on";
       return IDC_STOP;
     }},
};

TEST(FocusTest, EveryMomentLeavesTheFocusOnTheControlTheUserWorksWithNext) {
  for (const FocusMoment& moment : kMoments) {
    SCOPED_TRACE(moment.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      HWND expected = driver.Control(moment.reach(driver, tree));
      ASSERT_NE(expected, nullptr);
      EXPECT_TRUE(WaitUntil([&] { return driver.Focus() == expected; }))
          << "the focus is on control " << GetDlgCtrlID(driver.Focus());
      EXPECT_TRUE(IsWindowEnabled(expected));
      EXPECT_TRUE(IsWindowVisible(expected));
      // The dialog manager, left to pick a control itself, selects the whole log.
      if (HWND log = LogBox(driver)) {
        DWORD start = 0, end = 0;
        SendMessageA(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, end);
      }
    });
  }
}

struct TabCycle {
  const char* page;
  // Brings a fresh wizard to the page.
  std::function<void(DialogDriver&, const TempTree&)> reach;
  // The controls that Tab reaches from the focus on, in their order, until it comes back.
  std::vector<int> order;
};

const TabCycle kTabCycles[] = {
    {"the first step", [](DialogDriver&, const TempTree&) {},
     {IDC_OPERATION, kFolderBox, IDC_BROWSE, IDC_NEXT, IDC_EXIT}},
    {"the prepare step",
     [](DialogDriver& driver, const TempTree& tree) {
       ChooseCopy(driver, tree);
       EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
     },
     {kNewBindingBox, IDC_BACK, IDC_NEXT, IDC_EXIT}},
    {"a running cleaning",
     [](DialogDriver& driver, const TempTree& tree) { StartLongCleaning(driver, tree, 30, 200); },
     {IDC_STOP, kCleaningLogBox}},
    {"a finished run", FinishCleaning, {IDC_BACK, IDC_EXIT, kCleaningLogBox}},
};

TEST(FocusTest, TabGoesThroughThePageTopToBottomThenTheButtons) {
  for (const TabCycle& cycle : kTabCycles) {
    SCOPED_TRACE(cycle.page);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      cycle.reach(driver, tree);
      // A run's step takes the focus a moment after its Stop button shows: Tab starts from there.
      EXPECT_TRUE(WaitUntil([&] { return GetDlgCtrlID(driver.Focus()) == cycle.order.front(); }))
          << "the focus is on control " << GetDlgCtrlID(driver.Focus());
      std::vector<int> reached = {GetDlgCtrlID(driver.Focus())};
      for (size_t i = 0; i < cycle.order.size(); ++i) {
        driver.PressKey(VK_TAB);
        ASSERT_TRUE(driver.Sync());
        reached.push_back(GetDlgCtrlID(driver.Focus()));
      }
      std::vector<int> expected = cycle.order;
      expected.push_back(cycle.order.front());
      EXPECT_EQ(reached, expected);
    });
  }
}

// The focus to the control, as Tab would move it there.
void GoTo(const DialogDriver& driver, HWND control) {
  SendMessageA(driver.dialog(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

enum class NextPress { kClick, kEnterInTheBox, kSpaceOnNext };

struct RefusedNext {
  const char* name;
  bool prepareStep;
  NextPress press;
};

// Where Next is refused: a folder that does not exist on the first step, a binding the code
// page cannot hold on the prepare step. The box the message was about takes the focus.
TEST(FocusTest, ARefusedNextLeavesTheFocusInTheBoxTheMessageWasAboutWithItsTextSelected) {
  const RefusedNext cases[] = {
      {"folder, Next clicked", false, NextPress::kClick},
      {"folder, Enter in its box", false, NextPress::kEnterInTheBox},
      {"folder, Space on Next", false, NextPress::kSpaceOnNext},
      {"binding, Next clicked", true, NextPress::kClick},
      {"binding, Enter in its box", true, NextPress::kEnterInTheBox},
      {"binding, Space on Next", true, NextPress::kSpaceOnNext},
  };
  for (const RefusedNext& refused : cases) {
    SCOPED_TRACE(refused.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      int boxId = kFolderBox;
      std::string typed = tree.Path("missing");
      if (refused.prepareStep) {
        ChooseCopy(driver, tree);
        ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
        boxId = kNewBindingBox;
        typed = ":ext:jo中@new:/cvs";
      }
      HWND box = driver.Control(boxId);
      SetText(box, typed);
      switch (refused.press) {
        case NextPress::kClick:
          driver.Click(IDC_NEXT);
          break;
        case NextPress::kEnterInTheBox:
          ASSERT_TRUE(driver.OnUiThread([&] { GoTo(driver, box); }));
          driver.PressKey(VK_RETURN);
          break;
        case NextPress::kSpaceOnNext:
          ASSERT_TRUE(driver.OnUiThread([&] { GoTo(driver, driver.Control(IDC_NEXT)); }));
          driver.PressKey(VK_SPACE);
          break;
      }
      const std::optional<MessageBoxView> message = driver.WaitForMessageBox();
      ASSERT_TRUE(message.has_value());
      message->Press(IDOK);
      ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
      EXPECT_TRUE(WaitUntil([&] { return driver.Focus() == box; }))
          << "the focus is on control " << GetDlgCtrlID(driver.Focus());
      ASSERT_TRUE(driver.Sync());
      DWORD start = 0, end = 0;
      SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(box)));
      EXPECT_EQ(Text(box), typed) << "the text stays as typed";
    });
  }
}

// Escape ends the wizard at once, without a question, wherever the focus is while no run goes
// on, and does nothing during a run. The log box, which takes Escape itself, is no exception.
TEST(FocusTest, EscapeEndsTheWizardOnlyWhileNoRunGoesOn) {
  for (int focus : {IDC_BACK, kCleaningLogBox}) {
    SCOPED_TRACE(focus);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      StartLongCleaning(driver, tree);
      const auto pressEscape = [&] {
        if (focus == kCleaningLogBox) {
          ASSERT_TRUE(driver.OnUiThread([&] { GoTo(driver, driver.Control(focus)); }));
        }
        driver.PressKey(VK_ESCAPE);
      };
      pressEscape();
      ASSERT_TRUE(driver.Sync());
      EXPECT_NE(driver.Control(IDC_STOP), nullptr) << "the run should still be going on";
      EXPECT_TRUE(driver.OpenMessageBoxes().empty());
      ASSERT_TRUE(WaitForRunEnd(driver));
      EXPECT_FALSE(driver.Ended());
      EXPECT_TRUE(IsWindowVisible(driver.dialog()));

      pressEscape();
      EXPECT_TRUE(WaitUntil([&] { return driver.Ended() || !driver.OpenMessageBoxes().empty(); }));
      EXPECT_TRUE(driver.Ended()) << "a question came";
    });
  }
}

struct BoxWithText {
  const char* name;
  // Brings a fresh wizard to the page and returns the box, which holds a text.
  std::function<int(DialogDriver&, const TempTree&)> reach;
};

// Ctrl+A selects a box's whole text, as the user's next Ctrl+C then copies it.
TEST(FocusTest, CtrlASelectsTheWholeTextOfEveryBox) {
  const BoxWithText boxes[] = {
      {"the folder box",
       [](DialogDriver& driver, const TempTree& tree) {
         ChooseCopy(driver, tree);
         return kFolderBox;
       }},
      {"the current binding",
       [](DialogDriver& driver, const TempTree& tree) {
         ChooseCopy(driver, tree);
         EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
         return kCurrentBindingBox;
       }},
      {"the new binding",
       [](DialogDriver& driver, const TempTree& tree) {
         ChooseCopy(driver, tree);
         EXPECT_TRUE(ClickAndSync(driver, IDC_NEXT));
         return kNewBindingBox;
       }},
      {"the log of a finished run",
       [](DialogDriver& driver, const TempTree& tree) {
         FinishCleaning(driver, tree);
         return kCleaningLogBox;
       }},
  };
  for (const BoxWithText& box : boxes) {
    SCOPED_TRACE(box.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      HWND control = driver.Control(box.reach(driver, tree));
      ASSERT_NE(control, nullptr);
      const std::string text = Text(control);
      ASSERT_FALSE(text.empty());
      // The focus in the box with the caret at its start, as a click leaves it.
      ASSERT_TRUE(driver.OnUiThread([&] {
        SetFocus(control);
        SendMessageW(control, EM_SETSEL, 0, 0);
      }));
      PressWithControl(driver, 'A');
      DWORD start = 1, end = 0;
      SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(control)));
      EXPECT_EQ(Text(control), text);
    });
  }
}

}  // namespace
}  // namespace wizard_test
