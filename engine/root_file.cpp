#include "engine/root_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/log_text.h"
#include "engine/repository_path.h"
#include "engine/text.h"

namespace tarnmoss {

namespace {

// A text-mode first line ends at the first raw LF, NUL or Ctrl-Z, so nothing past it is read.
bool EndsFirstLine(std::string_view chunk) {
  return chunk.find_first_of(std::string_view("\n\0\x1a", 3)) != std::string_view::npos;
}

// The file's bytes, read until its end, until a chunk satisfies `enough`, or until they are
// more than the limit (kTooLong, the bytes read so far kept).
ReadStatus ReadBytes(const fs::Folder& folder, const std::string& name, std::size_t limit,
                     std::string& bytes, bool (*enough)(std::string_view chunk) = nullptr) {
  fs::File file(folder, name);
  if (!file.IsOpen()) return file.IsMissing() ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  char chunk[4096];
  for (;;) {
    const long long got = file.Read(chunk, sizeof chunk);
    if (got < 0) return ReadStatus::kUnreadable;
    if (got == 0) return ReadStatus::kRead;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return ReadStatus::kTooLong;
    if (enough != nullptr && enough({chunk, static_cast<std::size_t>(got)})) return ReadStatus::kRead;
  }
}

bool HoldsCurrentBinding(const JobRecord& job, const FirstLine& line) {
  if (line.status != ReadStatus::kRead) return false;
  const std::string& text = line.text;
  if (text == job.currentRoot) return true;
  return job.currentRootNamed && text.size() == job.currentRoot.size() + 1 && text.back() == '\n' &&
         text.compare(0, job.currentRoot.size(), job.currentRoot) == 0;
}

// A verdict line to log once the Root's own line is logged.
struct VerdictLine {
  Verdict verdict;
  std::string path;
};

// The Repository file beside the Root at rootPath, which is rewritten or already holds the new
// binding, when it names the old repository path or a folder below it as an absolute path: it
// follows the repository to the new path. Its line, if any, comes after the Root's.
std::optional<VerdictLine> FollowRepository(JobRecord& job, const fs::Folder& folder,
                                            const std::string& rootPath) {
  const std::string oldPath = RepositoryPath(job.currentRoot);
  const std::string newPath = RepositoryPath(job.newRoot);
  if (oldPath.empty() || newPath.empty() || oldPath == newPath) return std::nullopt;
  // CVS writes the name so; where a file system ignores case, the system finds any other.
  const std::string name = "Repository";
  const std::string path = rootPath.substr(0, rootPath.rfind(fs::kSeparator) + 1) + name;
  std::string content;
  const ReadStatus read = ReadBytes(folder, name, kMaxBindingLength, content);
  if (read == ReadStatus::kMissing) return std::nullopt;
  if (read != ReadStatus::kRead) return VerdictLine{Verdict::kError, path};
  const std::optional<std::string> moved = MovedRepository(content, oldPath, newPath);
  if (!moved) return std::nullopt;
  if (job.dryRun) return VerdictLine{Verdict::kRepositoryWouldMove, path};
  return VerdictLine{folder.ReplaceContent(name, *moved) ? Verdict::kRepositoryMoved
                                                         : Verdict::kError,
                     path};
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
  // Only the CR LF that ends it shrinks a first line as it is decoded, so a raw line longer
  // than the limit and that pair is too long whatever follows.
  std::string raw;
  line.status = ReadBytes(folder, name, limit + 2, raw, EndsFirstLine);
  if (line.status == ReadStatus::kMissing || line.status == ReadStatus::kUnreadable) return line;
  line.text = DecodeFirstLine(raw);
  line.status = ReadStatus::kRead;
  if (line.text.size() > limit) {
    line.status = ReadStatus::kTooLong;
    line.text.clear();
  }
  return line;
}

FirstLine ReadOwnBinding(JobRecord& job) {
  FirstLine line;
  line.status = ReadStatus::kUnreadable;
  const fs::Folder& folder = HeldChosenFolder(job);
  const EntryLookup cvs = FindEntryName(folder, job.adminFolderName, {"CVS", "cvs"});
  if (cvs.result == EntryLookup::Result::kAbsent) line.status = ReadStatus::kMissing;
  if (cvs.result != EntryLookup::Result::kFound) return line;
  const fs::Folder cvsFolder = folder.OpenChild(cvs.name);
  const EntryLookup root = FindEntryName(cvsFolder, job.rootFileName, {"Root", "root"});
  if (root.result == EntryLookup::Result::kAbsent) line.status = ReadStatus::kMissing;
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
  if (line.status == ReadStatus::kMissing) return false;
  Verdict verdict;
  std::optional<VerdictLine> repository;
  if (line.status == ReadStatus::kUnreadable) {
    verdict = Verdict::kError;
  } else if (!HoldsCurrentBinding(job, line)) {
    verdict = Verdict::kSkipped;
    // Exactly as a run writes it: its Repository may still wait for its move.
    if (line.status == ReadStatus::kRead && line.text == job.newRoot)
      repository = FollowRepository(job, folder, path);
  } else {
    // The Repository before its Root, so that the chosen folder's own Root stays the last
    // write of a run: killed between the two, the rerun still finds the old binding there.
    repository = FollowRepository(job, folder, path);
    if (job.dryRun)
      verdict = Verdict::kWouldModify;
    else
      verdict = folder.ReplaceContent(name, EncodeTextMode(job.newRoot)) ? Verdict::kModified
                                                                          : Verdict::kError;
  }
  Report(job, log, verdict, path);
  if (repository) Report(job, log, repository->verdict, repository->path);
  return true;
}

void ForCvsRootFile(JobRecord& job, ProgressLog& log, const fs::Folder& cvsFolder,
                    const std::string& cvsPath, const RootFileStep& step) {
  const std::string path = cvsPath + fs::kSeparator + job.rootFileName;
  if (cvsFolder.IsOpen()) {
    // The spellings checkouts use are simply opened; the folder is listed only without them.
    for (const char* spelling : {"Root", "root"})
      if (SameEntryName(spelling, job.rootFileName) && step(log, cvsFolder, spelling, path)) return;
    const EntryLookup root = FindEntryName(cvsFolder, job.rootFileName, {});
    if (root.result == EntryLookup::Result::kAbsent) return;
    // Listed but not there to open (a link to nothing): an error, not a folder without a Root.
    if (root.result == EntryLookup::Result::kFound && step(log, cvsFolder, root.name, path)) return;
  }
  Report(job, log, Verdict::kError, path);
}

void RebindCvsFolder(JobRecord& job, ProgressLog& log, const fs::Folder& cvsFolder,
                     const std::string& cvsPath) {
  ForCvsRootFile(job, log, cvsFolder, cvsPath,
                 [&job](ProgressLog& stepLog, const fs::Folder& folder, const std::string& name,
                        const std::string& path) {
                   return RebindRootFile(job, stepLog, folder, name, path);
                 });
}

}  // namespace tarnmoss
