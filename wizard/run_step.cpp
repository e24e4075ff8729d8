// The run of a final step, as the dialog starts it, hands its log over and ends it.

#include "wizard/run/run.h"
#include "wizard/wizard_dlg.h"

void CWizardDlg::RunOperation(bool cleaning) {
  FocusOn(*stopButton_);
  run_ = std::make_unique<Run>(job, cleaning, *logBox_, m_hWnd);
}

void CWizardDlg::OnTimer(UINT_PTR id) {
  if (id == Run::kTimerId && run_ && run_->HandOver()) EndRun();
}

void CWizardDlg::EndRun() {
  const std::unique_ptr<Run> run = std::move(run_);
  // The after-scan point on this thread: the Stop button goes, then the summary shows.
  TakeFocusFrom(*stopButton_);
  stopButton_.reset();
  const std::exception_ptr failure = run->ShowSummary();
  backButton_.EnableWindow(true);
  exitButton_.EnableWindow(true);
  FocusOn(backButton_);
  if (failure) std::rethrow_exception(failure);
}
