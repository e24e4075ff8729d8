// Folders dropped from Explorer, or any source that gives file names, onto the window.

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/wide_text.h"
#include "wizard/framework/dropped_files.h"
#include "wizard/wizard_dlg.h"

namespace {

bool IsFolder(const std::wstring& path) {
  return tarnmoss::fs::Folder::Open(tarnmoss::wide::ToUtf8(path)).IsOpen();
}

// The folder a file is in; a drive's root keeps its separator.
std::wstring ParentFolder(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return path;
  const bool driveRoot = separator == 2 && path[1] == L':';
  return path.substr(0, driveRoot ? separator + 1 : separator);
}

// The first folder among the names; with none, the folder of the first file.
std::wstring ChosenFolder(const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (IsFolder(name)) return name;
  }
  return ParentFolder(names.front());
}

}  // namespace

void CWizardDlg::OnDropFiles(HDROP drop) {
  const fw::DroppedFiles dropped(drop);
  // Only the first step has a folder box.
  if (step != 0 || textEntry_ == nullptr) return;
  const std::vector<std::wstring> names = dropped.Names();
  if (names.empty()) return;
  textEntry_->SetWindowText(ChosenFolder(names));
  FocusOn(*textEntry_);
}
