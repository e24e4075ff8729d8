#pragma once
// A dialog on a resource template with its own modal loop and a message map.

#include <windows.h>

#include "wizard/framework/message_map.h"
#include "wizard/framework/wnd.h"

namespace fw {

class CDataExchange {
 public:
  explicit CDataExchange(HWND dialog) : dialog_(dialog) {}
  HWND dialog() const { return dialog_; }

 private:
  HWND dialog_;
};

// Binds a template item to a control object (not owned: the dialog destroys it).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  CDialog(UINT templateId, CWnd* parent);
  ~CDialog() override;

  // Creates the window, runs the modal loop until the window is destroyed or the dialog
  // ended, and returns the end code (IDCANCEL when the window was destroyed, -1 when it could
  // not be created).
  INT_PTR DoModal();
  void EndDialog(int result);
  UINT TemplateId() const { return templateId_; }
  // Moves the focus to the control as Tab does: an edit box gets its text selected and a push
  // button becomes the default one while it has the focus.
  void GotoDlgCtrl(CWnd& control);

 protected:
  virtual const MessageMap* GetMessageMap() const;
  virtual void DoDataExchange(CDataExchange* dx);
  // Binds the controls and centres the window; TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // May a quit request end the modal loop now? One that comes while not waits until it may.
  virtual bool MayEnd() const { return true; }
  // A message the modal loop has taken, before the dialog manager sees it: true when the
  // dialog has handled it, and the loop drops it.
  virtual bool PreTranslateMessage(const MSG&) { return false; }
  // From inside a handler: let the dialog manager handle the current message as well.
  void Default();

  static const MessageMap messageMap;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  CWnd* parent_;
  bool modalRunning_ = false;
  int endCode_ = IDCANCEL;
  bool defaultRequested_ = false;
};

}  // namespace fw
