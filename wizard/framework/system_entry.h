#pragma once
// Functions that newer Windows versions added to a system library, looked up at run time:
// linked to directly, the program would not start on a system without them.

#include <windows.h>

namespace fw {

// The library's function, or nullptr where the system lacks it. The library must be loaded.
template <typename Function>
Function* SystemEntry(const wchar_t* library, const char* name) {
  HMODULE module = ::GetModuleHandleW(library);
  return module != nullptr
             ? reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
             : nullptr;
}

}  // namespace fw
