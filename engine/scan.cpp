#include "engine/scan.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/held_lines.h"
#include "engine/log_text.h"
#include "engine/request_pace.h"
#include "engine/text.h"
#include "engine/work_ahead.h"

namespace tarnmoss {

namespace {

// Listings, and separately changes, done ahead of the walk and not yet taken, per thread: a few
// keep every thread busy while the walk takes one result after another.
constexpr std::size_t kAheadPerThread = 4;

bool EndsWithEntryName(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         SameEntryName(std::string_view(text).substr(text.size() - tail.size()), tail);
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
enum class Act { kNone, kCvsFolder, kRootFile, kTempFile, kBackupIfRegular };

// A step given to the threads for an entry, its lines held until the walk reaches the entry.
struct GivenAct {
  std::size_t index = 0;
  std::string path;
  HeldLines lines;
  // Given in a folder the walk had entered, and counted against the work ahead.
  bool entered = false;
  std::shared_ptr<WorkAhead::Errand> errand;
};

// A folder the walk knows of: the chosen one, or a subfolder of one it has listed.
struct FolderNode : std::enable_shared_from_this<FolderNode> {
  // Opened by the walk; the chosen folder is the caller's, held in `borrowed`.
  fs::Folder owned;
  const fs::Folder* borrowed = nullptr;
  // Where it is: the chosen folder's path, or its parent and its name there. The parent is not
  // held, so that a folder the walk can no longer reach lets go of those listed below it.
  std::string chosenPath;
  std::weak_ptr<FolderNode> parent;
  const std::string* name = nullptr;
  bool listed = false;
  std::vector<fs::DirEntry> entries;
  // With threads: by entry index, each subfolder the walk may enter, listed ahead of it.
  std::vector<std::shared_ptr<FolderNode>> subfolders;
  bool listingsGiven = false;
  std::shared_ptr<WorkAhead::Errand> listing;
  WalkPlace place;
  // Steps handed to the threads, in entry order from firstGiven on; entries before toGive have
  // been looked at.
  std::vector<std::unique_ptr<GivenAct>> given;
  std::size_t firstGiven = 0;
  std::size_t toGive = 0;

  const fs::Folder& folder() const { return borrowed != nullptr ? *borrowed : owned; }
};

// One folder of the walk, held open while its entries are worked through. Its path is the
// walk's one path cut to this length, so that a deep tree costs memory in its depth only.
struct Level {
  std::shared_ptr<FolderNode> node;
  std::size_t pathLength = 0;
  std::size_t next = 0;
};

// The path of a folder listed ahead of the walk; none when the walk can no longer reach it.
std::optional<std::string> PathOf(const FolderNode& node) {
  std::vector<std::shared_ptr<const FolderNode>> above;
  const FolderNode* at = &node;
  std::size_t length = 0;
  while (at->name != nullptr) {
    std::shared_ptr<const FolderNode> parent = at->parent.lock();
    if (!parent) return std::nullopt;
    length += at->name->size() + 1;
    above.push_back(parent);
    at = parent.get();
  }
  std::string path;
  path.reserve(at->chosenPath.size() + length);
  path = at->chosenPath;
  // Each held parent keeps the name of the folder below it.
  for (std::size_t level = above.size(); level-- > 0;)
    path.append(1, fs::kSeparator).append(level == 0 ? *node.name : *above[level - 1]->name);
  return path;
}

class Walk {
 public:
  Walk(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkSteps& steps)
      : job_(job),
        log_(log),
        pump_(pump),
        steps_(steps),
        aheadLimit_(kAheadPerThread * static_cast<std::size_t>(std::max(job.walkThreads, 1))),
        pool_(std::max(job.walkThreads, 1) - 1, aheadLimit_) {}

  void Run(const fs::Folder& top, std::string path);

 private:
  bool IsAdminFolder(const fs::DirEntry& entry) const {
    return steps_.cvsFolder && SameEntryName(entry.name, job_.adminFolderName);
  }
  Act ActFor(const fs::DirEntry& entry, const std::string& folderPath) const;
  // A step that only writes its line costs less in turn than handed over.
  bool AsksTheFileSystem(Act act) const {
    return act != Act::kNone && !(act == Act::kTempFile && steps_.tempFileOnlyLogs);
  }
  // Work goes to the threads only while that pays, while the files they may hold open leave
  // the walk the ones it needs, and while the front end can take what they make.
  bool WorkAheadPays() const {
    return pool_.HasThreads() && pace_.Slow() && roomAhead_.load(std::memory_order_relaxed) &&
           !job_.holdWorkAhead.load(std::memory_order_relaxed);
  }
  // Called as the walk's depth changes.
  void MeasureRoom();
  // Does a request here, learning from its time whether work ahead pays.
  template <typename Request>
  void Timed(Request request);
  void Await(WorkAhead::Errand& errand);
  void Do(Act act, ProgressLog& log, const fs::Folder& folder, const std::string& name,
          const std::string& path, bool inChosenFolder) const;
  void TakeAct(FolderNode& node, std::size_t index, Act act);
  void GiveActs(FolderNode& node, const std::string& folderPath, std::size_t from, bool entered);
  void ListFolder(FolderNode& node);
  void GiveListings(FolderNode& node, std::size_t from);
  // Once the threads start to pay, the folders the walk is in give them their subfolders.
  void CatchUp();
  void EnterSubfolder(std::shared_ptr<FolderNode> parent, std::size_t index);
  void EnterListed(std::shared_ptr<FolderNode> node);

  JobRecord& job_;
  ProgressLog& log_;
  EventPump& pump_;
  const WalkSteps& steps_;
  // The path of the folder whose entries are worked through, and of each as it is reached.
  std::string path_;
  // An explicit stack: no depth the file system allows can overflow the machine's.
  std::vector<Level> levels_;
  const std::size_t aheadLimit_;
  // Steps given in folders the walk has entered and not yet taken.
  std::size_t actsAhead_ = 0;
  RequestPace pace_{job_.slowRequest};
  bool wasAhead_ = false;
  // Each listing ahead holds a folder open, each step running on a thread a folder and a file.
  const std::size_t filesAhead_ =
      aheadLimit_ + 2 * static_cast<std::size_t>(std::max(job_.walkThreads, 1)) + 16;
  const std::size_t fileLimit_ = fs::OpenFileLimit();
  std::atomic<bool> roomAhead_{true};
  // Last, so that it goes first: nothing it runs outlives what it works on.
  WorkAhead pool_;
};

Act Walk::ActFor(const fs::DirEntry& entry, const std::string& folderPath) const {
  switch (entry.kind) {
    case fs::EntryKind::kFolderLink:
      return Act::kNone;
    case fs::EntryKind::kFolder:
      return IsAdminFolder(entry) ? Act::kCvsFolder : Act::kNone;
    case fs::EntryKind::kFile:
      break;
  }
  if (steps_.rootFile && SameEntryName(entry.name, job_.rootFileName))
    return EndsWithEntryName(folderPath + fs::kSeparator + entry.name, job_.rootFileTail)
               ? Act::kRootFile
               : Act::kNone;
  if (!steps_.tempFile) return Act::kNone;
  if (entry.name.compare(0, job_.tempFilePrefix.size(), job_.tempFilePrefix) == 0)
    return Act::kTempFile;
  return job_.cvsBackups && IsCvsBackupName(entry.name) ? Act::kBackupIfRegular : Act::kNone;
}

void Walk::Do(Act act, ProgressLog& log, const fs::Folder& folder, const std::string& name,
              const std::string& path, bool inChosenFolder) const {
  switch (act) {
    case Act::kCvsFolder: {
      fs::Folder cvs = folder.OpenChild(name);
      if (cvs.IsOtherMount())
        Report(job_, log, Verdict::kMountPointNotEntered, path);
      else
        steps_.cvsFolder(log, std::move(cvs), path, inChosenFolder);
      break;
    }
    case Act::kRootFile:
      steps_.rootFile(log, folder, name, path);
      break;
    case Act::kBackupIfRegular:
      if (!folder.IsRegularFile(name)) break;
      steps_.tempFile(log, folder, name, path);
      break;
    case Act::kTempFile:
      steps_.tempFile(log, folder, name, path);
      break;
    case Act::kNone:
      break;
  }
}

// The step for the entry: taken from the threads when given ahead, else done here.
void Walk::TakeAct(FolderNode& node, std::size_t index, Act act) {
  if (node.firstGiven < node.given.size() && node.given[node.firstGiven]->index == index) {
    GivenAct& given = *node.given[node.firstGiven];
    Await(*given.errand);
    given.lines.HandOn(log_);
    if (given.entered) --actsAhead_;
    node.given[node.firstGiven++].reset();
    if (node.firstGiven == node.given.size()) {
      node.given.clear();
      node.firstGiven = 0;
    }
    return;
  }
  const auto actHere = [&] {
    Do(act, log_, node.folder(), node.entries[index].name,
       path_ + fs::kSeparator + node.entries[index].name, levels_.size() == 1);
  };
  if (AsksTheFileSystem(act))
    Timed(actHere);
  else
    actHere();
}

template <typename Request>
void Walk::Timed(Request request) {
  if (!pool_.HasThreads()) return request();
  const auto start = std::chrono::steady_clock::now();
  request();
  pace_.AddOwn(std::chrono::steady_clock::now() - start);
}

void Walk::Await(WorkAhead::Errand& errand) {
  pool_.Await(errand);
  pace_.AddTaken(errand.took());
}

// Gives the threads the steps for the folder's next entries. In a folder the walk has entered a
// stop no longer keeps them from being done, and they go as far as the work ahead may; a run
// that changes nothing gives all of a folder's steps as soon as it is listed, and drops those
// of a folder the walk does not enter.
void Walk::GiveActs(FolderNode& node, const std::string& folderPath, std::size_t from,
                    bool entered) {
  node.toGive = std::max(node.toGive, from);
  WorkAhead::Errands errands;
  while (node.toGive < node.entries.size() && (!entered || actsAhead_ < aheadLimit_)) {
    const std::size_t index = node.toGive++;
    const fs::DirEntry& entry = node.entries[index];
    const Act act = ActFor(entry, folderPath);
    if (!AsksTheFileSystem(act)) continue;
    auto given = std::make_unique<GivenAct>();
    given->index = index;
    given->path = folderPath + fs::kSeparator + entry.name;
    given->entered = entered;
    given->errand = std::make_shared<WorkAhead::Errand>(
        [this, act, node = node.shared_from_this(), &entry, held = given.get()] {
          Do(act, held->lines, node->folder(), entry.name, held->path, false);
        });
    errands.push_back(given->errand);
    node.given.push_back(std::move(given));
    if (entered) ++actsAhead_;
  }
  if (!errands.empty()) pool_.Give(errands);
}

// Opens the subfolder through its parent (the chosen folder is open already) and lists it; with
// threads, gives them the listings of the subfolders the walk may enter next, and in a run that
// changes nothing the folder's steps.
void Walk::ListFolder(FolderNode& node) {
  if (node.name != nullptr) {
    const std::shared_ptr<FolderNode> parent = node.parent.lock();
    // No longer on the walk's way: nothing to list it for.
    if (!parent) return;
    node.owned = parent->folder().OpenChild(*node.name);
    if (node.owned.IsOtherMount()) return;
  }
  // The entries are read at once, so that only the folder's handle stays open below it.
  node.listed = node.folder().List(node.entries);
  if (!node.listed || !WorkAheadPays()) return;
  GiveListings(node, 0);
  // The chosen folder's own steps are done in turn: its own Root is the run's to keep for last.
  if (steps_.changesNothing && node.name != nullptr) {
    if (const std::optional<std::string> path = PathOf(node)) GiveActs(node, *path, 0, false);
  }
}

void Walk::GiveListings(FolderNode& node, std::size_t from) {
  node.listingsGiven = true;
  node.subfolders.resize(node.entries.size());
  const std::shared_ptr<FolderNode> self = node.shared_from_this();
  WorkAhead::Errands errands;
  for (std::size_t index = from; index < node.entries.size(); ++index) {
    const fs::DirEntry& entry = node.entries[index];
    if (entry.kind != fs::EntryKind::kFolder || IsAdminFolder(entry)) continue;
    auto child = std::make_shared<FolderNode>();
    child->parent = self;
    child->name = &entry.name;
    child->place = node.place.Below(index);
    // Not held by its own listing: a folder dropped with its parent is not listed.
    child->listing = std::make_shared<WorkAhead::Errand>(
        [this, weak = std::weak_ptr<FolderNode>(child)] {
          if (const std::shared_ptr<FolderNode> held = weak.lock()) ListFolder(*held);
        },
        child->place);
    errands.push_back(child->listing);
    node.subfolders[index] = std::move(child);
  }
  if (!errands.empty()) pool_.GiveListings(errands);
}

void Walk::CatchUp() {
  if (!wasAhead_) {
    wasAhead_ = true;
    for (Level& level : levels_)
      if (!level.node->listingsGiven) GiveListings(*level.node, level.next);
  }
  Level& top = levels_.back();
  if (!top.node->listingsGiven) GiveListings(*top.node, top.next);
}

void Walk::EnterSubfolder(std::shared_ptr<FolderNode> parent, std::size_t index) {
  const std::string& name = parent->entries[index].name;
  std::shared_ptr<FolderNode> child;
  if (parent->subfolders.empty() || !parent->subfolders[index]) {
    child = std::make_shared<FolderNode>();
    child->parent = parent;
    child->name = &name;
    child->place = parent->place.Below(index);
    Timed([&] { ListFolder(*child); });
  } else {
    // Taken, not shared: a parent holding its subfolders would free a deep chain by recursion.
    child = std::move(parent->subfolders[index]);
    Await(*child->listing);
    // A failure met ahead is met again in the walk's turn, as a walk without threads meets it: it
    // may have passed (a folder made readable, the open files the work ahead held).
    if (!child->listed && !child->owned.IsOtherMount()) Timed([&] { ListFolder(*child); });
  }
  if (child->owned.IsOtherMount()) {
    Report(job_, log_, Verdict::kMountPointNotEntered, path_ + fs::kSeparator + name);
    return;
  }
  path_.append(1, fs::kSeparator).append(name);
  EnterListed(std::move(child));
}

// Logs the folder; one that could not be opened or listed is an error of the run.
void Walk::EnterListed(std::shared_ptr<FolderNode> node) {
  LogExamining(log_, path_);
  if (!node->listed) {
    Report(job_, log_, Verdict::kError, path_);
    return;
  }
  Level level;
  level.node = std::move(node);
  level.pathLength = path_.size();
  levels_.push_back(std::move(level));
  MeasureRoom();
}

// Near the limit of open files the walk holds only its own, as it does without threads, so
// that a tree deeper than the limit allows ends where it ends without them.
void Walk::MeasureRoom() {
  roomAhead_.store(levels_.size() + filesAhead_ < fileLimit_, std::memory_order_relaxed);
}

void Walk::Run(const fs::Folder& top, std::string path) {
  path_ = StripTrailingSeparators(std::move(path));
  auto first = std::make_shared<FolderNode>();
  first->borrowed = &top;
  first->chosenPath = path_;
  Timed([&] { ListFolder(*first); });
  EnterListed(std::move(first));
  while (!levels_.empty()) {
    Level& level = levels_.back();
    FolderNode& node = *level.node;
    if (level.next == node.entries.size()) {
      levels_.pop_back();
      MeasureRoom();
      continue;
    }
    path_.resize(level.pathLength);
    if (WorkAheadPays()) {
      CatchUp();
      if (levels_.size() > 1) GiveActs(node, path_, level.next, true);
    } else {
      wasAhead_ = false;
    }
    const std::size_t index = level.next++;
    const fs::DirEntry& entry = node.entries[index];
    pump_.Pump();
    if (entry.kind == fs::EntryKind::kFolderLink) {
      Report(job_, log_, Verdict::kLinkNotFollowed, path_ + fs::kSeparator + entry.name);
      continue;
    }
    const Act act = ActFor(entry, path_);
    if (act != Act::kNone) {
      TakeAct(node, index, act);
    } else if (entry.kind == fs::EntryKind::kFolder && !job_.stopFlag) {
      // A stop keeps every folder already entered going, but enters no more.
      EnterSubfolder(level.node, index);
    }
  }
}

}  // namespace

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const fs::Folder& top,
                std::string path, const WalkSteps& steps) {
  if (job.stopFlag) return;
  Walk(job, log, pump, steps).Run(top, std::move(path));
}

}  // namespace tarnmoss
