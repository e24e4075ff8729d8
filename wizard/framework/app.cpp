#include "wizard/framework/app.h"

#include <string>

#include "wizard/framework/dialog.h"
#include "wizard/framework/paths.h"

namespace fw {

namespace {

CWinApp* theOnlyApp = nullptr;

// The framework's help contexts for dialogs start here; the template id is added.
constexpr DWORD kDialogHelpBase = 0x20000;

// The module's path, or the empty text when the system cannot give it.
std::wstring ModuleFileName(HINSTANCE module) {
  std::wstring path(kLongestPath, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), kLongestPath);
  path.resize(length < kLongestPath ? length : 0);
  return path;
}

}  // namespace

const MessageMap CWinApp::messageMap{nullptr, {}};

CWinApp::CWinApp() : m_hInstance(GetModuleHandleW(nullptr)) { theOnlyApp = this; }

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

std::wstring HelpFilePath(const std::wstring& modulePath) {
  const size_t nameStart = modulePath.find_last_of(L"\\/:") + 1;
  const size_t dot = modulePath.rfind(L'.');
  const size_t stemEnd = dot != std::wstring::npos && dot >= nameStart ? dot : modulePath.size();
  return modulePath.substr(0, stemEnd) + L".HLP";
}

void CWinApp::OnHelp() {
  const std::wstring module = ModuleFileName(m_hInstance);
  if (module.empty()) return;
  const std::wstring helpFile = HelpFilePath(module);
  // Without a help file the viewer would only complain.
  if (!Exists(helpFile)) return;
  const auto* dialog = dynamic_cast<const CDialog*>(m_pMainWnd);
  const DWORD context = kDialogHelpBase + (dialog != nullptr ? dialog->TemplateId() : 0);
  WinHelpW(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, helpFile.c_str(), HELP_CONTEXT,
           context);
}

}  // namespace fw
