#include "wizard/framework/resource.h"

namespace fw {

HINSTANCE ResourceModule() { return GetModuleHandleW(nullptr); }

std::wstring LoadResourceString(UINT id) {
  // A string resource holds at most 65535 characters.
  std::wstring text(65536, L'\0');
  const int length = LoadStringW(ResourceModule(), id, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

}  // namespace fw
