#include "platform/console_win32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

// A character outside the Basic Multilingual Plane, two UTF-16 units.
const std::wstring kPair = L"\U0001D518";

struct PieceCase {
  const char* name;
  std::wstring text;
  std::size_t most;
  std::size_t piece;
};
void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

class ConsolePieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ConsolePieceTest, NeverEndsInsideASurrogatePair) {
  const PieceCase& c = GetParam();
  EXPECT_EQ(console::PieceLength(c.text, c.most), c.piece);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ConsolePieceTest,
    ::testing::Values(PieceCase{"ShortTextWhole", L"abc", 8, 3},
                      PieceCase{"ExactlyTheMost", L"abcd", 4, 4},
                      PieceCase{"CutAtTheMost", L"abcdef", 4, 4},
                      PieceCase{"PairBeforeTheCut", L"ab" + kPair + L"cd", 4, 4},
                      PieceCase{"PairAcrossTheCut", L"abc" + kPair + L"d", 4, 3},
                      PieceCase{"PairsOnly", kPair + kPair + kPair, 3, 2},
                      // A lone half is no pair: it goes as it is.
                      PieceCase{"LoneHighHalf", L"abc\xD835" L"d", 4, 4},
                      PieceCase{"LoneLowHalfAfterTheCut", L"abc\xDD18" L"d", 4, 4}),
    testing::CaseName());

// A write that the console refuses is reported; a handle that is no console refuses it.
TEST(ConsoleWriteTest, ARefusedWriteIsReported) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  EXPECT_FALSE(console::WriteAll(write, L"lost"));
  EXPECT_TRUE(console::WriteAll(write, L"")) << "nothing to write is nothing lost";
  CloseHandle(read);
  CloseHandle(write);
}

}  // namespace
}  // namespace tarnmoss
