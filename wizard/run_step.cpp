// The run of a final step, as the dialog starts it, hands its log over and ends it.

#include <exception>
#include <string>

#include "platform/wide_text.h"
#include "wizard/run/run.h"
#include "wizard/taskbar_progress.h"
#include "wizard/wizard_dlg.h"

namespace {

std::wstring FailureText(const std::exception_ptr& failure) {
  const std::wstring text = L"The run ended on an unexpected error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return text + L": " + tarnmoss::wide::FromUtf8(error.what());
  } catch (...) {
    return text + L".";
  }
}

}  // namespace

void CWizardDlg::StartRun() {
  FocusOn(*stopButton_);
  run_ = std::make_unique<Run>(job, CurrentPage() == Page::kCleaningRun, *logBox_, m_hWnd);
  taskbar_->Show(TaskbarProgress::Look::kBusy);
}

void CWizardDlg::OnTimer(UINT_PTR id) {
  if (id == Run::kTimerId && run_ && run_->HandOver()) EndRun();
}

void CWizardDlg::EndRun() {
  const std::unique_ptr<Run> run = std::move(run_);
  // The after-scan point on this thread: the Stop button goes, then the summary shows.
  TakeFocusFrom(*stopButton_);
  stopButton_.reset();
  const Run::Outcome outcome = run->ShowSummary();
  // The run is over: its counts are the window's to read.
  taskbar_->Show(outcome.failure || job.errorCount > 0 ? TaskbarProgress::Look::kFailed
                                                       : TaskbarProgress::Look::kNone);
  backButton_.EnableWindow(true);
  exitButton_.EnableWindow(true);
  FocusOn(backButton_);
  // The log stops short of its summary, or counts errors without saying why: the user is told,
  // in one message for both.
  std::wstring message;
  if (outcome.failure) message = FailureText(outcome.failure);
  if (outcome.errors.Count() > 0)
    message += (message.empty() ? L"" : L"\n\n") + outcome.errors.Message();
  if (!message.empty()) MessageBox(message, L"Error", MB_ICONERROR);
}
