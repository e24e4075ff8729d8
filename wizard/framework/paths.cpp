#include "wizard/framework/paths.h"

#include "platform/fs.h"
#include "platform/wide_text.h"

namespace fw {

bool IsFolder(const std::wstring& path) {
  return tarnmoss::fs::Folder::Open(tarnmoss::wide::ToUtf8(path)).IsOpen();
}

bool Exists(const std::wstring& path) {
  const size_t nameStart = path.find_last_of(L"\\/") + 1;
  // A path that ends in a separator names a folder.
  if (nameStart == path.size()) return IsFolder(path);
  const tarnmoss::fs::Folder folder =
      tarnmoss::fs::Folder::Open(tarnmoss::wide::ToUtf8(ParentFolder(path)));
  return folder.IsOpen() && folder.Has(tarnmoss::wide::ToUtf8(path.substr(nameStart)));
}

std::wstring ParentFolder(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  const bool driveRoot = separator == 2 && path[1] == L':';
  return path.substr(0, driveRoot ? separator + 1 : separator);
}

}  // namespace fw
