// The run's texts as the window's thread takes them over: whole lines in pieces of a size, and
// the summary held back until the run controls are gone.

#include "wizard/log_hand_over.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct PieceCase {
  const char* name;
  std::string gathered;
  std::size_t maxBytes;
  std::string piece;
};

TEST(LogHandOverTest, PiecesAreWholeLinesOfAtMostTheSize) {
  const PieceCase cases[] = {
      {"everything fits", "a\r\nbb\r\nccc", 100, "a\r\nbb\r\nccc"},
      {"two lines fit exactly", "a\r\nbb\r\nccc\r\n", 7, "a\r\nbb\r\n"},
      {"a line that does not fit waits", "a\r\nbb\r\nccc\r\n", 6, "a\r\n"},
      {"the first line goes even when too long", "aaaa\r\nb\r\n", 2, "aaaa\r\n"},
      {"a text without a line end goes whole", "abcdef", 3, "abcdef"},
  };
  for (const PieceCase& piece : cases) {
    SCOPED_TRACE(piece.name);
    LogHandOver handOver;
    handOver.Append(piece.gathered);
    EXPECT_EQ(handOver.Take(piece.maxBytes), piece.piece);
    EXPECT_EQ(handOver.Waiting(), piece.piece.size() < piece.gathered.size());
    EXPECT_EQ(piece.piece + handOver.TakeAll(), piece.gathered);
  }
}

TEST(LogHandOverTest, WhatComesAfterTheScanWaitsForTakeAll) {
  LogHandOver handOver;
  handOver.Append("Examining folder:\tC:\\w\r\n");
  handOver.HoldBack();
  handOver.Append("\r\nFinished.");
  EXPECT_EQ(handOver.Take(1000), "Examining folder:\tC:\\w\r\n");
  EXPECT_FALSE(handOver.Waiting());
  EXPECT_EQ(handOver.Take(1000), "");
  EXPECT_EQ(handOver.TakeAll(), "\r\nFinished.");
}

}  // namespace
