#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/log_text.h"
#include "engine/text.h"
#include "engine/walk/errand_pool.h"
#include "engine/walk/held_lines.h"
#include "engine/walk/request_pace.h"
#include "engine/walk/scan.h"

namespace tarnmoss {

namespace walk {

namespace {

// Listings done ahead of the walk and not yet taken, and steps given and not yet handed on,
// per thread: a few keep every thread busy while the walk takes one result after another.
constexpr std::size_t kAheadPerThread = 4;
// Files the walk keeps for itself beyond the folders it holds: the standard streams, the chosen
// folder, and what its own step opens at once.
constexpr std::size_t kFilesKeptByWalk = 16;
// Subfolders of one folder given to be listed ahead and not yet entered: enough to keep every
// thread busy with the walk's next, few enough that the work ahead holds memory in the tree's
// depth, not its width.
constexpr std::size_t kGivenAtOnce = 64;
// What one errand may hold open at once: a folder, a CVS folder in it, a file and its new copy.
constexpr std::size_t kFilesPerErrand = 4;

bool EndsWithEntryName(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         SameEntryName(std::string_view(text).substr(text.size() - tail.size()), tail);
}

bool HoldsUnknownKinds(const std::vector<fs::DirEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const fs::DirEntry& entry) {
    return entry.kind == fs::EntryKind::kUnknown;
  });
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ".#NAME.REVISION", REVISION being at least two numbers joined by single dots: the copy of a file
// CVS keeps when a merge changed it. An editor's lock (".#NAME") has no revision.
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

// What the walk does with an entry that it does not enter.
enum class Step { kNone, kCvsFolder, kRootFile, kTempFile, kBackupIfRegular };

// A folder the walk knows of: the chosen one, or a subfolder of one that was listed. Until its
// listing is awaited, whoever runs the listing alone writes to it; after, the walk's thread
// alone does, and steps on other threads read its folder and entries, which no longer change.
struct FolderNode : std::enable_shared_from_this<FolderNode> {
  // Set when made. The parent is not held, so that a folder the walk can no longer reach lets
  // go of those listed below it.
  const fs::Folder* borrowed = nullptr;
  std::weak_ptr<FolderNode> parent;
  const std::string* name = nullptr;
  WalkPlace place;
  // Written by the listing.
  fs::Folder owned;
  ErrandPool::FolderHold hold;
  bool listed = false;
  std::vector<fs::DirEntry> entries;
  // The subfolders given to be listed ahead and not yet entered, in the order of their entries,
  // and the entry from which more may be given: a wide folder gives a few at a time.
  std::vector<std::shared_ptr<FolderNode>> given;
  std::size_t nextGiven = 0;
  std::size_t givenUpTo = 0;
  bool listingsGiven = false;
  // Its entry in its parent's listing.
  std::size_t index = 0;
  std::shared_ptr<Errand> listing;

  const fs::Folder& folder() const { return borrowed != nullptr ? *borrowed : owned; }
  std::size_t GivenAhead() const { return given.size() - nextGiven; }
};

// One folder of the walk, held open while its entries are worked through. Its path is the
// walk's one path cut to this length, so that a deep tree costs memory in its depth only.
struct Level {
  std::shared_ptr<FolderNode> node;
  std::size_t pathLength = 0;
  std::size_t next = 0;
};

// A step given to the threads, and the walk's own lines that follow it in the log.
struct PendingStep {
  std::shared_ptr<Errand> errand;
  // Written by whoever runs the step.
  HeldLines lines;
  // Written by the walk's thread.
  HeldLines after;
};

class Walk {
 public:
  Walk(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkSteps& steps,
       const ThreadStarter& startThread);

  // What a step or the walk throws ends the walk: the lines of every step that ran before it
  // in the walk's order, and then those of every step that ran after it, reach the log first.
  void Run(const fs::Folder& top, std::string path);

 private:
  void WalkFrom(const fs::Folder& top, std::string path);
  // Once the walk failed: the lines of the steps pending that ran, each once it has ended; those
  // not begun are dropped. The walk's own lines go with them: they tell of no change.
  void HandOnWhatRan();
  // Any thread.
  bool IsAdminFolder(const fs::DirEntry& entry) const {
    return steps_.cvsFolder && SameEntryName(entry.name, job_.adminFolderName);
  }
  // A folder the walk enters, which the threads may list ahead of it.
  bool IsGivenAhead(const fs::DirEntry& entry) const {
    return entry.kind == fs::EntryKind::kFolder && !IsAdminFolder(entry);
  }
  Step StepFor(const fs::DirEntry& entry, const std::string& folderPath) const;
  void DoStep(Step step, ProgressLog& log, const fs::Folder& folder, const std::string& name,
              const std::string& path, bool inChosenFolder) const;
  // Work goes to the threads only while that pays, while the files they may hold open leave
  // the walk the ones it needs, and while the front end can take what they make.
  bool WorkAheadPays() const { return pace_.Slow() && WorkAheadMayGoOn(); }
  // A folder whose subfolders went to the threads gives them the rest a few at a time, as it
  // would have given them all at once, unless the threads were found not to pay: a cold disk's
  // requests turn quick and slow again as its caches fill.
  bool WorkAheadMayGoOn() const {
    return pool_.MayHaveThreads() && !pace_.Resting() && pool_.HasRoom() &&
           !job_.holdWorkAhead.load(std::memory_order_relaxed);
  }
  // The node's own listing: run by a thread ahead of the walk, or by the walk.
  void ListFolder(FolderNode& node, bool ahead);
  // The node's owner: gives the threads the listings of its subfolders from the entry on, as many
  // as the bound allows, the first left out when the walk enters it next: nothing is done ahead
  // of a walk that needs it at once, as in a chain of folders each holding one.
  void GiveListings(FolderNode& node, std::size_t from, bool walkEntersNext);
  // More of the node's subfolders, as far as the bound allows.
  void GiveMoreListings(FolderNode& node);
  static std::shared_ptr<FolderNode> MakeChild(FolderNode& parent, std::size_t index);

  // The walk's thread only.
  // The chosen folder's own steps run in turn: its own Root is the run's to keep for last.
  bool InChosenFolder() const { return levels_.size() == 1; }
  // Where the walk writes: behind the steps not yet handed on.
  ProgressLog& Out() { return pending_.empty() ? log_ : pending_.back()->after; }
  template <typename Request>
  void Timed(Request request);
  // Takes a result from the threads, learning from it whether work ahead pays.
  void Await(Errand& errand);
  void TakeStep(const std::shared_ptr<FolderNode>& node, std::size_t index, Step step);
  void HandOnFirst();
  void HandOnDone();
  void HandOnAll();
  void GiveListingsToLevels();
  void EnterSubfolder(std::shared_ptr<FolderNode> parent, std::size_t index);
  void EnterListed(std::shared_ptr<FolderNode> node);
  // Near the limit of open files the work ahead lets go of every file it holds, so that the
  // walk meets the limit where it meets it without threads.
  void Reclaim();

  JobRecord& job_;
  ProgressLog& log_;
  EventPump& pump_;
  const WalkSteps& steps_;
  const std::size_t aheadLimit_;
  // The path of the folder whose entries are worked through, and of each as it is reached.
  std::string path_;
  // An explicit stack: no depth the file system allows can overflow the machine's.
  std::vector<Level> levels_;
  std::deque<std::unique_ptr<PendingStep>> pending_;
  RequestPace pace_{job_.slowRequest};
  // Last, so that it goes first: no errand outlives what it works on.
  ErrandPool pool_;
};

std::size_t FileRoom() {
  const std::size_t limit = fs::OpenFileLimit();
  return limit > kFilesKeptByWalk ? limit - kFilesKeptByWalk : 0;
}

Walk::Walk(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkSteps& steps,
           const ThreadStarter& startThread)
    : job_(job),
      log_(log),
      pump_(pump),
      steps_(steps),
      aheadLimit_(kAheadPerThread * static_cast<std::size_t>(std::max(job.walkThreads, 1))),
      pool_({std::max(job.walkThreads, 1) - 1, aheadLimit_, FileRoom(), kFilesPerErrand},
            startThread) {}

Step Walk::StepFor(const fs::DirEntry& entry, const std::string& folderPath) const {
  switch (entry.kind) {
    case fs::EntryKind::kFolderLink:
    case fs::EntryKind::kUnknown:
      return Step::kNone;
    case fs::EntryKind::kFolder:
      return IsAdminFolder(entry) ? Step::kCvsFolder : Step::kNone;
    case fs::EntryKind::kFile:
      break;
  }
  if (steps_.rootFile && SameEntryName(entry.name, job_.rootFileName))
    return EndsWithEntryName(folderPath + fs::kSeparator + entry.name, job_.rootFileTail)
               ? Step::kRootFile
               : Step::kNone;
  if (!steps_.tempFile) return Step::kNone;
  if (entry.name.compare(0, job_.tempFilePrefix.size(), job_.tempFilePrefix) == 0)
    return Step::kTempFile;
  return job_.cvsBackups && IsCvsBackupName(entry.name) ? Step::kBackupIfRegular : Step::kNone;
}

void Walk::DoStep(Step step, ProgressLog& log, const fs::Folder& folder, const std::string& name,
                  const std::string& path, bool inChosenFolder) const {
  switch (step) {
    case Step::kCvsFolder: {
      fs::Folder cvs = folder.OpenChild(name);
      if (cvs.IsOtherMount())
        Report(job_, log, Verdict::kMountPointNotEntered, path);
      else
        steps_.cvsFolder(log, std::move(cvs), path, inChosenFolder);
      break;
    }
    case Step::kRootFile:
      steps_.rootFile(log, folder, name, path);
      break;
    case Step::kBackupIfRegular: {
      // One that cannot be told from a link or a folder is an error, as a ".#." file that
      // cannot be deleted is.
      const std::optional<bool> regular = folder.IsRegularFile(name);
      if (!regular)
        Report(job_, log, Verdict::kError, path);
      else if (*regular)
        steps_.tempFile(log, folder, name, path);
      break;
    }
    case Step::kTempFile:
      steps_.tempFile(log, folder, name, path);
      break;
    case Step::kNone:
      break;
  }
}

// Opens the subfolder through its parent (the chosen folder is open already) and lists it; with
// threads that pay, gives them the listings of its subfolders.
void Walk::ListFolder(FolderNode& node, bool ahead) {
  if (node.borrowed == nullptr) {
    const std::shared_ptr<FolderNode> parent = node.parent.lock();
    // No longer on the walk's way: nothing to list it for.
    if (!parent) return;
    node.owned = parent->folder().OpenChild(*node.name);
    if (node.owned.IsOpen()) node.hold = ErrandPool::FolderHold(pool_, ahead);
    if (node.owned.IsOtherMount()) return;
  }
  // The entries are read at once, so that only the folder's handle stays open below it.
  node.listed = node.folder().List(node.entries);
  // An entry whose kind the system could not tell ahead is asked about again in the walk's
  // turn, with the folder's listing, as a listing that failed ahead is.
  if (ahead && node.listed && HoldsUnknownKinds(node.entries)) {
    node.listed = false;
    node.entries.clear();
  }
  if (node.listed && WorkAheadPays()) GiveListings(node, 0, !ahead);
}

std::shared_ptr<FolderNode> Walk::MakeChild(FolderNode& parent, std::size_t index) {
  auto child = std::make_shared<FolderNode>();
  child->parent = parent.shared_from_this();
  child->name = &parent.entries[index].name;
  child->index = index;
  child->place = parent.place.Below(index);
  return child;
}

void Walk::GiveListings(FolderNode& node, std::size_t from, bool walkEntersNext) {
  node.listingsGiven = true;
  node.givenUpTo = from;
  if (walkEntersNext) {
    while (node.givenUpTo < node.entries.size() && !IsGivenAhead(node.entries[node.givenUpTo]))
      ++node.givenUpTo;
    if (node.givenUpTo < node.entries.size()) ++node.givenUpTo;
  }
  GiveMoreListings(node);
}

void Walk::GiveMoreListings(FolderNode& node) {
  Errands errands;
  while (node.givenUpTo < node.entries.size() && node.GivenAhead() < kGivenAtOnce) {
    const std::size_t index = node.givenUpTo++;
    if (!IsGivenAhead(node.entries[index])) continue;
    std::shared_ptr<FolderNode> child = MakeChild(node, index);
    // Not held by its own listing: a folder dropped with its parent is not listed.
    child->listing = std::make_shared<Errand>(
        Errand::Kind::kListing,
        [this, weak = std::weak_ptr<FolderNode>(child)] {
          if (const std::shared_ptr<FolderNode> held = weak.lock()) ListFolder(*held, true);
        },
        child->place);
    errands.push_back(child->listing);
    node.given.push_back(std::move(child));
  }
  // The threads start with the first work there is for them: none where the walk needs each
  // listing at once. Those the system refuses leave the walk to list them in its turn.
  if (!errands.empty() && pool_.Start()) pool_.GiveListings(errands);
}

template <typename Request>
void Walk::Timed(Request request) {
  if (!pool_.MayHaveThreads()) return request();
  const auto start = std::chrono::steady_clock::now();
  request();
  pace_.AddOwn(std::chrono::steady_clock::now() - start);
}

void Walk::Await(Errand& errand) {
  pool_.Await(errand);
  if (errand.ranOnThread())
    pace_.AddTaken(errand.took());
  else
    pace_.AddOwn(errand.took());
}

// The step for the entry: given to the threads when that pays, else done here. A step that
// only writes its line costs less here than handed over.
void Walk::TakeStep(const std::shared_ptr<FolderNode>& node, std::size_t index, Step step) {
  const std::string& name = node->entries[index].name;
  std::string path = path_ + fs::kSeparator + name;
  const bool onlyLogs = step == Step::kTempFile && steps_.tempFileOnlyLogs;
  if (onlyLogs) return DoStep(step, Out(), node->folder(), name, path, InChosenFolder());
  if (InChosenFolder() || !WorkAheadPays()) {
    Timed([&] { DoStep(step, Out(), node->folder(), name, path, InChosenFolder()); });
    return;
  }
  auto pending = std::make_unique<PendingStep>();
  pending->errand = std::make_shared<Errand>(
      Errand::Kind::kStep,
      [this, step, node, &name, path = std::move(path), lines = &pending->lines] {
        DoStep(step, *lines, node->folder(), name, path, false);
      });
  Errands given{pending->errand};
  if (pool_.Start()) pool_.GiveSteps(given);
  pending_.push_back(std::move(pending));
  // The work ahead stays bounded: past it, the walk waits for the oldest step.
  if (pending_.size() > aheadLimit_) HandOnFirst();
}

// Writes the oldest pending step's lines, and the walk's own after it, once the step is done;
// what it threw is thrown here, after the lines it wrote.
void Walk::HandOnFirst() {
  PendingStep& first = *pending_.front();
  std::exception_ptr failure;
  try {
    Await(*first.errand);
  } catch (...) {
    failure = std::current_exception();
  }
  first.lines.HandOn(log_);
  if (failure) {
    pending_.pop_front();
    std::rethrow_exception(failure);
  }
  first.after.HandOn(log_);
  pending_.pop_front();
}

void Walk::HandOnDone() {
  while (!pending_.empty() && pending_.front()->errand->Done()) HandOnFirst();
}

void Walk::HandOnAll() {
  while (!pending_.empty()) HandOnFirst();
}

// The folders the walk entered while the threads did not pay give them their subfolders now.
void Walk::GiveListingsToLevels() {
  for (auto level = levels_.rbegin(); level != levels_.rend() && !level->node->listingsGiven;
       ++level)
    GiveListings(*level->node, level->next, level == levels_.rbegin());
}

void Walk::EnterSubfolder(std::shared_ptr<FolderNode> parent, std::size_t index) {
  std::shared_ptr<FolderNode> child;
  if (parent->GivenAhead() > 0 && parent->given[parent->nextGiven]->index == index) {
    // Taken, not shared: a parent holding its subfolders would free a deep chain by recursion.
    child = std::move(parent->given[parent->nextGiven++]);
    if (parent->GivenAhead() == 0) {
      parent->given.clear();
      parent->nextGiven = 0;
    }
    Await(*child->listing);
    child->hold.Taken();
    // A failure met ahead is met again in the walk's turn, as a walk without threads meets it:
    // it may have passed (a folder made readable, the open files the work ahead held).
    if (!child->listed && !child->owned.IsOtherMount())
      Timed([&] { ListFolder(*child, false); });
  } else {
    child = MakeChild(*parent, index);
    Timed([&] { ListFolder(*child, false); });
  }
  const std::string& name = parent->entries[index].name;
  if (child->owned.IsOtherMount()) {
    Report(job_, Out(), Verdict::kMountPointNotEntered, path_ + fs::kSeparator + name);
    return;
  }
  path_.append(1, fs::kSeparator).append(name);
  EnterListed(std::move(child));
}

// Logs the folder; one that could not be opened or listed is an error of the run.
void Walk::EnterListed(std::shared_ptr<FolderNode> node) {
  LogExamining(Out(), path_);
  if (!node->listed) {
    Report(job_, Out(), Verdict::kError, path_, node->folder().Failure());
    return;
  }
  Level level;
  level.node = std::move(node);
  level.pathLength = path_.size();
  levels_.push_back(std::move(level));
  if (pool_.OverRoom() && (!pending_.empty() || pool_.HoldsAhead())) Reclaim();
}

void Walk::Reclaim() {
  HandOnAll();
  pool_.AwaitIdle();
  for (Level& level : levels_) {
    level.node->given.clear();
    level.node->nextGiven = 0;
    level.node->listingsGiven = false;
  }
}

void Walk::Run(const fs::Folder& top, std::string path) {
  try {
    WalkFrom(top, std::move(path));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    HandOnWhatRan();
    std::rethrow_exception(failure);
  }
}

void Walk::HandOnWhatRan() {
  for (const std::unique_ptr<PendingStep>& pending : pending_) {
    try {
      if (pool_.AwaitIfBegun(*pending->errand)) pending->lines.HandOn(log_);
    } catch (...) {
      // The first failure is the one the run ends on.
      pending->lines.HandOn(log_);
    }
  }
  pending_.clear();
}

void Walk::WalkFrom(const fs::Folder& top, std::string path) {
  path_ = StripTrailingSeparators(std::move(path));
  auto first = std::make_shared<FolderNode>();
  first->borrowed = &top;
  Timed([&] { ListFolder(*first, false); });
  EnterListed(std::move(first));
  while (!levels_.empty()) {
    HandOnDone();
    Level& level = levels_.back();
    if (level.next == level.node->entries.size()) {
      levels_.pop_back();
      continue;
    }
    path_.resize(level.pathLength);
    if (!level.node->listingsGiven && WorkAheadPays()) GiveListingsToLevels();
    // Given more once half of those given are taken: one hand-over for each would cost more
    // than the listing where the threads are right behind the walk.
    if (level.node->listingsGiven && level.node->GivenAhead() <= kGivenAtOnce / 2 &&
        WorkAheadMayGoOn())
      GiveMoreListings(*level.node);
    const std::size_t index = level.next++;
    const fs::DirEntry& entry = level.node->entries[index];
    pump_.Pump();
    if (entry.kind == fs::EntryKind::kFolderLink) {
      Report(job_, Out(), Verdict::kLinkNotFollowed, path_ + fs::kSeparator + entry.name);
      continue;
    }
    // It may be a folder: what it holds cannot be reached, as a folder that cannot be opened.
    if (entry.kind == fs::EntryKind::kUnknown) {
      Report(job_, Out(), Verdict::kError, path_ + fs::kSeparator + entry.name);
      continue;
    }
    const Step step = StepFor(entry, path_);
    if (step != Step::kNone) {
      TakeStep(level.node, index, step);
    } else if (entry.kind == fs::EntryKind::kFolder && !job_.stopFlag) {
      // A stop keeps every folder already entered going, but enters no more.
      EnterSubfolder(level.node, index);
    }
  }
  HandOnAll();
}

}  // namespace

}  // namespace walk

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps, const walk::ThreadStarter& startThread) {
  if (job.stopFlag) return;
  walk::Walk(job, log, pump, steps, startThread).Run(top, std::move(path));
}

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps) {
  ScanFolder(job, log, pump, top, std::move(path), steps, walk::StartSystemThread);
}

}  // namespace tarnmoss
