// Back, Next with its checks, Stop and Browse.

#include <shlobj.h>

#include <memory>

#include "engine/folder_check.h"
#include "wizard/run_gate.h"
#include "wizard/wizard_dlg.h"

namespace {

struct PidlFree {
  void operator()(ITEMIDLIST* pidl) const { ::CoTaskMemFree(pidl); }
};
using OwnedPidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

}  // namespace

void CWizardDlg::OnBack() {
  --step;
  ShowStep();
}

void CWizardDlg::OnNext() {
  if (!ValidateStep()) return;
  ++step;
  ShowStep();
}

bool CWizardDlg::ValidateStep() {
  if (step == 0) {
    job.operation = operationBox_->GetCurSel();
    const tarnmoss::FolderProblem problem =
        tarnmoss::CheckChosenFolder(job, textEntry_->GetWindowText());
    if (problem == tarnmoss::FolderProblem::kNone) return true;
    const char* caption = problem == tarnmoss::FolderProblem::kNotManaged ? "error" : "Error";
    MessageBox(tarnmoss::FolderProblemMessage(job, problem), caption, MB_ICONERROR);
    return false;
  }
  if (step == 1 && job.operation == tarnmoss::kChangeRoot)
    job.newRoot = textEntry_->GetWindowText();
  return true;
}

void CWizardDlg::OnStop() {
  // Any window can send the Stop button's command; only a run has a gate.
  if (runGate_ == nullptr) return;
  runGate_->Hold();
  if (MessageBox("Abort operation?", "request", MB_YESNO | MB_ICONQUESTION) == IDYES) {
    runGate_->Stop();
    stopConfirmed_ = true;
  }
  runGate_->Release();
}

void CWizardDlg::OnBrowse() {
  BROWSEINFOA browse{};
  browse.hwndOwner = m_hWnd;
  browse.lpszTitle = "Select directory";
  const OwnedPidl chosen(::SHBrowseForFolderA(&browse));
  if (!chosen) return;
  // A virtual folder has no path: the box keeps what it had.
  char path[MAX_PATH];
  if (::SHGetPathFromIDListA(chosen.get(), path)) textEntry_->SetWindowText(path);
}
