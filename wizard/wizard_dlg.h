#pragma once
// The wizard dialog: the program's only window, its pages and its navigation.

#include <memory>
#include <string>
#include <vector>

#include "engine/job_record.h"
#include "wizard/framework/dialog.h"
#include "wizard/framework/gdi.h"
#include "wizard/framework/wnd.h"

class RunGate;

class CWizardDlg : public fw::CDialog {
 public:
  explicit CWizardDlg(fw::CWnd* parent = nullptr);
  ~CWizardDlg() override;

  tarnmoss::JobRecord job;
  int step = 0;
  int nextControlId;

 protected:
  const fw::MessageMap* GetMessageMap() const override;
  void DoDataExchange(fw::CDataExchange* dx) override;
  BOOL OnInitDialog() override;

  // Window (wizard_dlg.cpp).
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnExit();
  void OnClose();
  // Pages (step_pages.cpp).
  void ShowStep();
  void ClearPageControls();
  void CreateRunControls();
  void OnOperationCloseUp();
  // The run of a final step (run_step.cpp).
  void RunOperation(bool cleaning);
  // Navigation (navigation.cpp).
  void OnBack();
  void OnNext();
  bool ValidateStep();
  void OnStop();
  void OnBrowse();

  static const fw::MessageMap messageMap;

 private:
  // The quit question shared by Exit and the close command.
  void AskToQuit();
  // Focus (wizard_dlg.cpp). Whenever a page, a run or the Stop button comes or goes, the focus
  // goes to the control the user works with next, so that Tab, Enter and Escape work at once.
  // Left to the dialog manager while the dialog is not active: it brings back the focus, or
  // picks the first tab stop, when the user comes back.
  void FocusOn(fw::CWnd& control);
  // Before the control is destroyed: the dialog manager would otherwise give the focus to a
  // control of its own choice and select an edit box's whole text.
  void TakeFocusFrom(const fw::CWnd& control);
  // Page controls come before the template's buttons in the z-order, which is the tab order:
  // the page from top to bottom, then the buttons (step_pages.cpp).
  void PutBeforeButtons(fw::CWnd& control);
  // Creates a page control at its pixel place with the control font and owns it in the page
  // list; createArgs are its id, its style and, where it has one, its text (step_pages.cpp).
  template <typename Control, typename... CreateArgs>
  Control* AddControl(int x, int y, int width, int height, CreateArgs&&... createArgs);

  // Destroyed by the next page change or with the dialog.
  std::vector<std::unique_ptr<fw::CWnd>> pageControls_;
  // Not owned: they point into pageControls_ (or at stopButton_) for the current page.
  fw::CComboBox* operationBox_ = nullptr;
  fw::CStatic* description_ = nullptr;
  fw::CEdit* textEntry_ = nullptr;
  fw::CButton* browseButton_ = nullptr;
  fw::CEdit* logBox_ = nullptr;
  // Lives from the run controls' creation to the run's after-scan point.
  std::unique_ptr<fw::CButton> stopButton_;

  std::wstring title_;
  fw::CFont headingFont_;
  fw::CFont controlFont_;
  // A shared resource icon: never destroyed.
  HICON icon_;
  fw::CButton exitButton_;
  fw::CButton backButton_;
  fw::CButton nextButton_;

  // Set while a run is on the stack; a quit confirmed then waits for the run to return.
  bool runActive_ = false;
  bool quitPending_ = false;
  // The run's gate while it runs on its own thread (not owned); during a run the job belongs
  // to that thread, so quitting asks this window's own record of a confirmed stop.
  RunGate* runGate_ = nullptr;
  bool stopConfirmed_ = false;
};
