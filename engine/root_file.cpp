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
                     std::string& bytes, fs::Cause& why,
                     bool (*enough)(std::string_view chunk) = nullptr) {
  fs::File file(folder, name);
  if (!file.IsOpen()) {
    why = file.Failure();
    return file.IsMissing() ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  }
  char chunk[4096];
  for (;;) {
    const long long got = file.Read(chunk, sizeof chunk);
    if (got < 0) {
      why = file.Failure();
      return ReadStatus::kUnreadable;
    }
    if (got == 0) return ReadStatus::kRead;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return ReadStatus::kTooLong;
    if (enough != nullptr && enough({chunk, static_cast<std::size_t>(got)})) return ReadStatus::kRead;
  }
}

// CVS writes the name so; where a file system ignores case, the system finds any other.
const std::string kRepository = "Repository";

// What the Repository file beside a Root needs.
struct RepositoryStep {
  // kRootChanged: the Root no longer holds what it held when read (a run beside this one).
  enum class Kind { kNone, kMove, kError, kRootChanged };
  Kind kind = Kind::kNone;
  // kMove: the content it moves to; kError: why it cannot be read.
  std::string moved;
  fs::Cause cause;
  // Its content reads the same before and after the move, so the Root beside it tells.
  bool belowBoth = false;
};

// A run that moves a Repository whose content cannot tell makes both new copies before it moves
// either, the Repository's first: a copy of the Root holding its new content without a copy of
// the Repository by the same run beside it is the mark of a run stopped between the two moves
// (killed, or its Root's move failed), its Repository moved. Nothing when the folder cannot be
// listed.
std::optional<bool> MovedBeforeItsRoot(const fs::Folder& folder, const std::string& rootName,
                                       const std::string& newRoot) {
  std::vector<fs::DirEntry> entries;
  if (!folder.List(entries)) return std::nullopt;
  std::vector<std::string> repositoryCopies;
  for (const fs::DirEntry& entry : entries)
    if (std::string tag = fs::NewCopyTag(entry.name, kRepository); !tag.empty())
      repositoryCopies.push_back(std::move(tag));
  for (const fs::DirEntry& entry : entries) {
    const std::string tag = fs::NewCopyTag(entry.name, rootName);
    if (tag.empty() ||
        std::find(repositoryCopies.begin(), repositoryCopies.end(), tag) != repositoryCopies.end())
      continue;
    std::string content;
    fs::Cause ignored;
    // A copy of a run that rebound to another binding marks nothing of this one.
    if (ReadBytes(folder, entry.name, newRoot.size(), content, ignored) == ReadStatus::kRead &&
        content == newRoot)
      return true;
  }
  return false;
}

// The Repository beside a Root that holds what the change replaces (read is its first line as
// read then) or what it makes of it (read is nothing): it moves when it names the Root's old
// repository path or a folder below it as an absolute path. A Root on its new binding means
// that its Repository is done, except where the Repository still lies below the old path
// alone, as no run leaves it.
RepositoryStep PlanRepository(const RootPlan& plan, const fs::Folder& folder,
                              const std::string& rootName, const FirstLine* read) {
  RepositoryStep step;
  const std::string& oldPath = plan.oldPath;
  const std::string& newPath = plan.newPath;
  if (oldPath.empty() || newPath.empty() || oldPath == newPath) return step;
  std::string content;
  const ReadStatus status =
      ReadBytes(folder, kRepository, kMaxBindingLength, content, step.cause);
  if (status == ReadStatus::kMissing) return step;
  if (status == ReadStatus::kTooLong) step.cause.refusal = "longer than any repository path";
  if (status != ReadStatus::kRead) {
    step.kind = RepositoryStep::Kind::kError;
    return step;
  }
  std::optional<RepositoryMove> move = MovedRepository(content, oldPath, newPath);
  if (!move) return step;
  if (move->belowBoth) {
    if (read == nullptr) return step;
    const std::optional<bool> moved = MovedBeforeItsRoot(folder, rootName, plan.content);
    if (!moved) {
      step.kind = RepositoryStep::Kind::kError;
      step.cause = folder.Failure();
      return step;
    }
    if (*moved) return step;
    // A run beside this one may have moved both since the Root was read: then the Root shows
    // it now, for the marks above were read before it.
    const FirstLine now = ReadFirstLine(folder, rootName, read->text.size());
    if (now.status != ReadStatus::kRead || now.text != read->text) {
      step.kind = RepositoryStep::Kind::kRootChanged;
      return step;
    }
  }
  step.kind = RepositoryStep::Kind::kMove;
  step.moved = std::move(move->moved);
  step.belowBoth = move->belowBoth;
  return step;
}

std::string RepositoryPathBeside(const std::string& rootPath) {
  return rootPath.substr(0, rootPath.rfind(fs::kSeparator) + 1) + kRepository;
}

// A Root on its new binding whose Repository still waits for its move.
void FollowRepository(JobRecord& job, const RootPlan& plan, ProgressLog& log,
                      const fs::Folder& folder, const std::string& rootName,
                      const std::string& rootPath) {
  const RepositoryStep step = PlanRepository(plan, folder, rootName, nullptr);
  const std::string path = RepositoryPathBeside(rootPath);
  if (step.kind == RepositoryStep::Kind::kError)
    return Report(job, log, Verdict::kError, path, step.cause);
  if (step.kind != RepositoryStep::Kind::kMove) return;
  if (job.dryRun) return Report(job, log, Verdict::kRepositoryWouldMove, path);
  fs::NewCopy copy(folder, kRepository, step.moved, &job.stopAsked);
  if (copy.IsReady() && copy.MoveOver()) return Report(job, log, Verdict::kRepositoryMoved, path);
  Report(job, log, Verdict::kError, path, copy.Failure());
}

// A Root that holds what the change replaces, read so, and its Repository: both new copies are
// made and flushed first, the Repository's first, then the Repository is moved, then the Root,
// so that the Root is the folder's last write and a run stopped between the two leaves the mark
// that MovedBeforeItsRoot reads. Lines: the Root's, then the Repository's; where the
// Repository failed, its error first and the Root left.
void RebindWithRepository(JobRecord& job, const RootPlan& plan, const FirstLine& read,
                          ProgressLog& log, const fs::Folder& folder, const std::string& name,
                          const std::string& path) {
  const RepositoryStep step = PlanRepository(plan, folder, name, &read);
  const std::string repositoryPath = RepositoryPathBeside(path);
  const auto leaveRoot = [&](const fs::Cause& cause) {
    Report(job, log, Verdict::kError, repositoryPath, cause);
    Report(job, log, Verdict::kLeftForRerun, path);
  };
  if (step.kind == RepositoryStep::Kind::kError) return leaveRoot(step.cause);
  if (step.kind == RepositoryStep::Kind::kRootChanged)
    return Report(job, log, Verdict::kSkipped, path);
  const bool moves = step.kind == RepositoryStep::Kind::kMove;
  if (job.dryRun) {
    Report(job, log, Verdict::kWouldModify, path);
    if (moves) Report(job, log, Verdict::kRepositoryWouldMove, repositoryPath);
    return;
  }
  std::optional<fs::NewCopy> repository;
  if (moves) {
    repository.emplace(folder, kRepository, step.moved, &job.stopAsked);
    if (!repository->IsReady()) return leaveRoot(repository->Failure());
  }
  fs::NewCopy root(folder, name, plan.content, &job.stopAsked);
  if (!root.IsReady()) return Report(job, log, Verdict::kError, path, root.Failure());
  if (repository && !repository->MoveOver()) return leaveRoot(repository->Failure());
  if (root.MoveOver()) {
    Report(job, log, Verdict::kModified, path);
  } else {
    if (repository && step.belowBoth) root.Keep();
    Report(job, log, Verdict::kError, path, root.Failure());
  }
  if (repository) Report(job, log, Verdict::kRepositoryMoved, repositoryPath);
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
  line.status = ReadBytes(folder, name, limit + 2, raw, line.cause, EndsFirstLine);
  if (line.status == ReadStatus::kMissing || line.status == ReadStatus::kUnreadable) return line;
  line.text = DecodeFirstLine(raw);
  line.status = ReadStatus::kRead;
  if (line.text.size() > limit) {
    line.status = ReadStatus::kTooLong;
    line.text.clear();
  } else if (!line.text.empty() && line.text.back() == '\n') {
    // The first raw LF ends the line; a CR before it is the pair's.
    const std::size_t lf = raw.find('\n');
    line.lineEnd = lf > 0 && raw[lf - 1] == '\r' ? "\r\n" : "\n";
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

bool RebindRootFile(JobRecord& job, const BindingChange& change, ProgressLog& log,
                    const fs::Folder& folder, const std::string& name, const std::string& path) {
  const FirstLine line = ReadFirstLine(folder, name, change.LineLimit());
  if (line.status == ReadStatus::kMissing) return false;
  if (line.status == ReadStatus::kUnreadable) {
    Report(job, log, Verdict::kError, path, line.cause);
    return true;
  }
  const RootPlan plan = change.Plan(line);
  switch (plan.kind) {
    case RootPlan::Kind::kRewrite:
      RebindWithRepository(job, plan, line, log, folder, name, path);
      break;
    case RootPlan::Kind::kRefused:
      Report(job, log, Verdict::kError, path, plan.problem);
      break;
    case RootPlan::Kind::kDone:
      Report(job, log, Verdict::kSkipped, path);
      // Its Repository may still wait for its move.
      FollowRepository(job, plan, log, folder, name, path);
      break;
    case RootPlan::Kind::kUnusable:
      Report(job, log, Verdict::kSkipped, path, plan.problem);
      break;
    case RootPlan::Kind::kOther:
      Report(job, log, Verdict::kSkipped, path);
      break;
  }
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
  Report(job, log, Verdict::kError, path, cvsFolder.Failure());
}

void RebindCvsFolder(JobRecord& job, const BindingChange& change, ProgressLog& log,
                     const fs::Folder& cvsFolder, const std::string& cvsPath) {
  ForCvsRootFile(job, log, cvsFolder, cvsPath,
                 [&job, &change](ProgressLog& stepLog, const fs::Folder& folder,
                                 const std::string& name, const std::string& path) {
                   return RebindRootFile(job, change, stepLog, folder, name, path);
                 });
}

}  // namespace tarnmoss
