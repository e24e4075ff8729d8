#pragma once
// An extended dialog template read back from the executable's resources.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace wizard_test {

struct DialogTemplateItem {
  DWORD id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, width = 0, height = 0;
  // The predefined class's atom (0x0080 is a button), or 0 for a class given by name.
  WORD classAtom = 0;
  std::string text;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, width = 0, height = 0;
  bool hasMenu = false;
  bool standardClass = false;
  std::string caption;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::string face;
  std::vector<DialogTemplateItem> items;
};

// Nothing when the resource is missing or is not an extended template.
std::optional<DialogTemplate> LoadDialogTemplate(UINT id);

}  // namespace wizard_test
