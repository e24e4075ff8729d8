// Back, Next with its checks, Stop and Browse.

#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/cvsroot.h"
#include "engine/folder_check.h"
#include "engine/runs.h"
#include "platform/wide_text.h"
#include "wizard/run/run.h"
#include "wizard/taskbar_progress.h"
#include "wizard/wizard_dlg.h"

namespace {

struct PidlFree {
  void operator()(ITEMIDLIST* pidl) const { ::CoTaskMemFree(pidl); }
};
using OwnedPidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

}  // namespace

void CWizardDlg::OnBack() {
  // The final step's look of its run goes with it.
  taskbar_->Show(TaskbarProgress::Look::kNone);
  --step;
  // Back from the run: the chosen folder's Root may hold the new binding by now.
  if (CurrentPage() == Page::kPrepare) tarnmoss::PrepareRebind(job);
  ShowStep();
}

void CWizardDlg::OnNext() {
  if (!ValidateStep()) return;
  ++step;
  // The binding the check has just read, read no more.
  if (CurrentPage() == Page::kPrepare) tarnmoss::PrepareRebind(job, job.currentRoot);
  ShowStep();
  // There is no question before a run: it starts the moment its page shows.
  const Page page = CurrentPage();
  if (page == Page::kCleaningRun || page == Page::kRebindingRun) StartRun();
}

bool CWizardDlg::ValidateStep() {
  if (step == 0) {
    job.operation = operationBox_->GetCurSel();
    const tarnmoss::FolderProblem problem =
        tarnmoss::CheckChosenFolder(job, tarnmoss::wide::ToUtf8(textEntry_->GetWindowText()));
    if (problem == tarnmoss::FolderProblem::kNone) return true;
    const wchar_t* caption = problem == tarnmoss::FolderProblem::kNotManaged ? L"error" : L"Error";
    MessageBox(tarnmoss::wide::FromUtf8(tarnmoss::FolderProblemMessage(job, problem)), caption,
               MB_ICONERROR);
    FocusOn(*textEntry_);
    return false;
  }
  if (step == 1 && job.operation == tarnmoss::kChangeRoot) {
    // Root files hold bindings in the ANSI code page; a character it has no exact form for
    // would be written as something else.
    const std::wstring typed = textEntry_->GetWindowText();
    const std::optional<std::string> binding = tarnmoss::wide::ToAnsi(typed);
    if (!binding) {
      MessageBox(
          L"The new CVSROOT holds characters that the system code page cannot hold:\n" + typed,
          L"Error", MB_ICONERROR);
      FocusOn(*textEntry_);
      return false;
    }
    const std::string problem = tarnmoss::NewBindingProblem(*binding);
    if (!problem.empty()) {
      MessageBox(tarnmoss::wide::FromUtf8(problem), L"Error", MB_ICONERROR);
      FocusOn(*textEntry_);
      return false;
    }
    // A binding CVS would refuse is written only when the user says so; No is the default, so
    // that Enter does not write it. CVS's message quotes the binding, in the ANSI code page.
    const std::string refusal = tarnmoss::ReadCvsroot(*binding).problem;
    if (!refusal.empty() &&
        MessageBox(L"CVS cannot use the new CVSROOT:\n" + tarnmoss::wide::FromAnsi(refusal) +
                       L"\n\nWrite it into the Root files all the same?",
                   L"Warning", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      FocusOn(*textEntry_);
      return false;
    }
    job.newRoot = *binding;
  }
  return true;
}

void CWizardDlg::OnStop() {
  // Any window can send the Stop button's command; only a run has a use for it.
  if (!run_) return;
  HoldRun();
  const bool stop = MessageBox(L"Abort operation?", L"request", MB_YESNO | MB_ICONQUESTION) == IDYES;
  // A quit confirmed meanwhile has ended the run with the window.
  if (!run_) return;
  if (stop) run_->Stop();
  ReleaseRun();
}

void CWizardDlg::OnBrowse() {
  BROWSEINFOW browse{};
  browse.hwndOwner = m_hWnd;
  browse.lpszTitle = L"Select directory";
  const OwnedPidl chosen(::SHBrowseForFolderW(&browse));
  if (!chosen) return;
  // A virtual folder has no path: the box keeps what it had. A path may be as long as the
  // system allows.
  std::wstring path(fw::kLongestPath, L'\0');
  if (!::SHGetPathFromIDListEx(chosen.get(), path.data(), fw::kLongestPath, GPFIDL_DEFAULT)) return;
  path.resize(path.find(L'\0'));
  textEntry_->SetWindowText(path);
}
