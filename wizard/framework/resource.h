#pragma once
// Where the program's resources live, and string resources as std::wstring.

#include <windows.h>

#include <string>

namespace fw {

// The executable's own module: the resources are linked into it.
HINSTANCE ResourceModule();
// The string resource, or the empty text when there is none.
std::wstring LoadResourceString(UINT id);

}  // namespace fw
