#pragma once
// Another program may hold a file for a moment (an indexer, a virus scanner, a shell extension):
// a move or a delete that it blocks is tried again on a short schedule before it counts as
// failed. Portable, so that the schedule and the order of the ways are tested everywhere.

#include <functional>

#include "platform/fs.h"

namespace tarnmoss::fs {

// Windows' answers that another handle holds the file: ERROR_ACCESS_DENIED (also what a move
// over a held file gives, and what a delete-pending file gives) and ERROR_SHARING_VIOLATION.
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kSharingViolation = 32;
// FileRenameInfoEx unknown to the system (before Windows 10 1709, and Wine).
constexpr unsigned long kInvalidParameter = 87;

// One try of an operation: 0 when done, else the system's error.
using Attempt = std::function<unsigned long()>;

// Runs the attempt, and again after 1, 10, 20, 40, 80, 160, 320 and 400 ms (about a second in
// all) while it fails because the file is in use, as git for Windows does. A stop asked for
// ends the wait at once (the waits are cut in slices of a few milliseconds). Returns the last
// attempt's result. Where a WaitElsewhere lives on the thread, throws FileInUse instead of the
// first wait.
unsigned long TryWhileInUse(const Attempt& attempt, const StopSignal* stop);

// Thrown by TryWhileInUse where its wait may be made on another thread.
struct FileInUse {};

// While it lives, on the thread that made it, the first move or delete that finds its file in
// use throws FileInUse rather than wait, so that the thread's other work need not wait for the
// holder: work that has changed nothing and said nothing yet can be done again elsewhere. Its
// first change (a move or a delete done), or WaitHereFromNow, ends that: from then on the thread
// waits, as the work cannot be done twice.
class WaitElsewhere {
 public:
  WaitElsewhere();
  ~WaitElsewhere();
  WaitElsewhere(const WaitElsewhere&) = delete;
  WaitElsewhere& operator=(const WaitElsewhere&) = delete;
};
// The work on this thread has said or changed something: a file in use is waited for here.
void WaitHereFromNow();

// While it lives, on the thread that made it, `begins` is called before TryWhileInUse's first
// wait and `ends` once it no longer waits, so that a pool can give what comes meanwhile to
// another thread.
class HolderWaitNotice {
 public:
  HolderWaitNotice(std::function<void()> begins, std::function<void()> ends);
  ~HolderWaitNotice();
  HolderWaitNotice(const HolderWaitNotice&) = delete;
  HolderWaitNotice& operator=(const HolderWaitNotice&) = delete;

 private:
  const std::function<void()> begins_;
  const std::function<void()> ends_;
};

// The ways a new copy is moved over a file, in the order one try takes them.
struct MoveWays {
  // FileRenameInfoEx with POSIX semantics: replaces a file that others hold with delete sharing.
  Attempt posixRename;
  // MoveFileExW with MOVEFILE_REPLACE_EXISTING.
  Attempt moveFile;
  // For a read-only file on a system that refuses to move over one: clears its attribute for
  // the move, and puts it back when the move still fails.
  Attempt clearReadOnly;
  std::function<void()> restoreReadOnly;
};

// One try of the move: the POSIX-semantics rename unless the system is known not to offer it
// (posixOffered, cleared when it refuses a plain file with ERROR_INVALID_PARAMETER), then
// MoveFileExW, then for a read-only file MoveFileExW after clearing the attribute. Returns 0 or
// the error that counts: an in-use error of any way first, so that the try is repeated.
unsigned long MoveOnce(const MoveWays& ways, bool readOnly, std::atomic<bool>& posixOffered);

}  // namespace tarnmoss::fs
