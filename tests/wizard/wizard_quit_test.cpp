// Leaving the wizard: the quit question on Exit and on the close command, its absence while a
// run has not been stopped, and Escape's default Cancel.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "tests/wizard/dialog_driver.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

struct QuitTrigger {
  const char* name;
  std::function<void(const DialogDriver&)> fire;
};

// Every way the user asks to quit: the Exit button, the close command, and the close box or
// Alt+F4, which the system menu's default handling turns into the close command.
const QuitTrigger kQuitTriggers[] = {
    {"ExitButton", [](const DialogDriver& driver) { driver.Click(IDC_EXIT); }},
    {"CloseCommand", [](const DialogDriver& driver) { driver.Post(WM_CLOSE); }},
    {"CloseBox", [](const DialogDriver& driver) { driver.Post(WM_SYSCOMMAND, SC_CLOSE); }},
};

void PrintTo(const QuitTrigger& trigger, std::ostream* out) { *out << trigger.name; }

void ExpectQuitQuestion(const MessageBoxView& box) {
  EXPECT_EQ(box.text, "Quit Tarnmoss?");
  EXPECT_EQ(box.caption, "Request");
  EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_QUESTION));
}

class QuitQuestion : public ::testing::TestWithParam<QuitTrigger> {};

TEST_P(QuitQuestion, NoKeepsTheWizardAndYesEndsIt) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [](DialogDriver& driver) {
    GetParam().fire(driver);
    std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    ExpectQuitQuestion(*box);
    box->Press(IDNO);
    ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
    ASSERT_TRUE(driver.Sync());
    EXPECT_FALSE(driver.Ended());
    EXPECT_TRUE(IsWindowVisible(driver.dialog()));

    GetParam().fire(driver);
    box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    box->Press(IDYES);
    EXPECT_TRUE(driver.WaitForEnd());
    EXPECT_FALSE(IsWindow(driver.dialog()));
  });
}

INSTANTIATE_TEST_SUITE_P(Triggers, QuitQuestion, ::testing::ValuesIn(kQuitTriggers),
                         [](const auto& trigger) { return std::string(trigger.param.name); });

TEST(QuitDuringRun, ExitAndCloseDoNothingUntilTheStopFlagIsSet) {
  CWizardDlg wizard;
  DialogDriver::Run(wizard, [&wizard](DialogDriver& driver) {
    ASSERT_TRUE(driver.OnUiThread([&] { wizard.job.stopFlag = false; }));
    for (const QuitTrigger& trigger : kQuitTriggers) {
      SCOPED_TRACE(trigger.name);
      trigger.fire(driver);
      ASSERT_TRUE(driver.Sync());
      EXPECT_TRUE(driver.OpenMessageBoxes().empty());
      EXPECT_FALSE(driver.Ended());
    }

    // A confirmed stop sets the flag: from then on the question comes.
    ASSERT_TRUE(driver.OnUiThread([&] { wizard.job.stopFlag = true; }));
    driver.Click(IDC_EXIT);
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    ExpectQuitQuestion(*box);
    box->Press(IDYES);
    EXPECT_TRUE(driver.WaitForEnd());
  });
}

TEST(WizardKeys, EscapeEndsTheWizardAtOnceWithoutAQuestion) {
  CWizardDlg wizard;
  const INT_PTR result = DialogDriver::Run(wizard, [](DialogDriver& driver) {
    driver.PressKey(VK_ESCAPE);
    // A question would hold the modal run open.
    EXPECT_TRUE(driver.WaitForEnd());
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
}  // namespace wizard_test
