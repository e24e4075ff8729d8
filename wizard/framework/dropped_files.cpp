#include "wizard/framework/dropped_files.h"

namespace fw {

std::vector<std::wstring> DroppedFiles::Names() const {
  std::vector<std::wstring> names;
  const UINT count = ::DragQueryFileW(drop_, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // A path may be as long as the system allows: asked for its length first.
    const UINT length = ::DragQueryFileW(drop_, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    name.resize(::DragQueryFileW(drop_, i, name.data(), length + 1));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace fw
