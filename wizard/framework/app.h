#pragma once
// The application object: one global instance whose InitInstance is the program.

#include <windows.h>

#include <string>

#include "wizard/framework/message_map.h"
#include "wizard/framework/wnd.h"

namespace fw {

// The standard help command, sent by F1.
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() = 0;
  // The command handling of the application (ID_HELP and what the map adds).
  bool OnCmdMsg(UINT id);
  // Asks the help viewer for the help file named like the executable, when one exists.
  void OnHelp();

  // Not owned: the dialog that InitInstance runs.
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;

 protected:
  virtual const MessageMap* GetMessageMap() const;
  static const MessageMap messageMap;
};

CWinApp* AfxGetApp();

// The help file named like the executable: its path with the extension ".HLP".
std::wstring HelpFilePath(const std::wstring& modulePath);

}  // namespace fw
