#include "engine/root_file.h"

#include <algorithm>
#include <optional>

#include "engine/log_text.h"
#include "engine/repository_path.h"
#include "engine/text.h"

namespace tarnmoss {

namespace {

// A text-mode first line ends at the first raw LF, NUL or Ctrl-Z, so nothing past it is read.
bool EndsFirstLine(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] == '\n' || data[i] == '\0' || data[i] == '\x1a') return true;
  return false;
}

// The file's bytes, when it can be read and holds no more than the limit.
FirstLine::Status ReadWholeFile(const fs::Folder& folder, const std::string& name,
                                std::size_t limit, std::string& content) {
  fs::File file(folder, name);
  if (!file.IsOpen())
    return file.IsMissing() ? FirstLine::Status::kMissing : FirstLine::Status::kUnreadable;
  char chunk[4096];
  for (;;) {
    const long long got = file.Read(chunk, sizeof chunk);
    if (got < 0) return FirstLine::Status::kUnreadable;
    if (got == 0) return FirstLine::Status::kRead;
    content.append(chunk, static_cast<std::size_t>(got));
    if (content.size() > limit) return FirstLine::Status::kTooLong;
  }
}

bool HoldsCurrentBinding(const JobRecord& job, const FirstLine& line) {
  if (line.status != FirstLine::Status::kRead) return false;
  const std::string& text = line.text;
  if (text == job.currentRoot) return true;
  return job.currentRootNamed && text.size() == job.currentRoot.size() + 1 && text.back() == '\n' &&
         text.compare(0, job.currentRoot.size(), job.currentRoot) == 0;
}

// The Repository file beside a rewritten Root, when it names the old repository path or a
// folder below it as an absolute path: it follows the repository to the new path. Beside a Root
// that already held the new binding (a run killed between the two moves), one already below the
// new path is left as it is.
void FollowRepository(JobRecord& job, ProgressLog& log, const fs::Folder& folder,
                      const std::string& folderPath, bool rootWasNew) {
  const std::string oldPath = RepositoryPath(job.currentRoot);
  const std::string newPath = RepositoryPath(job.newRoot);
  if (oldPath.empty() || newPath.empty() || oldPath == newPath) return;
  // CVS writes the name so; where a file system ignores case, the system finds any other.
  const std::string name = "Repository";
  const std::string path = folderPath + name;
  std::string content;
  const FirstLine::Status read = ReadWholeFile(folder, name, kMaxBindingLength, content);
  if (read == FirstLine::Status::kMissing) return;
  if (read != FirstLine::Status::kRead) {
    Report(job, log, Verdict::kError, path);
    return;
  }
  if (rootWasNew && MovedRepository(content, newPath, newPath)) return;
  const std::optional<std::string> moved = MovedRepository(content, oldPath, newPath);
  if (!moved) return;
  Verdict verdict = Verdict::kRepositoryWouldMove;
  if (!job.dryRun)
    verdict = folder.ReplaceContent(name, *moved) ? Verdict::kRepositoryMoved : Verdict::kError;
  Report(job, log, verdict, path);
}

}  // namespace

EntryLookup FindEntryName(const fs::Folder& folder, const std::string& name,
                          std::initializer_list<const char*> usualSpellings) {
  for (const char* spelling : usualSpellings)
    if (SameEntryName(spelling, name) && folder.Has(spelling))
      return {EntryLookup::Result::kFound, spelling};
  std::vector<fs::DirEntry> entries;
  if (!folder.List(entries)) return {EntryLookup::Result::kUnlistable, {}};
  for (fs::DirEntry& entry : entries)
    if (SameEntryName(entry.name, name))
      return {EntryLookup::Result::kFound, std::move(entry.name)};
  return {EntryLookup::Result::kAbsent, {}};
}

FirstLine ReadFirstLine(const fs::Folder& folder, const std::string& name, std::size_t limit) {
  FirstLine line;
  fs::File file(folder, name);
  if (!file.IsOpen()) {
    line.status = file.IsMissing() ? FirstLine::Status::kMissing : FirstLine::Status::kUnreadable;
    return line;
  }
  // Only the CR LF that ends it shrinks a first line as it is decoded, so a raw line longer
  // than the limit and that pair is too long whatever follows.
  const std::size_t rawLimit = limit + 2;
  std::string raw;
  char chunk[4096];
  for (;;) {
    const long long got = file.Read(chunk, sizeof chunk);
    if (got < 0) {
      line.status = FirstLine::Status::kUnreadable;
      return line;
    }
    if (got == 0) break;
    raw.append(chunk, static_cast<std::size_t>(got));
    if (EndsFirstLine(chunk, static_cast<std::size_t>(got)) || raw.size() > rawLimit) break;
  }
  line.text = DecodeFirstLine(raw);
  line.status = FirstLine::Status::kRead;
  if (line.text.size() > limit) {
    line.status = FirstLine::Status::kTooLong;
    line.text.clear();
  }
  return line;
}

FirstLine ReadOwnBinding(JobRecord& job) {
  FirstLine line;
  line.status = FirstLine::Status::kUnreadable;
  const fs::Folder& folder = HeldChosenFolder(job);
  const EntryLookup cvs = FindEntryName(folder, job.adminFolderName, {"CVS", "cvs"});
  if (cvs.result == EntryLookup::Result::kAbsent) line.status = FirstLine::Status::kMissing;
  if (cvs.result != EntryLookup::Result::kFound) return line;
  const fs::Folder cvsFolder = folder.OpenChild(cvs.name);
  const EntryLookup root = FindEntryName(cvsFolder, job.rootFileName, {"Root", "root"});
  if (root.result == EntryLookup::Result::kAbsent) line.status = FirstLine::Status::kMissing;
  if (root.result != EntryLookup::Result::kFound) return line;
  return ReadFirstLine(cvsFolder, root.name, kMaxBindingLength);
}

bool RebindRootFile(JobRecord& job, ProgressLog& log, const fs::Folder& folder,
                    const std::string& name, const std::string& path) {
  // A line longer than both bindings can equal neither; a named binding may match with a
  // line end.
  const FirstLine line =
      ReadFirstLine(folder, name,
                    std::max(job.currentRoot.size() + (job.currentRootNamed ? 1 : 0),
                             job.newRoot.size()));
  if (line.status == FirstLine::Status::kMissing) return false;
  Verdict verdict;
  bool rewritten = false;
  bool alreadyNew = false;
  if (line.status == FirstLine::Status::kUnreadable) {
    verdict = Verdict::kError;
  } else if (!HoldsCurrentBinding(job, line)) {
    verdict = Verdict::kSkipped;
    // Exactly as a run writes it: its Repository may still wait for its move.
    alreadyNew = line.status == FirstLine::Status::kRead && line.text == job.newRoot;
  } else if (job.dryRun || folder.ReplaceContent(name, EncodeTextMode(job.newRoot))) {
    verdict = job.dryRun ? Verdict::kWouldModify : Verdict::kModified;
    rewritten = true;
  } else {
    verdict = Verdict::kError;
  }
  Report(job, log, verdict, path);
  if (rewritten || alreadyNew)
    FollowRepository(job, log, folder, path.substr(0, path.rfind(fs::kSeparator) + 1), alreadyNew);
  return true;
}

void ForCvsRootFile(JobRecord& job, ProgressLog& log, const fs::Folder& cvsFolder,
                    const std::string& cvsPath, const RootFileStep& step) {
  const std::string path = cvsPath + fs::kSeparator + job.rootFileName;
  if (cvsFolder.IsOpen()) {
    // The spellings checkouts use are simply opened; the folder is listed only without them.
    for (const char* spelling : {"Root", "root"})
      if (SameEntryName(spelling, job.rootFileName) && step(cvsFolder, spelling, path)) return;
    const EntryLookup root = FindEntryName(cvsFolder, job.rootFileName, {});
    if (root.result == EntryLookup::Result::kAbsent) return;
    // Listed but not there to open (a link to nothing): an error, not a folder without a Root.
    if (root.result == EntryLookup::Result::kFound && step(cvsFolder, root.name, path)) return;
  }
  Report(job, log, Verdict::kError, path);
}

void RebindCvsFolder(JobRecord& job, ProgressLog& log, const fs::Folder& cvsFolder,
                     const std::string& cvsPath) {
  ForCvsRootFile(job, log, cvsFolder, cvsPath,
                 [&job, &log](const fs::Folder& folder, const std::string& name,
                              const std::string& path) {
                   return RebindRootFile(job, log, folder, name, path);
                 });
}

}  // namespace tarnmoss
