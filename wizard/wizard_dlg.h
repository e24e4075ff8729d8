#pragma once
// The wizard dialog: the program's only window, its pages and its navigation.

#include <memory>
#include <string>
#include <vector>

#include "engine/job_record.h"
#include "wizard/framework/com.h"
#include "wizard/framework/dialog.h"
#include "wizard/framework/dpi.h"
#include "wizard/framework/gdi.h"
#include "wizard/framework/wnd.h"

class Run;
class TaskbarProgress;
struct ControlRow;

class CWizardDlg : public fw::CDialog {
 public:
  explicit CWizardDlg(fw::CWnd* parent = nullptr);
  ~CWizardDlg() override;

  tarnmoss::JobRecord job;
  int step = 0;
  int nextControlId;
  // What the wizard is opened on (the command line's items): the folder box on the first step
  // starts with their folder, as a drop of them would give it. Nothing runs before Next.
  std::vector<std::wstring> openedOn;

 protected:
  const fw::MessageMap* GetMessageMap() const override;
  void DoDataExchange(fw::CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // Escape and a default Enter end the wizard, but not while a run goes on.
  void OnOK() override;
  void OnCancel() override;
  // A quit request that comes during a run waits for it.
  bool MayEnd() const override;
  // Ctrl+A in the boxes, Escape in the log box (box_keys.cpp).
  bool PreTranslateMessage(const MSG& msg) override;

  // Window (wizard_dlg.cpp).
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnExit();
  void OnClose();
  // The window moved to a monitor of another scale.
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // The taskbar made the window's button (anew, when Explorer has restarted).
  void OnTaskbarButtonCreated();
  // A folder dropped on the window (folder_drop.cpp).
  void OnDropFiles(HDROP drop);
  // The folder of the items (a folder itself, a file the folder it is in) into the folder box
  // on the first step; false, with nothing done, on another step or without an item.
  bool ChooseFolderOf(std::vector<std::wstring> names);
  // Pages (step_pages.cpp). ShowStep builds the page of the step; the run of a final step is
  // started by the handler that leads there.
  void ShowStep();
  void ClearPageControls();
  void CreateRunControls();
  void OnOperationCloseUp();
  // The run of a final step (run_step.cpp).
  void StartRun();
  void OnTimer(UINT_PTR id);
  void EndRun();
  // Navigation (navigation.cpp).
  void OnBack();
  void OnNext();
  bool ValidateStep();
  void OnStop();
  void OnBrowse();

  static const fw::MessageMap messageMap;

 private:
  // The page of the step and the operation.
  enum class Page { kChoose, kPrepare, kCleaningRun, kRebindingRun, kEmpty };
  Page CurrentPage() const;
  void ShowChoosePage();
  // Shows the job's proposal (PrepareRebind) in both boxes.
  void ShowPreparePage();
  void ShowRunPage(const wchar_t* titleSuffix);
  // The header band's title, painted anew.
  void SetTitle(const std::wstring& title);
  // Only where the operation is one of the two.
  std::wstring OperationName() const;

  // The quit question shared by Exit and the close command.
  void AskToQuit();
  // A question during a run holds it, and the taskbar button shows it paused meanwhile.
  void HoldRun();
  void ReleaseRun();

  // Every place and size in pixels is given at 96 DPI and scaled here, from the window's DPI.
  struct Fonts {
    fw::CFont heading;
    fw::CFont control;
    fw::CFont button;
  };
  Fonts MakeFonts() const;
  // New fonts for the scale, every control at its scaled place with its font, the window
  // painted again (step_pages.cpp).
  void ApplyScale();
  void LayOut(const Fonts& fonts);
  // Focus (wizard_dlg.cpp). Whenever a page, a run or the Stop button comes or goes, or Next
  // is refused, the focus goes to the control the user works with next (after a refusal, the
  // box the message was about, its text selected), so that Tab, Enter and Escape work at once.
  // Left to the dialog manager while the dialog is not active: it brings back the focus, or
  // picks the first tab stop, when the user comes back.
  void FocusOn(fw::CWnd& control);
  // Before the control is destroyed: the dialog manager would otherwise give the focus to a
  // control of its own choice and select an edit box's whole text.
  void TakeFocusFrom(const fw::CWnd& control);
  // Page controls come before the template's buttons in the z-order, which is the tab order:
  // the page from top to bottom, then the buttons (step_pages.cpp).
  void PutBeforeButtons(fw::CWnd& control);
  // Creates a page control from its row (style and place at 96 DPI) with the control font and
  // owns it in the page list (step_pages.cpp).
  template <typename Control>
  Control* AddControl(const ControlRow& row, UINT id, const std::wstring& text = {});

  // Destroyed by the next page change or with the dialog; each with the row it is placed by.
  struct PageControl {
    std::unique_ptr<fw::CWnd> control;
    const ControlRow* row;
  };
  std::vector<PageControl> pageControls_;
  // Not owned: they point into pageControls_ (or at stopButton_) for the current page.
  fw::CComboBox* operationBox_ = nullptr;
  fw::CStatic* description_ = nullptr;
  fw::CEdit* textEntry_ = nullptr;
  fw::CButton* browseButton_ = nullptr;
  fw::CEdit* logBox_ = nullptr;
  // Lives from the run controls' creation to the run's after-scan point.
  std::unique_ptr<fw::CButton> stopButton_;

  std::wstring title_;
  fw::DpiScale scale_;
  // The template's font (the buttons') as made for the DPI the window was created at.
  LOGFONTW templateFont_{};
  UINT templateFontDpi_ = fw::DpiScale::kBaseDpi;
  Fonts fonts_;
  // A shared resource icon: never destroyed.
  HICON icon_;
  fw::CButton exitButton_;
  fw::CButton backButton_;
  fw::CButton nextButton_;

  // For the folder box's completion and the taskbar; before the taskbar, which needs it.
  fw::ComApartment comApartment_;
  std::unique_ptr<TaskbarProgress> taskbar_;

  // From the final step's start to its summary; the job belongs to the run's thread meanwhile.
  // Last: it goes before the controls and the job it uses.
  std::unique_ptr<Run> run_;
};
