// The process entry: the one application object, constructed before this runs, is the program.

#include <windows.h>

#include "wizard/framework/app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (fw::CWinApp* app = fw::AfxGetApp()) app->InitInstance();
  // InitInstance returns only when the program is over; there is no loop of our own after it.
  return 0;
}
