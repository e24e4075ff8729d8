#pragma once
// What an entry of a listing is to a run: a folder the walk enters, or one of the classes of
// entries it hands to the run's actions.

#include <string>
#include <string_view>

#include "engine/job_record.h"
#include "engine/walk/scan.h"
#include "platform/fs.h"

namespace tarnmoss::walk {

enum class EntryClass {
  kOther,          // nothing for the run: a plain file, a link (logged), an unknown kind
  kFolder,         // a folder the walk enters
  kCvsFolder,      // a CVS administrative folder, handed over unentered
  kRootFile,       // a file named as a Root file whose path ends like one
  kTempFile,       // a ".#." file
  kCvsBackup,      // named as CVS names a merge's backup: handed over if it is a regular file
};

// A folder the walk enters, and may list ahead of itself.
bool IsFolderToEnter(const JobRecord& job, const WalkActions& actions, const fs::DirEntry& entry);

// The class of an entry of the folder at folderPath, for a run with these actions.
EntryClass ClassOf(const JobRecord& job, const WalkActions& actions, const fs::DirEntry& entry,
                   const std::string& folderPath);

// ".#NAME.REVISION", REVISION being at least two numbers joined by single dots: the copy of a
// file CVS keeps when a merge changed it. An editor's lock (".#NAME") has no revision.
bool IsCvsBackupName(std::string_view name);

}  // namespace tarnmoss::walk
