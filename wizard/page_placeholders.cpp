// Stand-ins until the step pages and the navigation exist.

#include "wizard/wizard_dlg.h"

void CWizardDlg::ShowStep() {
  // The old step's controls go first. title_ changes only on step 0, so at step 1 it keeps
  // whatever it held before.
  ClearPageControls();
  if (step == 0) title_ = "Choose operation";
  Invalidate();
}

void CWizardDlg::ClearPageControls() { pageControls_.clear(); }

void CWizardDlg::CreateRunControls() {}

void CWizardDlg::OnOperationCloseUp() {}

void CWizardDlg::OnBack() {}

void CWizardDlg::OnNext() {}

bool CWizardDlg::ValidateStep() { return true; }

void CWizardDlg::OnStop() {}

void CWizardDlg::OnBrowse() {}
