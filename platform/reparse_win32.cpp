#include "platform/reparse_win32.h"

namespace tarnmoss::fs {

bool IsLink(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  // Reparse point tags: "Name surrogate bit. If this bit is set, the file or directory represents
  // another named entity in the system." A tag without it stands for the entry's own content.
  return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

EntryKind KindOf(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return EntryKind::kFile;
  return IsLink(attributes, reparseTag) ? EntryKind::kFolderLink : EntryKind::kFolder;
}

}  // namespace tarnmoss::fs
