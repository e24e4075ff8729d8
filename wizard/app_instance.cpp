// The program's one application object; WinMain finds it through AfxGetApp.

#include "wizard/wizard_app.h"

CWizardApp theApp;
