// The run's log as the window's thread takes it over: whole lines in pieces of a size.

#include "wizard/run/whole_lines.h"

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

// With "a\r\n" at 3 bytes and "bb\r\n" at 4, a limit of 7 takes both lines, while 6 takes only the
// first.
TEST(WholeLinesTest, PiecesAreWholeLinesOfAtMostTheSize) {
  const PieceCase cases[] = {
      {"everything fits", "a\r\nbb\r\nccc", 100, "a\r\nbb\r\nccc"},
      {"two lines fit exactly", "a\r\nbb\r\nccc\r\n", 7, "a\r\nbb\r\n"},
      {"a line that does not fit waits", "a\r\nbb\r\nccc\r\n", 6, "a\r\n"},
      {"the first line goes even when too long", "aaaa\r\nb\r\n", 2, "aaaa\r\n"},
      {"a text without a line end goes whole", "abcdef", 3, "abcdef"},
  };
  for (const PieceCase& piece : cases) {
    SCOPED_TRACE(piece.name);
    // A copy, because TakeWholeLines cuts the piece from the string it is given.
    std::string gathered = piece.gathered;
    EXPECT_EQ(TakeWholeLines(gathered, piece.maxBytes), piece.piece);
    // Piece and remainder joined must give the input again: nothing lost, doubled or reordered.
    EXPECT_EQ(piece.piece + gathered, piece.gathered);
  }
}

}  // namespace
