// The folder of what is dropped onto the window, from Explorer or any source that gives file
// names, or named on the command line (the shell's "Send To" passes the items so).

#include <algorithm>
#include <string>
#include <vector>

#include "wizard/framework/dropped_files.h"
#include "wizard/framework/paths.h"
#include "wizard/wizard_dlg.h"

namespace {

// The first folder among the names; with none, the folder of the first name where there is a
// file, or the first name itself where there is nothing (Next then says so, rather than take
// the folder it would be in).
std::wstring ChosenFolder(const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (fw::IsFolder(name)) return name;
  }
  const std::wstring& first = names.front();
  return fw::Exists(first) ? fw::ParentFolder(first) : first;
}

}  // namespace

void CWizardDlg::OnDropFiles(HDROP drop) {
  const fw::DroppedFiles dropped(drop);
  if (ChooseFolderOf(dropped.Names())) FocusOn(*textEntry_);
}

bool CWizardDlg::ChooseFolderOf(std::vector<std::wstring> names) {
  // Only the first step has a folder box.
  if (step != 0 || textEntry_ == nullptr) return false;
  names.erase(std::remove(names.begin(), names.end(), std::wstring()), names.end());
  if (names.empty()) return false;
  textEntry_->SetWindowText(ChosenFolder(names));
  return true;
}
