/*
 * Application object that runs the wizard dialog modally from inside InitInstance.
 */
#pragma once

#include "wizard/framework/app.h"

class CWizardApp : public fw::CWinApp {
 public:
  BOOL InitInstance() override;

 protected:
  const fw::MessageMap* GetMessageMap() const override;
  static const fw::MessageMap messageMap;
};
