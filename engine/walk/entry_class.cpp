/*
 * Classifies a listing's entries by their kind, name and folder path alone, without asking the
 * file system. An action the run leaves unset switches its class off, and the entry falls to a
 * later test or to kOther.
 */
#include "engine/walk/entry_class.h"

#include "engine/text.h"

namespace tarnmoss::walk {

namespace {

bool EndsWithEntryName(const std::string& text, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter text.
  return text.size() >= tail.size() &&
         SameEntryName(std::string_view(text).substr(text.size() - tail.size()), tail);
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool IsCvsBackupName(std::string_view name) {
  if (name.compare(0, 2, ".#") != 0) return false;
  name.remove_prefix(2);
  int numbers = 0;
  // Numbers are cut from the right: ".#a.c.1.2" loses "2" and "1" and stops at "a.c", while
  // ".#a.1" yields only one.
  for (std::size_t dot = name.rfind('.');
       dot != std::string_view::npos && IsDigits(name.substr(dot + 1)); dot = name.rfind('.')) {
    ++numbers;
    name = name.substr(0, dot);
  }
  // ".#.1.2" has two numbers but leaves no name, so it is refused.
  return numbers >= 2 && !name.empty();
}

bool IsFolderToEnter(const JobRecord& job, const WalkActions& actions, const fs::DirEntry& entry) {
  return entry.kind == fs::EntryKind::kFolder &&
         !(actions.cvsFolder && SameEntryName(entry.name, job.adminFolderName));
}

EntryClass ClassOf(const JobRecord& job, const WalkActions& actions, const fs::DirEntry& entry,
                   const std::string& folderPath) {
  switch (entry.kind) {
    case fs::EntryKind::kFolderLink:
    case fs::EntryKind::kUnknown:
      return EntryClass::kOther;
    case fs::EntryKind::kFolder:
      return IsFolderToEnter(job, actions, entry) ? EntryClass::kFolder : EntryClass::kCvsFolder;
    case fs::EntryKind::kFile:
      break;
  }
  // A Root name in the wrong place ends here as kOther, without reaching the prefix test.
  if (actions.rootFile && SameEntryName(entry.name, job.rootFileName))
    return EndsWithEntryName(folderPath + fs::kSeparator + entry.name, job.rootFileTail)
               ? EntryClass::kRootFile
               : EntryClass::kOther;
  if (!actions.tempFile) return EntryClass::kOther;
  // Tested before the backup form, so a name fitting both is a kTempFile.
  if (entry.name.compare(0, job.tempFilePrefix.size(), job.tempFilePrefix) == 0)
    return EntryClass::kTempFile;
  return job.cvsBackups && IsCvsBackupName(entry.name) ? EntryClass::kCvsBackup
                                                       : EntryClass::kOther;
}

}  // namespace tarnmoss::walk
