// Runs on the final steps: their log line by line, Stop, the close box and quitting during a
// run, the log staying whole whatever the user does in it, and the log keeping up while the
// window is in a loop of the system's (its menu, a move).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "platform/fs.h"
#include "platform/wide_text.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"
#include "tests/wizard/dialog_driver.h"
#include "tests/wizard/page_ids.h"
#include "tests/wizard/wizard_steps.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace wizard_test {
namespace {

using tarnmoss::testing::ExaminingLine;
using tarnmoss::testing::Lines;
using tarnmoss::testing::TempTree;

// ExpectLog compares this with the log's first line as a whole, so a change of wording in the
// wizard has to be made here too.
const char* const kCleanStart = "Starting deleting of temporary files:";
const char* const kRebindStart = "Starting changing CVSROOT:";

// The log: its start text, the chosen folder's line, the other scan lines in the order the
// directory search gives them, a blank line and the summary.
void ExpectLog(const std::string& log, const char* start, const std::string& folder,
               std::vector<std::string> scanLines, const std::vector<std::string>& summary) {
  // The checks work from both ends of the log, because only the part in between varies in length
  // and order from run to run.
  std::vector<std::string> lines = Lines(log);
  // The start text, a blank line and the chosen folder's line make the 3, and the blank line above
  // the summary the 1. With the three summary lines of a cleaning run a log has at least 7 lines.
  const size_t fixed = 3 + 1 + summary.size();
  // This has to come before the lines are indexed: in a shorter log the positions counted from the
  // front and from the back would cross or fall outside the vector. A failed ASSERT returns from
  // this helper alone, and the calling test goes on.
  ASSERT_GE(lines.size(), fixed) << log;
  EXPECT_EQ(lines[0], start);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], ExaminingLine(folder));
  EXPECT_EQ(std::vector<std::string>(lines.end() - summary.size(), lines.end()), summary);
  EXPECT_EQ(lines[lines.size() - summary.size() - 1], "");
  // What is left between the two fixed parts. Of 10 lines with a summary of 3, the summary is at 7
  // to 9, the blank line at 6, and the scan lines are at 3 to 5.
  std::vector<std::string> scanned(lines.begin() + 3, lines.end() - summary.size() - 1);
  // Both sides are sorted, so the order of the scan lines is not tested, but their number is: a
  // line that is missing, extra or written twice still fails the comparison.
  std::sort(scanned.begin(), scanned.end());
  std::sort(scanLines.begin(), scanLines.end());
  EXPECT_EQ(scanned, scanLines);
  // No line end after the last count.
  EXPECT_NE(log.substr(log.size() - 2), "\r\n");
}

// The end of the error message, compared to the letter. The two literals join into one string, so
// the space at the end of the first is part of the text.
const char* const kErrorsFooter =
    "Each is an \"Error:\" line in the log. Once the causes are mended, the same run again "
    "finishes what this one left.";

// The counts keep the plural whatever the number: CleanSummary(3, 1) ends with "1 errors". The
// message box at the run's end, in contrast, writes "1 error".
std::vector<std::string> CleanSummary(int deleted, int errors) {
  return {"Finished.", "\t" + std::to_string(deleted) + " files deleted",
          "\t" + std::to_string(errors) + " errors"};
}

// A cleaning run of the folder, chosen on the first step and started with Next, to its end.
bool CleanToTheEnd(DialogDriver& driver, const std::string& folder) {
  // Cleaning has to be chosen before Next. The rebinding tests leave this call out and reach the
  // page for the new binding instead.
  ChooseOperation(driver, 1);
  SetText(driver.Control(kFolderBox), folder);
  // The end is waited for only if the click went through, so false can mean either step failed.
  // The folder box is found by its id in a fresh wizard, so this serves for a dialog's first run
  // only.
  return ClickAndSync(driver, IDC_NEXT) && WaitForRunEnd(driver);
}

// The tree holds one case for each outcome: a binding that matches, one that does not, and a CVS
// folder without a Root. No current binding is typed, yet only the files with anna's old binding
// are expected to change.
TEST(RunTest, RebindingRewritesMatchingRootFilesAndLogsEachOne) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  // This Root ends its line with "\r\n" and the one above with "\n". Both are expected to match,
  // so the line end must not count in the comparison.
  tree.MakeCvsFolder("copy/src", ":pserver:anna@old:/cvs\r\n");
  tree.MakeCvsFolder("copy/src/lib", ":pserver:bert@old:/cvs\n");
  // A CVS folder with nothing in it: the expected log has a line for doc, but none for its CVS
  // folder or for a Root there.
  tree.MakeFolder("copy/doc/CVS");
  tree.MakeFile("copy/doc/readme.txt", "text");
  // The folder's name only ends in cvs, and its Root is still expected to be rewritten. Its log
  // line spells the file "Root", while the lines for the CVS folders end in "root".
  tree.MakeFile("copy/mycvs/Root", ":pserver:anna@old:/cvs\n");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), copy);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    SetText(driver.Control(kNewBindingBox), ":ext:anna@new:/cvs");
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
    // The 3 processed files are the Roots of copy, copy/src and copy/mycvs, and the 1 skipped is
    // the one of copy/src/lib with bert's binding.
    ExpectLog(Text(LogBox(driver)), kRebindStart, copy,
              {"\tModified:\t" + copy + "\\CVS\\root", ExaminingLine(copy + "\\src"),
               "\tModified:\t" + copy + "\\src\\CVS\\root", ExaminingLine(copy + "\\src\\lib"),
               "\tSkipped:\t" + copy + "\\src\\lib\\CVS\\root", ExaminingLine(copy + "\\doc"),
               ExaminingLine(copy + "\\mycvs"), "\tModified:\t" + copy + "\\mycvs\\Root"},
              {"Finished.", "\t3 files processed", "\t1 files skipped", "\t0 errors"});
  });
  // The new binding is the whole content of a rewritten file: the line end that was there is gone,
  // whichever kind it was.
  EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"), ":ext:anna@new:/cvs");
  EXPECT_EQ(tree.ReadBytes("copy/src/CVS/Root"), ":ext:anna@new:/cvs");
  // A skipped file keeps its bytes, its line end included.
  EXPECT_EQ(tree.ReadBytes("copy/src/lib/CVS/Root"), ":pserver:bert@old:/cvs\n");
}

TEST(RunTest, CleaningDeletesTemporaryFilesAndLogsEachOne) {
  TempTree tree;
  const std::string work = tree.MakeFolder("work");
  tree.MakeFile("work/.#.main.c.1.4", "old");
  // Without a dot after ".#" the name is not one of those to delete. The file must stay and have
  // no line in the log.
  tree.MakeFile("work/.#main.c.1.4", "kept");
  tree.MakeFile("work/CVS/.#.Entries", "old");
  tree.MakeFile("work/sub/.#.sub.h.1.1", "old");
  tree.MakeFile("work/sub/locked/.#.held", "old");
  // Being read-only makes the deletion fail, which gives the run its one error beside the three
  // deleted files.
  tree.MakeReadOnly("work/sub/locked/.#.held");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    // The folder is typed with a backslash at its end, while the expected lines are built from the
    // path without it, so a doubled backslash in the log would fail here.
    ASSERT_TRUE(CleanToTheEnd(driver, work + "\\"));
    ExpectLog(Text(LogBox(driver)), kCleanStart, work,
              {"\tDeleted:\t" + work + "\\.#.main.c.1.4", ExaminingLine(work + "\\CVS"),
               "\tDeleted:\t" + work + "\\CVS\\.#.Entries", ExaminingLine(work + "\\sub"),
               "\tDeleted:\t" + work + "\\sub\\.#.sub.h.1.1", ExaminingLine(work + "\\sub\\locked"),
               "\tError:\t" + work + "\\sub\\locked\\.#.held"},
              CleanSummary(3, 1));
  });
  EXPECT_FALSE(tree.Exists("work/.#.main.c.1.4"));
  EXPECT_TRUE(tree.Exists("work/.#main.c.1.4"));
  EXPECT_TRUE(tree.Exists("work/sub/locked/.#.held"));
}

// The first two of the log's error lines whose paths the predicate picks, as the message at the
// run's end names them.
std::string FirstErrorPaths(const std::string& log,
                            const std::function<bool(const std::string&)>& picked) {
  // The paths are taken from the log itself, because the message names the first errors in scan
  // order and the tests do not fix that order.
  std::string paths;
  int named = 0;
  for (const std::string& line : Lines(log)) {
    const std::string head = "\tError:\t";
    // With position 0, rfind finds the head only at the start of the line. That test stands first,
    // as substr would throw on a line shorter than the head. Lines that the predicate refuses do
    // not count towards the two.
    if (line.rfind(head, 0) != 0 || !picked(line.substr(head.size())) || named == 2) continue;
    paths += "    " + line.substr(head.size()) + "\n";
    ++named;
  }
  return paths;
}

// Where files fail, the log keeps its lines and its summary, and one message at the end says
// why: the errors grouped by the system's cause, with the first paths of each. Files another
// program holds (here the test itself, without delete sharing) fail after the retries, read-only
// ones at once.
TEST(RunTest, ARunWithErrorsSaysWhyInOneMessageAndTheLogKeepsItsForm) {
  TempTree tree;
  const std::string work = tree.MakeFolder("work");
  tree.MakeFile("work/.#.old", "old");
  std::vector<std::string> readOnly;
  for (const char* folder : {"a", "b", "c"}) {
    readOnly.push_back(tree.MakeFile("work/" + std::string(folder) + "/.#.kept", "old"));
    tree.MakeReadOnly("work/" + std::string(folder) + "/.#.kept");
  }
  const std::string held = tree.MakeFile("work/held/.#.open", "old");
  // The handle stays open until the dialog has ended, so each try of the run to delete this file
  // meets it.
  const HANDLE holder = CreateFileW(SystemPath(held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ASSERT_TRUE(CleanToTheEnd(driver, work));
    // Read before the message is answered, and compared again after it, to show that the answer
    // changes nothing in the log.
    const std::string log = Text(LogBox(driver));
    std::vector<std::string> scanLines = {"\tDeleted:\t" + work + "\\.#.old",
                                          ExaminingLine(work + "\\held"), "\tError:\t" + held};
    for (const std::string& file : readOnly) {
      // The folder is the path up to its last backslash: from a path ending in "\work\a\.#.kept"
      // it is the part ending in "\work\a".
      scanLines.push_back(ExaminingLine(file.substr(0, file.rfind('\\'))));
      scanLines.push_back("\tError:\t" + file);
    }
    // Deleted is .#.old alone. The 4 errors are the three read-only files and the one held open.
    ExpectLog(log, kCleanStart, work, scanLines, CleanSummary(1, 4));

    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, "Error");
    // LoadIcon gives the same shared handle for a system icon each time, so comparing handles is
    // enough to tell which icon the box shows.
    EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_HAND));
    EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
    const auto isReadOnly = [&](const std::string& path) {
      return std::find(readOnly.begin(), readOnly.end(), path) != readOnly.end();
    };
    // Of the three read-only files two are named and the third is counted: 3 - 2 gives "and 1
    // more". The sharing violation has a single path, so its group has no such line.
    EXPECT_EQ(box->text, "The run counted 4 errors:\n\n" +
                             tarnmoss::fs::Describe({ERROR_ACCESS_DENIED}) + " (3 errors)\n" +
                             FirstErrorPaths(log, isReadOnly) + "    and 1 more\n\n" +
                             tarnmoss::fs::Describe({ERROR_SHARING_VIOLATION}) +
                             " (1 error)\n    " + held + "\n\n" + kErrorsFooter);
    box->Press(IDOK);
    ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));
    // Once answered, the wizard is as any run leaves it.
    EXPECT_EQ(driver.Focus(), driver.Control(IDC_BACK));
    EXPECT_EQ(Text(LogBox(driver)), log);
  });
  // An ASSERT that fails in the lambda leaves only the lambda, so the handle is still closed here,
  // before the tree goes.
  CloseHandle(holder);
}

// A Root that another program holds through the run: the message names it with the cause,
// and once the holder lets go, the same run again finishes the job, without a message.
TEST(RunTest, ARebindingLeftByAHeldRootSaysWhyAndTheSameRunFinishesIt) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", ":pserver:anna@old:/cvs\n");
  tree.MakeCvsFolder("copy/free", ":pserver:anna@old:/cvs\n");
  const std::string held = tree.MakeCvsFolder("copy/held", ":pserver:anna@old:/cvs\n");
  // Not const, because the lambda closes it halfway through the test and marks it as closed.
  HANDLE holder = CreateFileW(SystemPath(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // The chosen folder's own Root is expected to be rewritten only by a run without errors. The
  // first run therefore reports it as left, and the second one modifies it.
  const std::string ownRoot = copy + "\\CVS\\root";
  const std::string freeRoot = copy + "\\free\\CVS\\root";
  const std::string heldRoot = copy + "\\held\\CVS\\root";
  const std::vector<std::string> examined = {ExaminingLine(copy + "\\free"),
                                             ExaminingLine(copy + "\\held")};
  // The id is a parameter because a page that is made again gets new ones: 3006 in the first run,
  // 3007 + 4 = 3011 in the second. A failed ASSERT in here ends this lambda only, and the caller
  // goes on to its log checks.
  const auto rebind = [](DialogDriver& driver, int newBindingBox) {
    SetText(driver.Control(newBindingBox), ":ext:anna@new:/cvs");
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
  };
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), copy);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    rebind(driver, kNewBindingBox);
    std::vector<std::string> scanLines = examined;
    // The Root that was left has a line of its own but no place in the counts: the summary shows 1
    // processed, 0 skipped and 1 error for three files.
    scanLines.insert(scanLines.end(), {"\tModified:\t" + freeRoot, "\tError:\t" + heldRoot,
                                       "\tLeft until a run without errors:\t" + ownRoot});
    ExpectLog(Text(LogBox(driver)), kRebindStart, copy, scanLines,
              {"Finished.", "\t1 files processed", "\t0 files skipped", "\t1 errors"});
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    // The held Root is expected under access denied, not under the sharing violation that a held
    // file gives in a cleaning run.
    EXPECT_EQ(box->text, "The run counted 1 error:\n\n" +
                             tarnmoss::fs::Describe({ERROR_ACCESS_DENIED}) + " (1 error)\n    " +
                             heldRoot + "\n\n" + kErrorsFooter);
    box->Press(IDOK);
    ASSERT_TRUE(WaitUntil([&] { return driver.OpenMessageBoxes().empty(); }));

    // The variable is set to INVALID_HANDLE_VALUE as the handle is closed. The check after the
    // dialog then closes it only if the lambda returned before this point, and not a second time.
    CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
    ASSERT_TRUE(ClickAndSync(driver, IDC_BACK));
    // The prepare page made again takes the ids after the log box's.
    rebind(driver, kRebindingLogBox + 4);
    scanLines = examined;
    // The file done by the first run already has the new binding, so it is skipped now. The two
    // others are modified, which makes 2 processed and 1 skipped.
    scanLines.insert(scanLines.end(), {"\tSkipped:\t" + freeRoot, "\tModified:\t" + heldRoot,
                                       "\tModified:\t" + ownRoot});
    ExpectLog(Text(LogBox(driver)), kRebindStart, copy, scanLines,
              {"Finished.", "\t2 files processed", "\t1 files skipped", "\t0 errors"});
    EXPECT_TRUE(driver.OpenMessageBoxes().empty());
  });
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  for (const char* root : {"copy/CVS/Root", "copy/free/CVS/Root", "copy/held/CVS/Root"})
    EXPECT_EQ(tree.ReadBytes(root), ":ext:anna@new:/cvs") << root;
}

// The scan lines of a run that finds folders and no files to act on. Their order does not matter,
// as ExpectLog sorts them.
std::vector<std::string> ExaminingLines(const std::vector<std::string>& folders) {
  std::vector<std::string> lines;
  for (const std::string& folder : folders) lines.push_back(ExaminingLine(folder));
  return lines;
}

TEST(RunTest, NamesNoCodePageHoldsTogetherShowInTheLogAsTheyAre) {
  TempTree tree;
  // Cyrillic and Chinese stand in one name, so the test makes and checks these paths through the
  // wide functions of Windows, with SystemPath for the conversion.
  const std::string work = tree.Path("работа 工作");
  const std::string inner = work + "\\подпапка";
  const std::string temporary = inner + "\\.#.файл 文件.c";
  ASSERT_TRUE(CreateDirectoryW(SystemPath(work).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(SystemPath(inner).c_str(), nullptr));
  // The file is closed at once. With a share mode of 0 an open handle would keep the run from
  // deleting it.
  ASSERT_TRUE(CloseHandle(CreateFileW(SystemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ASSERT_TRUE(CleanToTheEnd(driver, work));
    ExpectLog(Text(LogBox(driver)), kCleanStart, work,
              {ExaminingLine(inner), "\tDeleted:\t" + temporary}, CleanSummary(1, 0));
  });
  EXPECT_EQ(GetFileAttributesW(SystemPath(temporary).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST(RunTest, TheLogHoldsFarMoreThanAnEditBoxsDefaultLimit) {
  TempTree tree;
  const std::vector<std::string> folders =
      MakeWideTree(tree, 20, 60, "a-folder-with-a-name-long-enough-to-fill-the-log-");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ASSERT_TRUE(CleanToTheEnd(driver, tree.Path("big")));
    const std::string log = Text(LogBox(driver));
    // An edit box takes some 30,000 characters by default. This bound makes sure that the tree is
    // still big enough for the test to mean something, before the whole text is compared.
    EXPECT_GT(log.size(), 150000u);
    ExpectLog(log, kCleanStart, tree.Path("big"), ExaminingLines(folders), CleanSummary(0, 0));
  });
}

// The line for an empty folder name serves as the prefix to look for, which works as long as the
// folder is the last thing in such a line. The chosen folder's own line is counted too.
size_t CountExamining(const std::string& log) {
  const std::vector<std::string> lines = Lines(log);
  return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind(ExaminingLine(""), 0) == 0;
  });
}

TEST(RunTest, StopAsksAndOnlyYesStopsTheScan) {
  // Each answer gets a tree and a dialog of its own, since a run can be stopped only once.
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      const std::vector<std::string> folders = StartLongCleaning(driver, tree);
      HWND stop = driver.Control(IDC_STOP);
      ASSERT_NE(stop, nullptr);
      EXPECT_EQ(Text(stop), "Stop");
      // The style is compared as a whole, so one bit more or less fails. The cast is there because
      // GetWindowLongA returns a signed value.
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(stop, GWL_STYLE)), 0x50010000u);
      const RECT place = driver.RectInDialog(stop);
      EXPECT_EQ(place.left, 10);
      EXPECT_EQ(place.top, 291);
      EXPECT_EQ(place.right - place.left, 70);
      EXPECT_EQ(place.bottom - place.top, 23);
      // Back, Next and Exit are out of reach while the scan runs.
      EXPECT_FALSE(IsWindowEnabled(driver.Control(IDC_BACK)));
      EXPECT_FALSE(IsWindowEnabled(driver.Control(IDC_NEXT)));
      EXPECT_FALSE(IsWindowEnabled(driver.Control(IDC_EXIT)));

      // Click and not ClickAndSync, because the question this brings up stays open until the test
      // itself answers it.
      driver.Click(IDC_STOP);
      const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->text, "Abort operation?");
      EXPECT_EQ(box->caption, "request");
      EXPECT_EQ(box->icon, LoadIconA(nullptr, IDI_QUESTION));
      // The parentheses keep the comma in the braces from splitting the macro's arguments.
      EXPECT_EQ(box->buttons, (std::vector<int>{IDYES, IDNO}));
      box->Press(answer);
      // Needed after either answer: a No lets the scan run through the rest of the tree, and a Yes
      // still leaves it to unwind and write its summary.
      ASSERT_TRUE(WaitForRunEnd(driver));
      EXPECT_EQ(driver.Control(IDC_STOP), nullptr);
      const std::string log = Text(LogBox(driver));
      if (answer == IDNO) {
        ExpectLog(log, kCleanStart, tree.Path("big"), ExaminingLines(folders), CleanSummary(0, 0));
      } else {
        // Half the folders is a wide margin for what the scan does before the question appears. A
        // stopped run still ends its log with the counts.
        EXPECT_LT(CountExamining(log), folders.size() / 2);
        EXPECT_EQ(Lines(log).back(), "\t0 errors");
      }
    });
  }
}

// A stopped rebinding says last that it left the chosen folder's own Root on the old binding,
// as a rerun needs it.
TEST(RunTest, AStoppedRebindingSaysItLeftTheOwnRoot) {
  TempTree tree;
  const std::vector<std::string> folders = MakeWideTree(tree, 30, 80);
  tree.MakeCvsFolder("big", ":pserver:anna@old:/cvs\n");
  // Roots spread over the tree give the run files to change before it is stopped, so that the own
  // Root can be seen to stay behind.
  for (int top = 0; top < 30; ++top)
    tree.MakeCvsFolder("big/d" + std::to_string(top), ":pserver:anna@old:/cvs\n");
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), tree.Path("big"));
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    SetText(driver.Control(kNewBindingBox), ":ext:anna@new:/cvs");
    // The test goes straight on to look for the Stop button. The later the stop comes, the more
    // folders are scanned, and the check for less than half of them would fail.
    driver.Click(IDC_NEXT);
    ASSERT_TRUE(WaitUntil([&] { return driver.Control(IDC_STOP) != nullptr; }));
    driver.Click(IDC_STOP);
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    box->Press(IDYES);
    ASSERT_TRUE(WaitForRunEnd(driver));
    const std::vector<std::string> lines = Lines(Text(LogBox(driver)));
    EXPECT_LT(CountExamining(Text(LogBox(driver))), folders.size() / 2);
    ASSERT_GE(lines.size(), 6u);
    // Counted from the end: errors, skipped, processed, "Finished." and the blank line are 1 to 5,
    // so the line about the own Root is the sixth.
    EXPECT_EQ(lines[lines.size() - 6],
              "\tLeft until a run without errors:\t" + tree.Path("big") + "\\CVS\\root");
  });
  EXPECT_EQ(tree.ReadBytes("big/CVS/Root"), ":pserver:anna@old:/cvs\n");
}

TEST(RunTest, TheCloseBoxIsIgnoredWhileTheScanRuns) {
  TempTree tree;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    const std::vector<std::string> folders = StartLongCleaning(driver, tree);
    // Both ways to close are tried: the command that the close box sends and the bare WM_CLOSE.
    // Sync comes after them, so that the checks see a window that has had its chance to act on
    // them.
    driver.Post(WM_SYSCOMMAND, SC_CLOSE);
    driver.Post(WM_CLOSE);
    ASSERT_TRUE(driver.Sync());
    EXPECT_NE(driver.Control(IDC_STOP), nullptr) << "the run should still be going on";
    EXPECT_TRUE(driver.OpenMessageBoxes().empty());
    ASSERT_TRUE(WaitForRunEnd(driver));
    ExpectLog(Text(LogBox(driver)), kCleanStart, tree.Path("big"), ExaminingLines(folders),
              CleanSummary(0, 0));
    EXPECT_TRUE(IsWindowVisible(driver.dialog()));
  });
}

TEST(RunTest, QuittingAfterAConfirmedStopEndsOnceTheScanHasUnwound) {
  TempTree tree;
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    StartLongCleaning(driver, tree);
    // The handle is kept because the button lives as long as the scan does. Later it tells whether
    // the scan had already unwound when the quit question came.
    HWND stop = driver.Control(IDC_STOP);
    driver.Click(IDC_STOP);
    const std::optional<MessageBoxView> stopBox = driver.WaitForMessageBox();
    ASSERT_TRUE(stopBox.has_value());
    // The close box is pressed right behind the Yes, so the scan is still below the pump.
    ASSERT_TRUE(driver.OnUiThread([&] {
      // Both calls are made in one go on the dialog's thread. The posted close waits in the queue
      // while the sent click is handled at once, so it is already there when the question ends.
      PostMessageA(driver.dialog(), WM_CLOSE, 0, 0);
      SendMessageA(GetDlgItem(stopBox->window, IDYES), BM_CLICK, 0, 0);
    }));
    const std::optional<MessageBoxView> quitBox = driver.WaitForMessageBox();
    ASSERT_TRUE(quitBox.has_value());
    EXPECT_EQ(quitBox->text, "Quit Tarnmoss?");
    EXPECT_TRUE(IsWindow(stop)) << "the scan should still be unwinding";
    quitBox->Press(IDYES);
    EXPECT_TRUE(driver.WaitForEnd());
    EXPECT_FALSE(IsWindow(driver.dialog()));
    EXPECT_TRUE(driver.OtherVisibleWindows().empty());
  });
}

// A quit message that arrives during the run must not be swallowed by the run's own message
// handling. The exit code 7 makes this one recognisable at the end.
TEST(RunTest, TheFrameworksQuitRequestIsLeftForItsLoop) {
  TempTree tree;
  CWizardDlg dialog;
  bool postedDuringRun = false;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    StartLongCleaning(driver, tree);
    ASSERT_TRUE(driver.OnUiThread([&] {
      // Noted in the same call as the post, so the run cannot end between the two. PostQuitMessage
      // works on the calling thread's queue, which is why it has to be called on the dialog's
      // thread.
      postedDuringRun = IsWindow(GetDlgItem(driver.dialog(), IDC_STOP)) != FALSE;
      PostQuitMessage(7);
    }));
    // Only the modal loop, after the run, may take it and end the dialog.
    EXPECT_TRUE(driver.WaitForEnd());
  });
  EXPECT_TRUE(postedDuringRun);
  MSG msg;
  // The quit message is found again in this thread's queue after the dialog has ended. Taking it
  // out matters as well: left there, it would end the next message loop on this thread.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(RunTest, TheScanWaitsWhileTheStopQuestionIsOpen) {
  TempTree tree;
  std::vector<std::string> temporaryFiles;
  for (const std::string& folder : MakeWideTree(tree, 20, 80)) {
    // With one file to delete in each folder, the number of files left shows how far the scan has
    // come, without reading the log.
    temporaryFiles.push_back(folder + "\\.#.held");
    CloseHandle(CreateFileW(SystemPath(temporaryFiles.back()).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  const auto left = [&] {
    return std::count_if(temporaryFiles.begin(), temporaryFiles.end(), [](const std::string& file) {
      return GetFileAttributesW(SystemPath(file).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
  };
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    ChooseOperation(driver, 1);
    SetText(driver.Control(kFolderBox), tree.Path("big"));
    driver.Click(IDC_NEXT);
    // The first file gone proves that the scan is under way. The cast gives both sides of the
    // comparison the same signed type.
    ASSERT_TRUE(
        WaitUntil([&] { return left() < static_cast<std::ptrdiff_t>(temporaryFiles.size()); }));
    driver.Click(IDC_STOP);
    const std::optional<MessageBoxView> box = driver.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    // The base for the check during the question. If 900 files are left here, 899 is still
    // accepted and 898 is not. That check is expected to run out its 500 ms.
    const std::ptrdiff_t leftWhileAsked = left();
    ASSERT_GT(leftWhileAsked, 0) << "the run should still be going on";
    // The question can come while the scan is in a folder's step it has begun (its one file
    // here): that step ends, and no other follows.
    EXPECT_FALSE(WaitUntil([&] { return left() < leftWhileAsked - 1; }, 500ms));
    box->Press(IDNO);
    ASSERT_TRUE(WaitForRunEnd(driver));
  });
  EXPECT_EQ(left(), 0);
}

enum class UserAction { kClick, kDoubleClick };

// Mouse messages as the system sends them for a click or a double click at the point.
void PostMouse(HWND window, UserAction action, int x, int y) {
  // The point is in the window's own coordinates. The messages are posted, so the log box gets
  // them in this order from its thread's queue, between pieces of the run's output.
  const LPARAM point = MAKELPARAM(x, y);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageA(window, WM_LBUTTONUP, 0, point);
  if (action == UserAction::kDoubleClick) {
    PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    PostMessageA(window, WM_LBUTTONUP, 0, point);
  }
}

TEST(RunTest, LogTextLandsAtTheEndWhateverTheUserClickedOrSelected) {
  for (const UserAction action : {UserAction::kClick, UserAction::kDoubleClick}) {
    SCOPED_TRACE(action == UserAction::kClick ? "click" : "double click");
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      const std::vector<std::string> folders = StartLongCleaning(driver, tree);
      HWND log = LogBox(driver);
      // The log needs enough lines for the click to land on text and for the position to be well
      // before the end.
      ASSERT_TRUE(WaitUntil([&] { return SendMessageA(log, EM_GETLINECOUNT, 0, 0) > 40; }));
      PostMouse(log, action, 30, 100);
      ASSERT_TRUE(driver.Sync());
      DWORD start = 0, end = 0;
      SendMessageA(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      // Text must still be on its way after the click, or the rest of the test would show nothing
      // about where it lands.
      ASSERT_NE(driver.Control(IDC_STOP), nullptr) << "the run should still be going on";
      if (action == UserAction::kDoubleClick) {
        EXPECT_LT(start, end);
      }

      ASSERT_TRUE(WaitForRunEnd(driver));
      const std::string text = Text(log);
      ExpectLog(text, kCleanStart, tree.Path("big"), ExaminingLines(folders), CleanSummary(0, 0));
      DWORD startAfter = 0, endAfter = 0;
      SendMessageA(log, EM_GETSEL, reinterpret_cast<WPARAM>(&startAfter),
                   reinterpret_cast<LPARAM>(&endAfter));
      // An edit box puts inserted text where its selection is. The selection must therefore be
      // back as the user left it after the run has added its lines, while the text itself stands
      // complete and in order.
      EXPECT_EQ(startAfter, start);
      EXPECT_EQ(endAfter, end);
      EXPECT_LT(end, text.size());
    });
  }
}

enum class Reading { kScrolledUp, kSelectedText, kScrolledBackToTheEnd };

struct ReadingCase {
  const char* name;
  Reading reading;
};

// What the user does in the log box while the run goes on, as the scroll bar and the mouse
// send it.
void ReadElsewhere(HWND log, Reading reading) {
  // Only the double click is made here, without scrolling: the selection alone has to be enough to
  // stop the view from following the end.
  if (reading == Reading::kSelectedText) {
    PostMouse(log, UserAction::kDoubleClick, 30, 100);
    return;
  }
  // Three pages up take the last line out of view. For the third case SB_BOTTOM follows in the
  // same queue, so it is handled after them.
  for (int page = 0; page < 3; ++page) PostMessageA(log, WM_VSCROLL, SB_PAGEUP, 0);
  if (reading == Reading::kScrolledBackToTheEnd) PostMessageA(log, WM_VSCROLL, SB_BOTTOM, 0);
}

TEST(RunTest, TheLogFollowsItsEndUnlessTheUserReadsElsewhere) {
  const ReadingCase cases[] = {
      {"scrolled up", Reading::kScrolledUp},
      {"selected text", Reading::kSelectedText},
      {"scrolled back to the end", Reading::kScrolledBackToTheEnd},
  };
  for (const ReadingCase& reading : cases) {
    SCOPED_TRACE(reading.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      // A bigger tree than the default, as the run has to outlast several looks and at least 100
      // further lines.
      StartLongCleaning(driver, tree, 30, 200);
      HWND log = LogBox(driver);
      ASSERT_TRUE(WaitUntil([&] { return SendMessageA(log, EM_GETLINECOUNT, 0, 0) > 200; }));
      // Each look is taken on the dialog's thread, between two pieces of the log.
      LogView view;
      bool lastLineInView = false;
      bool running = false;
      // The three values are read in one call on the dialog's thread, so they belong to the same
      // moment. Read one by one from here, the log could grow in between and the last line would
      // be a different one.
      const auto look = [&] {
        return driver.OnUiThread([&] {
          view = ReadLogView(log);
          lastLineInView = LineInView(log, view.lineCount - 1);
          running = GetDlgItem(driver.dialog(), IDC_STOP) != nullptr;
        });
      };
      ASSERT_TRUE(look());
      EXPECT_TRUE(lastLineInView) << "the view should follow the end";

      ReadElsewhere(log, reading.reading);
      ASSERT_TRUE(look());
      // The state right after the user's action, kept as the base. If the log has 260 lines here,
      // the next look waits for more than 360.
      const LogView reader = view;
      ASSERT_TRUE(WaitUntil(
          [&] { return SendMessageA(log, EM_GETLINECOUNT, 0, 0) > reader.lineCount + 100; }));
      ASSERT_TRUE(look());
      // The value comes from the last look. Had the run ended by then, its jump to the summary
      // would spoil the comparison of the views.
      ASSERT_TRUE(running) << "the run should still be going on";
      if (reading.reading == Reading::kScrolledBackToTheEnd) {
        EXPECT_TRUE(lastLineInView) << "the view should follow the end again";
      } else {
        EXPECT_EQ(view.firstVisibleLine, reader.firstVisibleLine);
        EXPECT_FALSE(lastLineInView);
      }
      if (reading.reading == Reading::kSelectedText) {
        EXPECT_LT(reader.selStart, reader.selEnd);
        EXPECT_EQ(view.selStart, reader.selStart);
        EXPECT_EQ(view.selEnd, reader.selEnd);
      }

      ASSERT_TRUE(WaitForRunEnd(driver));
      const LogView end = ReadLogView(log);
      const std::vector<std::string> lines = Lines(Text(log));
      // The box must count the same lines as the text has, as the numbers below are used for both.
      ASSERT_EQ(lines.size(), static_cast<size_t>(end.lineCount));
      EXPECT_EQ(lines[lines.size() - 3], "Finished.");
      for (int line = end.lineCount - 3; line < end.lineCount; ++line)
        EXPECT_TRUE(LineInView(log, line)) << "summary line " << line << " out of view";
      if (reading.reading == Reading::kSelectedText) {
        EXPECT_EQ(end.selStart, reader.selStart);
        EXPECT_EQ(end.selEnd, reader.selEnd);
      } else {
        EXPECT_EQ(end.selStart, end.selEnd) << "nothing the user did not select is selected";
      }
    });
  }
}

// A loop of the system's that the window enters while a run goes on, by the command a user's
// click or key would send, and the flag the system shows while it is in that loop.
struct SystemLoop {
  const char* name;
  WPARAM command;
  // For SC_KEYMENU this is the key pressed with Alt, and the space opens the system menu. The move
  // command passes 0.
  LPARAM commandParameter;
  DWORD inLoopFlag;
  // Leaves the loop as the user's Escape would, on the dialog's thread.
  void (*leave)(HWND dialog);
};

bool InLoop(const DialogDriver& driver, DWORD flag) {
  // GetGUIThreadInfo fails unless cbSize is set, and a failure counts as not being in the loop. It
  // asks the system about the dialog's thread, so that thread need not answer a message.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(driver.dialog(), nullptr), &info) &&
         (info.flags & flag) != 0;
}

LRESULT LineCount(HWND log) { return SendMessageA(log, EM_GETLINECOUNT, 0, 0); }

TEST(RunInSystemLoopTest, TheLogKeepsUpAndTheRunEndsWhileTheWindowIsInASystemLoop) {
  // The menu is closed by a direct call, the move by a posted Escape. The lambdas capture nothing,
  // as they have to convert to plain function pointers.
  const SystemLoop loops[] = {
      {"the system menu open", SC_KEYMENU, ' ', GUI_INMENUMODE, [](HWND) { EndMenu(); }},
      {"the window moved with the keyboard", SC_MOVE, 0, GUI_INMOVESIZE,
       [](HWND dialog) { PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0); }},
  };
  for (const SystemLoop& loop : loops) {
    SCOPED_TRACE(loop.name);
    TempTree tree;
    CWizardDlg dialog;
    DialogDriver::Run(dialog, [&](DialogDriver& driver) {
      const std::vector<std::string> folders = StartLongCleaning(driver, tree, 30, 200);
      HWND log = LogBox(driver);
      // Posted, because the command does not return before its loop ends: a sent one would hold
      // the test here.
      driver.Post(WM_SYSCOMMAND, loop.command, loop.commandParameter);
      ASSERT_TRUE(WaitUntil([&] { return InLoop(driver, loop.inLoopFlag); }));
      // Only growth beyond this count shows that the log is written inside the loop. Lines from
      // before it prove nothing.
      const LRESULT linesAtEntry = LineCount(log);
      ASSERT_NE(driver.Control(IDC_STOP), nullptr) << "the run should still be going on";
      EXPECT_TRUE(WaitUntil([&] { return LineCount(log) > linesAtEntry + 100; }))
          << "the log stood still at " << linesAtEntry << " lines";
      // The summary, and Back and Exit with it, come while the loop goes on. The window's
      // thread enables them one after the other: both are waited for.
      EXPECT_TRUE(WaitUntil([&] {
        return IsWindowEnabled(driver.Control(IDC_BACK)) &&
               IsWindowEnabled(driver.Control(IDC_EXIT));
      }));
      // Without this check the run could have ended after the loop did, and the log would be
      // complete for the wrong reason.
      EXPECT_TRUE(InLoop(driver, loop.inLoopFlag)) << "the loop ended before the run";
      EXPECT_EQ(driver.Control(IDC_STOP), nullptr);
      ExpectLog(Text(log), kCleanStart, tree.Path("big"), ExaminingLines(folders),
                CleanSummary(0, 0));
      // EndMenu acts on the menu of the calling thread, so it has to be called on the dialog's
      // thread.
      ASSERT_TRUE(driver.OnUiThread([&] { loop.leave(driver.dialog()); }));
      EXPECT_TRUE(WaitUntil([&] { return !InLoop(driver, loop.inLoopFlag); }));
    });
  }
}

TEST(RunTest, TheWholeOfALongBindingIsWritten) {
  TempTree tree;
  const std::string copy = tree.MakeFolder("copy");
  tree.MakeCvsFolder("copy", "old\n");
  tree.MakeCvsFolder("copy/sub", "old\n");
  // The start has 22 characters and each round adds 26, so the loop ends after 57 rounds with a
  // binding of 1504.
  std::string binding = ":pserver:anna@server:/";
  while (binding.size() < 1500) binding += "very/long/repository/path/";
  CWizardDlg dialog;
  DialogDriver::Run(dialog, [&](DialogDriver& driver) {
    SetText(driver.Control(kFolderBox), copy);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    SetText(driver.Control(kNewBindingBox), binding);
    ASSERT_TRUE(ClickAndSync(driver, IDC_NEXT));
    ASSERT_TRUE(WaitForRunEnd(driver));
  });
  // Comparing the whole content catches a binding cut short anywhere on its way from the box to
  // the file, in the own Root as well as in a subfolder's.
  EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"), binding);
  EXPECT_EQ(tree.ReadBytes("copy/sub/CVS/Root"), binding);
}

}  // namespace
}  // namespace wizard_test
