#include "wizard/framework/app.h"

#include <string>

#include "wizard/framework/dialog.h"

namespace fw {

namespace {

CWinApp* theOnlyApp = nullptr;

// The framework's help contexts for dialogs start here; the template id is added.
constexpr DWORD kDialogHelpBase = 0x20000;

}  // namespace

const MessageMap CWinApp::messageMap{nullptr, {}};

CWinApp::CWinApp() : m_hInstance(GetModuleHandleA(nullptr)) { theOnlyApp = this; }

CWinApp::~CWinApp() {
  if (theOnlyApp == this) theOnlyApp = nullptr;
}

CWinApp* AfxGetApp() { return theOnlyApp; }

const MessageMap* CWinApp::GetMessageMap() const { return &messageMap; }

bool CWinApp::OnCmdMsg(UINT id) {
  const MessageMapEntry* entry = FindEntry(*GetMessageMap(), WM_COMMAND, MAKEWPARAM(id, 0));
  if (entry == nullptr) return false;
  entry->handler(*this, MAKEWPARAM(id, 0), 0);
  return true;
}

std::string HelpFilePath(const std::string& modulePath) {
  const size_t nameStart = modulePath.find_last_of("\\/:") + 1;
  const size_t dot = modulePath.rfind('.');
  const size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : modulePath.size();
  return modulePath.substr(0, stemEnd) + ".HLP";
}

void CWinApp::OnHelp() {
  char module[MAX_PATH];
  const DWORD length = GetModuleFileNameA(m_hInstance, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::string helpFile = HelpFilePath(std::string(module, length));
  // Without a help file the viewer would only complain.
  if (GetFileAttributesA(helpFile.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  const auto* dialog = dynamic_cast<const CDialog*>(m_pMainWnd);
  const DWORD context = kDialogHelpBase + (dialog != nullptr ? dialog->TemplateId() : 0);
  WinHelpA(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, helpFile.c_str(), HELP_CONTEXT,
           context);
}

}  // namespace fw
