#include "engine/scan.h"

#include <utility>
#include <vector>

#include "engine/log_text.h"
#include "engine/text.h"

namespace tarnmoss {

namespace {

// One folder of the walk: held open while its entries are worked through. Its path is the
// walk's one path cut to this length, so that a deep tree costs memory in its depth only.
struct Level {
  // Opened by the walk; the chosen folder is the caller's, held in `borrowed`.
  fs::Folder owned;
  const fs::Folder* borrowed = nullptr;
  std::size_t pathLength = 0;
  std::vector<fs::DirEntry> entries;
  std::size_t next = 0;

  const fs::Folder& folder() const { return borrowed != nullptr ? *borrowed : owned; }
};

bool EndsWithEntryName(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         SameEntryName(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// Logs the folder and lists it; one that cannot be opened or listed is an error of the run.
// The entries are read at once, so that only the folder's handle stays open below it.
void Enter(JobRecord& job, ProgressLog& log, Level level, const std::string& path,
           std::vector<Level>& levels) {
  LogExamining(log, path);
  level.pathLength = path.size();
  if (!level.folder().List(level.entries)) {
    Report(job, log, Verdict::kError, path);
    return;
  }
  levels.push_back(std::move(level));
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ".#NAME.REVISION", REVISION being at least two numbers joined by single dots: the copy of a
// file CVS keeps when a merge changed it. An editor's lock (".#NAME") has no revision.
bool IsCvsBackupName(std::string_view name) {
  if (name.compare(0, 2, ".#") != 0) return false;
  name.remove_prefix(2);
  int numbers = 0;
  for (std::size_t dot = name.rfind('.');
       dot != std::string_view::npos && IsDigits(name.substr(dot + 1)); dot = name.rfind('.')) {
    ++numbers;
    name = name.substr(0, dot);
  }
  return numbers >= 2 && !name.empty();
}

}  // namespace

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps) {
  if (job.stopFlag) return;
  path = StripTrailingSeparators(std::move(path));
  // An explicit stack: no depth the file system allows can overflow the machine's.
  std::vector<Level> levels;
  Level first;
  first.borrowed = &top;
  Enter(job, log, std::move(first), path, levels);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    path.resize(level.pathLength);
    fs::DirEntry& entry = level.entries[level.next++];
    pump.Pump();
    // Built only for the entries a line is written about: most files are passed over.
    const auto fullPath = [&path, &entry] { return path + fs::kSeparator + entry.name; };
    switch (entry.kind) {
      case fs::EntryKind::kFolderLink:
        Report(job, log, Verdict::kLinkNotFollowed, fullPath());
        break;
      case fs::EntryKind::kFolder: {
        const bool admin = steps.cvsFolder && SameEntryName(entry.name, job.adminFolderName);
        // A stop keeps every folder already entered going, but enters no more.
        if (!admin && job.stopFlag) break;
        fs::Folder child = level.folder().OpenChild(entry.name);
        if (child.IsOtherMount()) {
          Report(job, log, Verdict::kMountPointNotEntered, fullPath());
        } else if (admin) {
          steps.cvsFolder(std::move(child), fullPath(), levels.size() == 1);
        } else {
          path.append(1, fs::kSeparator).append(entry.name);
          Level below;
          below.owned = std::move(child);
          Enter(job, log, std::move(below), path, levels);
        }
        break;
      }
      case fs::EntryKind::kFile:
        if (steps.rootFile && SameEntryName(entry.name, job.rootFileName)) {
          const std::string rootPath = fullPath();
          if (EndsWithEntryName(rootPath, job.rootFileTail))
            steps.rootFile(level.folder(), entry.name, rootPath);
        } else if (steps.tempFile &&
                   (entry.name.compare(0, job.tempFilePrefix.size(), job.tempFilePrefix) == 0 ||
                    (job.cvsBackups && IsCvsBackupName(entry.name) &&
                     level.folder().IsRegularFile(entry.name)))) {
          steps.tempFile(level.folder(), entry.name, fullPath());
        }
        break;
    }
  }
}

}  // namespace tarnmoss
