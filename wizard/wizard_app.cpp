#include "wizard/wizard_app.h"

#include "wizard/framework/command_line.h"
#include "wizard/wizard_dlg.h"

const fw::MessageMap CWizardApp::messageMap{
    &fw::CWinApp::messageMap,
    {
        fw::OnCommand(0, fw::ID_HELP, &fw::CWinApp::OnHelp),
    }};

const fw::MessageMap* CWizardApp::GetMessageMap() const { return &messageMap; }

BOOL CWizardApp::InitInstance() {
  CWizardDlg dialog;
  dialog.openedOn = fw::CommandLineArguments(::GetCommandLineW());
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog object ends with this call; nothing may point at it afterwards.
  m_pMainWnd = nullptr;
  return FALSE;
}
