// The folder scan: one loop on the walk's thread over the tree, depth first, and the work it
// hands to threads ahead of itself. What a reader needs, each in one place:
// - KnownFolder: one record per folder the walk knows of, on its way down (levels_) or listed
//   ahead of it (in its parent's `ahead`).
// - Turn: one queue in the log's order (turns_). The walk's own lines stand in it as work done
//   already, an action handed to a thread as work to be done; WriteDoneTurns writes the done
//   work at its front.
// - toList_: one double-ended queue of the folders whose subfolders may be listed ahead, in the
//   walk's order, its next first.
// - ErrandPool: a plain executor. Every errand ends by putting itself on the finished list, and
//   the walk takes every end in one place (TakeFinished).
// - FileBudget: every folder and action the work ahead opens is reserved before and given back
//   after, so that the walk meets the open-file limit where it meets it alone.
// - RequestPace: whether handing work to the threads pays.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log_text.h"
#include "engine/text.h"
#include "engine/walk/entry_class.h"
#include "engine/walk/errand_pool.h"
#include "engine/walk/file_budget.h"
#include "engine/walk/held_lines.h"
#include "engine/walk/request_pace.h"
#include "engine/walk/scan.h"
#include "platform/in_use_retry.h"

namespace tarnmoss {

namespace walk {

namespace {

// Folders listed ahead and not yet entered (each holds its folder open), and actions handed on
// whose lines are not yet written, for each of the job's threads, the walk's own included:
// enough that while the walk waits for the next in its order, the threads go on with what
// follows (on a share, half as many left them idle a tenth of the time).
constexpr std::size_t kAheadPerThread = 8;
// Errands handed to the pool and not yet ended, for each of its threads: one running, one
// waiting for each, so that a thread that ends one finds the next while the walk is busy.
constexpr std::size_t kInServicePerThread = 2;
// Files the walk keeps for itself beyond the folders it holds: the standard streams, the chosen
// folder, and what its own action opens at once.
constexpr std::size_t kFilesKeptByWalk = 16;
// What one action may hold open at once: a CVS folder, a file, its new copy and a Repository.
constexpr std::size_t kFilesPerAction = 4;
// How often the walk gives way to the threads before it sleeps on an errand begun: on a warm
// cache the errand ends within a few turns, and a sleep and a wake-up cost more than it.
constexpr int kTurnsBeforeSleep = 64;

enum class Listing {
  kNone,        // not listed (yet), or dropped before its listing began
  kListed,
  kFailed,      // could not be opened or listed, or held an entry of unknown kind ahead
  kOtherMount,  // another file system or a bind mount: not entered
};

// A folder the walk knows of: the chosen one, or a subfolder of one that was listed.
struct KnownFolder {
  // Set when made. The parent is there while the folder may still be opened or named through
  // it: it holds those listed ahead, and below it on the walk's way lies only what the walk
  // entered from it. A folder left and kept for its actions' turns needs it no more.
  KnownFolder* parent = nullptr;
  std::size_t index = 0;  // in the parent's entries
  const fs::Folder* borrowed = nullptr;  // the chosen folder, held by the job

  // Written by its listing, on a thread or on the walk's; read by the walk once it has taken
  // the listing's end in.
  fs::Folder owned;
  Listing listing = Listing::kNone;
  std::vector<fs::DirEntry> entries;
  std::exception_ptr failure;
  std::chrono::nanoseconds took{0};
  // Any thread: the walk no longer needs it, and a listing not yet begun is left undone.
  std::atomic<bool> dropped{false};

  // The walk's thread only.
  FileHold file;
  bool inService = false;  // its listing is with the pool, its end not yet taken in
  bool inToList = false;
  bool onWay = false;  // entered: one of levels_, or left
  // Once entered: the next entry the walk takes, and the length of its path.
  std::size_t next = 0;
  std::size_t pathLength = 0;
  // The next entry whose subfolder may be listed ahead.
  std::size_t nextToGive = 0;
  // Its subfolders given to be listed ahead, in the order of their entries: those before
  // `entered` were entered (and moved out), those before `takenIn` have had their listing's end
  // taken in, in that order, so that toList_ keeps the walk's order.
  std::vector<std::unique_ptr<KnownFolder>> ahead;
  std::size_t entered = 0;
  std::size_t takenIn = 0;
  // Action turns not yet written that work in it: a folder the walk has left is kept until
  // they are (retired_).
  std::size_t turnsHeld = 0;

  const fs::Folder& folder() const { return borrowed != nullptr ? *borrowed : owned; }
  const std::string& name() const { return parent->entries[index].name; }
  bool HasAheadLeft() const { return entered < ahead.size(); }
};

// A place in the log's order: the walk's own lines, or an action's, handed to the pool (with
// the folder it works in) or made by the walk.
struct Turn {
  HeldLines lines;
  bool isAction = false;
  // The walk's thread: written when it is done; the walk's own lines are done from the start.
  bool done = true;
  // Written by the action's errand, read by the walk once it took the errand's end in.
  bool ran = false;
  std::exception_ptr failure;
  std::chrono::nanoseconds took{0};
  // What the action works in (kept until the turn is written) and may hold open.
  KnownFolder* folder = nullptr;
  FileHold files;
};

// The log of an action the walk makes itself where a file it finds in use may be waited for on
// a thread instead: once it has said something, what it said stands, so the wait is made here.
class SaidHere : public ProgressLog {
 public:
  explicit SaidHere(ProgressLog& log) : log_(log) {}
  void Append(const std::string& text) override {
    fs::WaitHereFromNow();
    log_.Append(text);
  }
  void AppendVerdict(const PlaceReport& report, const std::string& text) override {
    fs::WaitHereFromNow();
    log_.AppendVerdict(report, text);
  }
  void AtTurn(const std::function<void()>& change) override {
    fs::WaitHereFromNow();
    log_.AtTurn(change);
  }

 private:
  ProgressLog& log_;
};

// What an errand gives back at its end: a folder listed ahead, or an action's turn.
struct Finished {
  KnownFolder* listed = nullptr;
  Turn* turn = nullptr;
};

class Walk {
 public:
  Walk(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions,
       const ThreadStarter& startThread);
  // What an action or the walk throws ends the walk: once the lines before it in the walk's
  // order are written, those of every action that ran after it are, and then it is thrown.
  void Run();

 private:
  void WalkTree();
  void EnterSubfolder(KnownFolder& level, std::size_t index);
  // The folder, listed, joins the walk's way; one that could not be listed is an error.
  void Entered(std::unique_ptr<KnownFolder> folder);
  void Leave();
  void TakeAction(EntryClass entryClass, std::size_t index);
  // The action made here; false, with nothing done or said, where a thread may wait instead for
  // a file that another program holds.
  bool DoneHere(EntryClass entryClass, const KnownFolder& level, const std::string& name,
                const std::string& path);
  // The action made here, a file in use waited for here too.
  void DoWaitingHere(EntryClass entryClass, const KnownFolder& level, const std::string& name,
                     const std::string& path);
  void DoAction(EntryClass entryClass, ProgressLog& log, const fs::Folder& folder,
                const std::string& name, const std::string& path, bool inChosenFolder) const;

  // Any thread: opens the folder through its parent (the chosen folder is open already) and
  // lists it.
  static void List(KnownFolder& folder, bool ahead);
  // The walk's own listing, in its turn.
  void ListHere(KnownFolder& folder);
  template <typename Request>
  void Timed(Request request);

  // Where the walk's own lines go: to the log, or behind the turns not yet written.
  ProgressLog& Out();
  // The same for an action the walk makes itself: behind them, in a turn of its own, which
  // tells of a change even after a failure in an earlier turn.
  ProgressLog& ActionOut();
  void WriteDoneTurns();
  // Writes every turn, waiting for each in its order.
  void WriteAllTurns();

  // Work ahead.
  bool WorkAheadPays() const;
  void GiveWork();
  // The folder whose next subfolder is to be listed ahead, and that subfolder's entry; null
  // when none is.
  KnownFolder* NextToList(std::size_t& index);
  void GiveListing(KnownFolder& parent, std::size_t index, FileHold file);
  // Any thread, from the errands.
  void Finish(Finished finished);
  // The ends the errands put on the finished list, taken in.
  void TakeFinished();
  void TakeInOrder(KnownFolder& parent);
  void AddToList(KnownFolder& folder, bool beforeParent);
  void ListLevelsAhead();
  void RemoveFromList(KnownFolder& folder);
  template <typename Condition>
  void WaitUntil(Condition done);
  // The folder's subfolders listed ahead and not entered, and theirs, dropped once no listing
  // of theirs is with the pool.
  void DropAhead(KnownFolder& folder);
  // Near the limit of open files the work ahead ends all it holds, so that the walk meets the
  // limit where it meets it alone.
  void Reclaim();
  // The folder's listings ahead not yet begun are left undone: the walk needs them no more.
  static void DropListings(KnownFolder& folder);
  // Once an action failed in its turn: the lines of every action that ran after it, in the
  // walk's order; those not begun never run.
  void Abandon();

  bool InChosenFolder() const { return levels_.size() == 1; }

  JobRecord& job_;
  ProgressLog& log_;
  EventPump& pump_;
  const WalkActions& actions_;
  const std::size_t aheadLimit_;
  const std::size_t inServiceLimit_;
  // What the work ahead may hold open at once.
  const std::size_t mostAhead_;
  // First, so that it outlives every folder that holds a file of it.
  FileBudget budget_;
  // The path of the folder whose entries are worked through, and of each as it is reached.
  std::string path_;
  // An explicit stack: no depth the file system allows can overflow the machine's.
  std::vector<std::unique_ptr<KnownFolder>> levels_;
  // Folders the walk has left whose actions' turns are not yet written, in the order left:
  // the turns are written in the walk's order, so those left first go first.
  std::deque<std::unique_ptr<KnownFolder>> retired_;
  std::deque<Turn> turns_;
  std::deque<KnownFolder*> toList_;
  // Errands with the pool, folders listed ahead and not entered, action turns not written.
  std::size_t inService_ = 0;
  std::size_t listedAhead_ = 0;
  std::size_t actionsAhead_ = 0;
  bool roomMade_ = false;
  RequestPace pace_{job_.slowRequest};
  std::atomic<bool> abandoned_{false};
  // The walk ends: on an action's failure, thrown when its turn came.
  bool ending_ = false;
  bool failedInTurn_ = false;

  // Guards the finished list, to which the errands add and from which the walk takes.
  std::mutex finishedMutex_;
  std::condition_variable finishedGiven_;
  std::vector<Finished> finished_;
  bool waiting_ = false;
  std::atomic<std::size_t> finishedCount_{0};

  // Last, so that it goes first: its threads end before what their errands worked on.
  ErrandPool pool_;
};

std::size_t FileRoom() {
  const std::size_t limit = fs::OpenFileLimit();
  return limit > kFilesKeptByWalk ? limit - kFilesKeptByWalk : 0;
}

Walk::Walk(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions,
           const ThreadStarter& startThread)
    : job_(job),
      log_(log),
      pump_(pump),
      actions_(actions),
      aheadLimit_(kAheadPerThread * static_cast<std::size_t>(std::max(job.walkThreads, 1))),
      inServiceLimit_(kInServicePerThread *
                      static_cast<std::size_t>(std::max(job.walkThreads - 1, 0))),
      mostAhead_(aheadLimit_ + inServiceLimit_ * kFilesPerAction),
      budget_(FileRoom()),
      pool_(std::max(job.walkThreads, 1) - 1, startThread) {}

void Walk::Run() {
  try {
    WalkTree();
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    ending_ = true;
    for (const std::unique_ptr<KnownFolder>& level : levels_) DropListings(*level);
    // Thrown by the walk itself, or by an action it made itself: all it handed on before comes
    // first in its order, as it would alone. An earlier action that failed is thrown instead.
    if (!failedInTurn_) {
      try {
        WriteAllTurns();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failedInTurn_) Abandon();
    std::rethrow_exception(failure);
  }
}

void Walk::WalkTree() {
  path_ = StripTrailingSeparators(job_.folder);
  auto top = std::make_unique<KnownFolder>();
  top->borrowed = &HeldChosenFolder(job_);
  // Untimed: open already, it lists quicker than a folder the walk opens, and the pace judges
  // from the first of those.
  List(*top, false);
  Entered(std::move(top));
  while (!levels_.empty()) {
    if (!turns_.empty()) WriteDoneTurns();
    TakeFinished();
    // The folders the walk entered while the threads did not pay give them their subfolders
    // once they do.
    if (pace_.Slow() && !levels_.back()->inToList && WorkAheadPays()) ListLevelsAhead();
    if (!toList_.empty()) GiveWork();
    KnownFolder& level = *levels_.back();
    if (level.next == level.entries.size()) {
      Leave();
      continue;
    }
    path_.resize(level.pathLength);
    const std::size_t index = level.next++;
    const fs::DirEntry& entry = level.entries[index];
    pump_.Pump();
    switch (entry.kind) {
      case fs::EntryKind::kFolderLink:
        Report(job_, Out(), Verdict::kLinkNotFollowed, path_ + fs::kSeparator + entry.name);
        continue;
      case fs::EntryKind::kUnknown:
        // It may be a folder: what it holds cannot be reached, as a folder that cannot be
        // opened.
        Report(job_, Out(), Verdict::kError, path_ + fs::kSeparator + entry.name);
        continue;
      case fs::EntryKind::kFile:
      case fs::EntryKind::kFolder:
        break;
    }
    const EntryClass entryClass = ClassOf(job_, actions_, entry, path_);
    if (entryClass == EntryClass::kFolder) {
      // A stop keeps every folder already entered going, but enters no more.
      if (!job_.stopFlag) EnterSubfolder(level, index);
    } else if (entryClass != EntryClass::kOther) {
      TakeAction(entryClass, index);
    }
  }
  WriteAllTurns();
}

void Walk::EnterSubfolder(KnownFolder& level, std::size_t index) {
  std::unique_ptr<KnownFolder> child;
  if (level.HasAheadLeft() && level.ahead[level.entered]->index == index) {
    const KnownFolder& listed = *level.ahead[level.entered];
    WaitUntil([&listed] { return !listed.inService; });
    child = std::move(level.ahead[level.entered++]);
    --listedAhead_;
    if (child->failure) std::rethrow_exception(child->failure);
    // A failure met ahead is met again in the walk's turn, as the walk alone meets it: it may
    // have passed (a folder made readable, the open files the work ahead held).
    if (child->listing == Listing::kFailed) ListHere(*child);
  } else {
    child = std::make_unique<KnownFolder>();
    child->parent = &level;
    child->index = index;
    ListHere(*child);
  }
  if (!level.HasAheadLeft()) {
    level.ahead.clear();
    level.entered = level.takenIn = 0;
  }
  if (child->listing == Listing::kOtherMount) {
    Report(job_, Out(), Verdict::kMountPointNotEntered, path_ + fs::kSeparator + child->name());
    return;
  }
  path_.append(1, fs::kSeparator).append(child->name());
  Entered(std::move(child));
}

void Walk::Entered(std::unique_ptr<KnownFolder> folder) {
  LogExamining(Out(), path_);
  if (folder->listing != Listing::kListed) {
    Report(job_, Out(), Verdict::kError, path_, folder->folder().Failure());
    return;
  }
  folder->pathLength = path_.size();
  folder->onWay = true;
  // Its subfolders come next in the walk's order, before all else the walk knows of.
  if (!folder->inToList && WorkAheadPays()) AddToList(*folder, false);
  levels_.push_back(std::move(folder));
}

void Walk::Leave() {
  KnownFolder& level = *levels_.back();
  // A stop leaves subfolders listed ahead that the walk will not enter.
  if (level.HasAheadLeft()) DropAhead(level);
  RemoveFromList(level);
  // Closed once no action in it waits to be written.
  if (level.turnsHeld > 0) retired_.push_back(std::move(levels_.back()));
  levels_.pop_back();
}

void Walk::DoAction(EntryClass entryClass, ProgressLog& log, const fs::Folder& folder,
                    const std::string& name, const std::string& path,
                    bool inChosenFolder) const {
  switch (entryClass) {
    case EntryClass::kCvsFolder: {
      fs::Folder cvs = folder.OpenChild(name);
      if (cvs.IsOtherMount())
        Report(job_, log, Verdict::kMountPointNotEntered, path);
      else
        actions_.cvsFolder(log, std::move(cvs), path, inChosenFolder);
      break;
    }
    case EntryClass::kRootFile:
      actions_.rootFile(log, folder, name, path);
      break;
    case EntryClass::kCvsBackup: {
      // One that cannot be told from a link or a folder is an error, as a ".#." file that
      // cannot be deleted is.
      const std::optional<bool> regular = folder.IsRegularFile(name);
      if (!regular)
        Report(job_, log, Verdict::kError, path);
      else if (*regular)
        actions_.tempFile(log, folder, name, path);
      break;
    }
    case EntryClass::kTempFile:
      actions_.tempFile(log, folder, name, path);
      break;
    case EntryClass::kOther:
    case EntryClass::kFolder:
      break;
  }
}

// The action for the entry: handed to the pool when that pays, else done here. An action that
// only writes its line costs less here than handed over; the chosen folder's own run here, in
// the walk's order, for its own Root is the run's to keep for last. One done here that finds a
// file in use is handed to the pool after all, so that the holder holds up one thread, not the
// walk.
void Walk::TakeAction(EntryClass entryClass, std::size_t index) {
  KnownFolder* const level = levels_.back().get();
  const std::string& name = level->entries[index].name;
  std::string path = path_ + fs::kSeparator + name;
  if (entryClass == EntryClass::kTempFile && actions_.tempFileOnlyLogs)
    return DoAction(entryClass, ActionOut(), level->folder(), name, path, InChosenFolder());
  FileHold files;
  if (!InChosenFolder() && WorkAheadPays() && inService_ < inServiceLimit_)
    files = budget_.ReserveLeaving(kFilesPerAction, mostAhead_);
  if (!files && DoneHere(entryClass, *level, name, path)) return;
  if (!files) files = budget_.ReserveLeaving(kFilesPerAction, mostAhead_);
  // No room for it ahead: it waits here.
  if (!files) return DoWaitingHere(entryClass, *level, name, path);
  Turn& turn = turns_.emplace_back();
  turn.isAction = true;
  turn.done = false;
  turn.folder = level;
  ++level->turnsHeld;
  turn.files = std::move(files);
  ++actionsAhead_;
  ++inService_;
  Errand errand = [this, &turn, entryClass, &name, path = std::move(path)] {
    if (!abandoned_.load(std::memory_order_relaxed)) {
      turn.ran = true;
      const auto start = std::chrono::steady_clock::now();
      try {
        DoAction(entryClass, turn.lines, turn.folder->folder(), name, path, false);
      } catch (...) {
        // Thrown again on the walk's thread, in its turn.
        turn.failure = std::current_exception();
      }
      turn.took = std::chrono::steady_clock::now() - start;
    }
    Finish({nullptr, &turn});
  };
  if (!roomMade_) {
    fs::MakeRoomForOpenFiles(mostAhead_ * 2);
    roomMade_ = true;
  }
  if (!pool_.Give(errand)) errand();
  // The work ahead stays bounded: past it, the walk waits for the oldest action.
  while (actionsAhead_ > aheadLimit_) {
    WriteDoneTurns();
    Turn& first = turns_.front();
    WaitUntil([&first] { return first.done; });
    WriteDoneTurns();
  }
}

void Walk::DoWaitingHere(EntryClass entryClass, const KnownFolder& level,
                         const std::string& name, const std::string& path) {
  Timed([&] { DoAction(entryClass, ActionOut(), level.folder(), name, path, InChosenFolder()); });
}

bool Walk::DoneHere(EntryClass entryClass, const KnownFolder& level, const std::string& name,
                    const std::string& path) {
  // Only a thread of the pool may take it, and not the chosen folder's own.
  if (InChosenFolder() || pool_.Refused() || ending_) {
    DoWaitingHere(entryClass, level, name, path);
    return true;
  }
  try {
    const fs::WaitElsewhere handOnWhatIsHeld;
    SaidHere out(ActionOut());
    Timed([&] { DoAction(entryClass, out, level.folder(), name, path, false); });
    return true;
  } catch (const fs::FileInUse&) {
    return false;
  }
}

void Walk::List(KnownFolder& folder, bool ahead) {
  if (folder.borrowed == nullptr) {
    folder.owned = folder.parent->folder().OpenChild(folder.name());
    if (folder.owned.IsOtherMount()) {
      folder.listing = Listing::kOtherMount;
      return;
    }
  }
  // The entries are read at once, so that only the folder's handle stays open below it.
  folder.listing = folder.folder().List(folder.entries) ? Listing::kListed : Listing::kFailed;
  // An entry whose kind the system could not tell ahead is asked about again in the walk's
  // turn, with the folder's listing, as a listing that failed ahead is.
  if (ahead && std::any_of(folder.entries.begin(), folder.entries.end(),
                           [](const fs::DirEntry& entry) {
                             return entry.kind == fs::EntryKind::kUnknown;
                           })) {
    folder.listing = Listing::kFailed;
    folder.entries.clear();
  }
}

void Walk::ListHere(KnownFolder& folder) {
  // Opened as the walk alone opens it: what the work ahead holds goes back first if the walk
  // would meet the limit sooner for it.
  folder.owned = fs::Folder();
  folder.file.Release();
  if (budget_.Full()) Reclaim();
  folder.file = budget_.Reserve(1);
  Timed([&] { List(folder, false); });
  if (!folder.owned.IsOpen()) folder.file.Release();
}

template <typename Request>
void Walk::Timed(Request request) {
  if (pool_.Refused()) return request();
  const auto start = std::chrono::steady_clock::now();
  request();
  pace_.AddOwn(std::chrono::steady_clock::now() - start);
}

ProgressLog& Walk::Out() {
  if (turns_.empty()) return log_;
  if (turns_.back().isAction) turns_.emplace_back();
  return turns_.back().lines;
}

ProgressLog& Walk::ActionOut() {
  if (turns_.empty()) return log_;
  Turn& turn = turns_.emplace_back();
  turn.isAction = true;
  turn.ran = true;
  return turn.lines;
}

void Walk::WriteDoneTurns() {
  while (!turns_.empty() && turns_.front().done) {
    Turn& first = turns_.front();
    first.lines.HandOn(log_);
    if (first.folder != nullptr) {
      --actionsAhead_;
      --first.folder->turnsHeld;
    }
    const std::exception_ptr failure = first.failure;
    turns_.pop_front();
    while (!retired_.empty() && retired_.front()->turnsHeld == 0) retired_.pop_front();
    if (failure) {
      failedInTurn_ = true;
      std::rethrow_exception(failure);
    }
  }
}

void Walk::WriteAllTurns() {
  while (!turns_.empty()) {
    WriteDoneTurns();
    if (turns_.empty()) break;
    Turn& first = turns_.front();
    WaitUntil([&first] { return first.done; });
  }
  WaitUntil([this] { return inService_ == 0; });
}

// Work goes to the threads only while that pays, and while the front end can take what they
// make. Once the threads were found to pay, folders already given them go on giving while the
// requests turn quick and slow again (a cold disk's caches filling), until they are found not
// to pay.
bool Walk::WorkAheadPays() const {
  return !pool_.Refused() && pace_.Slow() &&
         !job_.holdWorkAhead.load(std::memory_order_relaxed) && !ending_;
}

void Walk::GiveWork() {
  if (pool_.Refused() || pace_.Resting() || ending_ ||
      job_.holdWorkAhead.load(std::memory_order_relaxed))
    return;
  while (inService_ < inServiceLimit_ && listedAhead_ < aheadLimit_) {
    std::size_t index = 0;
    KnownFolder* parent = NextToList(index);
    if (parent == nullptr) return;
    FileHold file = budget_.ReserveLeaving(1, mostAhead_);
    if (!file) {
      parent->nextToGive = index;
      return;
    }
    GiveListing(*parent, index, std::move(file));
  }
}

KnownFolder* Walk::NextToList(std::size_t& index) {
  for (auto at = toList_.begin(); at != toList_.end();) {
    KnownFolder& folder = **at;
    // On the walk's way, what it has passed is no longer ahead of it; and while the threads
    // have nothing else to do, the subfolder it enters next it lists itself: a hand-over would
    // cost more than it where it needs that listing at once, as in a chain of folders each
    // holding one. Threads at work take it ahead, so that the walk, waiting, keeps them busy.
    const bool walksNext = inService_ == 0 && folder.onWay && &folder == levels_.back().get() &&
                           folder.nextToGive <= folder.next;
    if (folder.onWay) folder.nextToGive = std::max(folder.nextToGive, folder.next);
    for (bool skip = walksNext; folder.nextToGive < folder.entries.size(); ++folder.nextToGive) {
      if (!IsFolderToEnter(job_, actions_, folder.entries[folder.nextToGive])) continue;
      if (std::exchange(skip, false)) continue;
      index = folder.nextToGive++;
      return &folder;
    }
    // Given all: it stays while listings given from it are still to be taken in, as those go
    // before it.
    if (folder.takenIn == folder.ahead.size()) {
      folder.inToList = false;
      at = toList_.erase(at);
    } else {
      ++at;
    }
  }
  return nullptr;
}

void Walk::GiveListing(KnownFolder& parent, std::size_t index, FileHold file) {
  auto child = std::make_unique<KnownFolder>();
  child->parent = &parent;
  child->index = index;
  child->file = std::move(file);
  child->inService = true;
  KnownFolder& listed = *child;
  parent.ahead.push_back(std::move(child));
  ++listedAhead_;
  ++inService_;
  Errand errand = [this, &listed] {
    if (!listed.dropped.load(std::memory_order_relaxed) &&
        !abandoned_.load(std::memory_order_relaxed)) {
      const auto start = std::chrono::steady_clock::now();
      try {
        List(listed, true);
      } catch (...) {
        // Thrown again on the walk's thread, in its turn.
        listed.failure = std::current_exception();
      }
      listed.took = std::chrono::steady_clock::now() - start;
    }
    Finish({&listed, nullptr});
  };
  if (!roomMade_) {
    fs::MakeRoomForOpenFiles(mostAhead_ * 2);
    roomMade_ = true;
  }
  if (!pool_.Give(errand)) errand();
}

void Walk::Finish(Finished finished) {
  const std::lock_guard<std::mutex> lock(finishedMutex_);
  finished_.push_back(finished);
  finishedCount_.store(finished_.size(), std::memory_order_release);
  if (waiting_) finishedGiven_.notify_one();
}

void Walk::TakeFinished() {
  if (finishedCount_.load(std::memory_order_acquire) == 0) return;
  std::vector<Finished> ends;
  {
    const std::lock_guard<std::mutex> lock(finishedMutex_);
    ends.swap(finished_);
    finishedCount_.store(0, std::memory_order_relaxed);
  }
  for (const Finished& end : ends) {
    --inService_;
    if (end.turn != nullptr) {
      Turn& turn = *end.turn;
      turn.done = true;
      turn.files.Release();
      if (turn.ran) pace_.AddTaken(turn.took);
      continue;
    }
    KnownFolder& folder = *end.listed;
    folder.inService = false;
    if (!folder.owned.IsOpen()) folder.file.Release();
    if (folder.listing != Listing::kNone) pace_.AddTaken(folder.took);
    TakeInOrder(*folder.parent);
  }
}

void Walk::TakeInOrder(KnownFolder& parent) {
  while (parent.takenIn < parent.ahead.size()) {
    const std::unique_ptr<KnownFolder>& next = parent.ahead[parent.takenIn];
    if (next && next->inService) return;
    ++parent.takenIn;
    if (next && next->listing == Listing::kListed && !next->dropped.load() && WorkAheadPays())
      AddToList(*next, true);
  }
}

void Walk::AddToList(KnownFolder& folder, bool beforeParent) {
  folder.inToList = true;
  if (!beforeParent) {
    toList_.push_front(&folder);
    return;
  }
  // Its subfolders come after those of its earlier siblings, taken in before it and so nearer
  // the front, and before the parent's own later subfolders.
  const auto parent = std::find(toList_.begin(), toList_.end(), folder.parent);
  toList_.insert(parent, &folder);
}

void Walk::ListLevelsAhead() {
  // The deepest levels not given yet: whatever else is to be listed lies after their
  // subfolders, in their ancestors' later ones. The deepest goes first.
  auto shallowest = levels_.end();
  while (shallowest != levels_.begin() && !(*std::prev(shallowest))->inToList) --shallowest;
  for (auto level = shallowest; level != levels_.end(); ++level) AddToList(**level, false);
}

void Walk::RemoveFromList(KnownFolder& folder) {
  if (!folder.inToList) return;
  folder.inToList = false;
  toList_.erase(std::find(toList_.begin(), toList_.end(), &folder));
}

template <typename Condition>
void Walk::WaitUntil(Condition done) {
  for (int turn = 0;; ++turn) {
    TakeFinished();
    if (done()) return;
    GiveWork();
    if (turn < kTurnsBeforeSleep) {
      std::this_thread::yield();
      continue;
    }
    std::unique_lock<std::mutex> lock(finishedMutex_);
    waiting_ = true;
    finishedGiven_.wait(lock, [this] { return !finished_.empty(); });
    waiting_ = false;
  }
}

void Walk::DropAhead(KnownFolder& folder) {
  std::vector<KnownFolder*> dropped;
  const auto collect = [&dropped](KnownFolder& parent, auto& self) -> void {
    for (std::size_t at = parent.entered; at < parent.ahead.size(); ++at) {
      KnownFolder& child = *parent.ahead[at];
      child.dropped.store(true, std::memory_order_relaxed);
      dropped.push_back(&child);
      self(child, self);
    }
  };
  collect(folder, collect);
  // Out of the list first, so that nothing more is given from them while the walk waits.
  for (KnownFolder* child : dropped) RemoveFromList(*child);
  WaitUntil([&dropped] {
    return std::none_of(dropped.begin(), dropped.end(),
                        [](const KnownFolder* child) { return child->inService; });
  });
  // Those given from it count: the folder's own, and theirs below them.
  listedAhead_ -= dropped.size();
  folder.ahead.clear();
  folder.entered = folder.takenIn = 0;
}

void Walk::Reclaim() {
  for (const std::unique_ptr<KnownFolder>& level : levels_)
    if (level->HasAheadLeft()) DropAhead(*level);
  WriteAllTurns();
  for (const std::unique_ptr<KnownFolder>& level : levels_) level->nextToGive = level->next;
}

void Walk::DropListings(KnownFolder& folder) {
  for (std::size_t at = folder.entered; at < folder.ahead.size(); ++at) {
    folder.ahead[at]->dropped.store(true, std::memory_order_relaxed);
    DropListings(*folder.ahead[at]);
  }
}

void Walk::Abandon() {
  abandoned_.store(true);
  WaitUntil([this] { return inService_ == 0; });
  for (Turn& turn : turns_)
    if (turn.isAction && turn.ran) turn.lines.HandOn(log_);
  turns_.clear();
}

}  // namespace

}  // namespace walk

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions,
                const walk::ThreadStarter& startThread) {
  if (job.stopFlag) return;
  walk::Walk(job, log, pump, actions, startThread).Run();
}

void ScanFolder(JobRecord& job, ProgressLog& log, EventPump& pump, const WalkActions& actions) {
  ScanFolder(job, log, pump, actions, walk::StartSystemThread);
}

}  // namespace tarnmoss
