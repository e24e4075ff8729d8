#pragma once
// Reading and rebinding CVS Root files in open folders.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

#include "engine/binding_change.h"
#include "engine/job_record.h"
#include "engine/progress.h"
#include "platform/fs.h"

namespace tarnmoss {

// No CVSROOT comes near this; a longer first line in the chosen folder is refused.
constexpr std::size_t kMaxBindingLength = 64 * 1024;

// How a read of a file ended.
enum class ReadStatus { kRead, kMissing, kUnreadable, kTooLong };

struct FirstLine {
  ReadStatus status = ReadStatus::kMissing;
  // As a text-mode read gives it, LF included; only when read.
  std::string text;
  // The bytes that ended it in the file, CR LF or LF; empty when it has no line end.
  std::string lineEnd;
  // Why it could not be read (kUnreadable).
  fs::Cause cause;
};

struct EntryLookup {
  enum class Result { kFound, kAbsent, kUnlistable };
  Result result = Result::kAbsent;
  std::string name;
};

// The folder's entry whose name is the same name by the file system's rule (SameEntryName).
// The spellings that checkouts use are tried first, so that the folder is listed only when
// none of them exists.
EntryLookup FindEntryName(const fs::Folder& folder, const std::string& name,
                          std::initializer_list<const char*> usualSpellings);

// The first line of the named file; reading stops as soon as the line is known to be longer
// than the limit (kTooLong), so that memory stays bounded whatever the file holds.
FirstLine ReadFirstLine(const fs::Folder& folder, const std::string& name, std::size_t limit);

// The first line of the chosen folder's own Root file, read through the held folder.
FirstLine ReadOwnBinding(JobRecord& job);

// The per-file step for the named file: rewrites it as the run's change makes it when it holds
// what the change replaces, logs one verdict line with the path as given, and counts it. False,
// with nothing logged, when no file has the name. An absolute Repository path beside it follows
// the repository's move, before the Root: a Root is left ("Left until a run without errors:")
// when its Repository could not be moved, so that a Root on its new binding always means that
// its Repository is done.
bool RebindRootFile(JobRecord& job, const BindingChange& change, ProgressLog& log,
                    const fs::Folder& folder, const std::string& name, const std::string& path);

// A step for a Root file by its name in an open folder; false, with nothing done, when no
// file has the name.
using RootFileStep = std::function<bool(ProgressLog& log, const fs::Folder& folder,
                                        const std::string& name, const std::string& path)>;

// Hands the Root file of an opened CVS folder, found at the path, to the step; nothing when it
// holds none. A CVS folder that could not be opened or listed is an error of its Root file.
void ForCvsRootFile(JobRecord& job, ProgressLog& log, const fs::Folder& cvsFolder,
                    const std::string& cvsPath, const RootFileStep& step);

// RebindRootFile for the Root file of an opened CVS folder.
void RebindCvsFolder(JobRecord& job, const BindingChange& change, ProgressLog& log,
                     const fs::Folder& cvsFolder, const std::string& cvsPath);

}  // namespace tarnmoss
