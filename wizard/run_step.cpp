// The run of a final step: the engine on a thread of its own, the log box on the window's.

#include "engine/runs.h"
#include "platform/wide_text.h"
#include "wizard/log_hand_over.h"
#include "wizard/log_pacer.h"
#include "wizard/run_gate.h"
#include "wizard/run_log.h"
#include "wizard/run_thread.h"
#include "wizard/wizard_dlg.h"

void CWizardDlg::RunOperation(bool cleaning) {
  LogHandOver handOver;
  RunLog log(*logBox_);
  LogPacer pacer(handOver, log);
  RunGate gate(job);
  runGate_ = &gate;
  stopConfirmed_ = false;
  runActive_ = true;
  FocusOn(*stopButton_);
  RunBesideWindow(
      m_hWnd,
      [&] {
        const tarnmoss::AfterScan afterScan = [&handOver] { handOver.HoldBack(); };
        if (cleaning)
          tarnmoss::RunClean(job, handOver, gate, afterScan);
        else
          tarnmoss::RunRebind(job, handOver, gate, afterScan);
      },
      pacer);
  runGate_ = nullptr;
  // The after-scan point on this thread: the Stop button goes, then the summary shows.
  TakeFocusFrom(*stopButton_);
  stopButton_.reset();
  log.Add(tarnmoss::wide::FromUtf8(handOver.TakeAll()));
  log.ShowEnd();
  runActive_ = false;
  // The user confirmed quitting while the run unwound: only now may the window go.
  if (quitPending_) {
    DestroyWindow();
    return;
  }
  backButton_.EnableWindow(true);
  exitButton_.EnableWindow(true);
  FocusOn(backButton_);
}
