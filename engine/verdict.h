#pragma once
// What a run says about one place in the tree.

namespace tarnmoss {

// Each has its word in the log and the count it adds to (log_text.cpp holds the table).
enum class Verdict {
  kDeleted,
  kWouldDelete,
  kModified,
  kWouldModify,
  kSkipped,
  kRepositoryMoved,
  kRepositoryWouldMove,
  kError,
  kLinkNotFollowed,
  kMountPointNotEntered,
  kLeftForRerun,
};

}  // namespace tarnmoss
