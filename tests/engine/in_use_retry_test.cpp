// A move or delete that another program's handle blocks, through the seam of its attempts: the
// system's answers are given, as Wine cannot give what Windows gives (FileRenameInfoEx answers
// 87 there, and a held file refuses every move with 5 whatever its holder shares).

#include "platform/in_use_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnmoss::fs {
namespace {

// An attempt that answers from a list, then 0; it counts its calls.
struct Answers {
  std::vector<unsigned long> answers;
  std::size_t calls = 0;
  Attempt AsAttempt() {
    return [this] { return calls < answers.size() ? answers[calls++] : (++calls, 0ul); };
  }
};

TEST(TryWhileInUseTest, TriesAgainOnlyWhileTheFileIsInUse) {
  struct Case {
    const char* name;
    std::vector<unsigned long> answers;
    unsigned long result;
    std::size_t calls;
  };
  const std::vector<Case> cases = {
      {"DoneAtOnce", {}, 0, 1},
      {"HeldAMoment", {kSharingViolation, kAccessDenied, kSharingViolation}, 0, 4},
      {"OtherFailureAtOnce", {2}, 2, 1},
      {"InUseThenOtherFailure", {kAccessDenied, 3}, 3, 2},
      // The schedule ends after about a second: nine tries in all.
      {"HeldThroughout", std::vector<unsigned long>(20, kSharingViolation), kSharingViolation, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers answers{c.answers};
    const StopSignal stop{false};
    EXPECT_EQ(TryWhileInUse(answers.AsAttempt(), &stop), c.result);
    EXPECT_EQ(answers.calls, c.calls);
  }
}

// A stop does not wait for the schedule: asked before, or while a try is made.
TEST(TryWhileInUseTest, AStopEndsTheWaitAtOnce) {
  StopSignal stop{true};
  Answers held{std::vector<unsigned long>(20, kAccessDenied)};
  EXPECT_EQ(TryWhileInUse(held.AsAttempt(), &stop), kAccessDenied);
  EXPECT_EQ(held.calls, 1u);

  stop = false;
  std::size_t calls = 0;
  EXPECT_EQ(TryWhileInUse(
                [&] {
                  if (++calls == 3) stop = true;
                  return kSharingViolation;
                },
                &stop),
            kSharingViolation);
  EXPECT_EQ(calls, 3u);
}

// Where another thread may wait instead, work that has changed nothing and said nothing yet is
// handed on at its first file in use; once it has, it waits where it is.
TEST(TryWhileInUseTest, WaitsElsewhereOnlyBeforeTheFirstChange) {
  const StopSignal stop{false};
  const auto held = [&stop](bool& handedOn) {
    Answers answers{{kSharingViolation}};
    try {
      EXPECT_EQ(TryWhileInUse(answers.AsAttempt(), &stop), 0ul);
      handedOn = false;
    } catch (const FileInUse&) {
      handedOn = true;
    }
    return answers.calls;
  };
  bool handedOn = false;
  {
    const WaitElsewhere scope;
    EXPECT_EQ(held(handedOn), 1u);
    EXPECT_TRUE(handedOn) << "the first file in use";
  }
  {
    const WaitElsewhere scope;
    Answers moved;
    EXPECT_EQ(TryWhileInUse(moved.AsAttempt(), &stop), 0ul);
    EXPECT_EQ(held(handedOn), 2u);
    EXPECT_FALSE(handedOn) << "after a move done";
  }
  {
    const WaitElsewhere scope;
    WaitHereFromNow();
    EXPECT_EQ(held(handedOn), 2u);
    EXPECT_FALSE(handedOn) << "after a line written";
  }
  EXPECT_EQ(held(handedOn), 2u);
  EXPECT_FALSE(handedOn) << "on a thread that may not hand on";
}

// One try of a move: which ways it takes for what the system answers, as Windows answers.
TEST(MoveOnceTest, TakesTheWaysInTurn) {
  struct Case {
    const char* name;
    bool readOnly;
    bool posixOffered;
    std::vector<unsigned long> posix, move, clear;
    unsigned long result;
    std::string calls;
    bool posixOfferedAfter;
  };
  const std::vector<Case> cases = {
      // Windows 10 1709 and later: a file held with delete sharing is replaced at once.
      {"PosixRename", false, true, {0}, {}, {}, 0, "P", true},
      // Wine and older systems know no FileRenameInfoEx: MoveFileExW, and from then on only it.
      {"ClassUnknown", false, true, {kInvalidParameter}, {0}, {}, 0, "PM", false},
      {"KnownUnknown", false, false, {}, {0}, {}, 0, "M", false},
      // Before 1809 the read-only flag is unknown while the class is known: not taken for the
      // class's refusal.
      {"ReadOnlyFlagUnknown", true, true, {kInvalidParameter}, {0}, {}, 0, "PM", true},
      // Held without delete sharing: the try fails as in use, to be made again.
      {"HeldWithoutDeleteSharing", false, true, {kSharingViolation}, {kAccessDenied}, {},
       kSharingViolation, "PM", true},
      // A system that refuses to move over a read-only file: the attribute goes for the move.
      {"ReadOnlyRefused", true, false, {}, {kAccessDenied, 0}, {0}, 0, "MCM", false},
      // It comes back when the move still fails.
      {"ReadOnlyHeld", true, false, {}, {kAccessDenied, kAccessDenied}, {0}, kAccessDenied, "MCMR",
       false},
      {"OtherFailure", false, false, {}, {2}, {}, 2, "M", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string calls;
    std::size_t posix = 0, move = 0, clear = 0;
    const auto answer = [](const std::vector<unsigned long>& from, std::size_t& next) {
      return next < from.size() ? from[next++] : 0ul;
    };
    MoveWays ways;
    ways.posixRename = [&] { return calls += 'P', answer(c.posix, posix); };
    ways.moveFile = [&] { return calls += 'M', answer(c.move, move); };
    ways.clearReadOnly = [&] { return calls += 'C', answer(c.clear, clear); };
    ways.restoreReadOnly = [&] { calls += 'R'; };
    std::atomic<bool> posixOffered{c.posixOffered};
    EXPECT_EQ(MoveOnce(ways, c.readOnly, posixOffered), c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(posixOffered.load(), c.posixOfferedAfter);
  }
}

}  // namespace
}  // namespace tarnmoss::fs
