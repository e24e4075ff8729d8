/*
 * Checks the engine's text helpers on fixed inputs, byte by byte and independent of any locale.
 * Decoding and trimming run as parameterised tables whose rows name the test cases; the other
 * helpers loop over local tables or compare directly. Expectations that depend on the platform's
 * separator are derived from fs::kSeparator, so the same tables serve Windows and POSIX.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fs.h"
#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

using namespace std::string_literals;

// The texts are std::string rather than char pointers, so that a row can hold a NUL byte, written
// with the s suffix.
struct DecodeCase {
  const char* name;
  std::string raw;
  std::string line;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeFirstLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFirstLineTest, GivesTheTextModeFirstLine) {
  EXPECT_EQ(DecodeFirstLine(GetParam().raw), GetParam().line);
}

// Just the CR directly before the LF is dropped, so "abc\r\r\n" gives "abc\r\n", and the LF itself
// stays in the result. Ctrl-Z or NUL ends the text without adding a line end. The Ctrl-Z literals
// are split because the hex escape would otherwise take the letters after it as further digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, DecodeFirstLineTest,
    ::testing::Values(
        DecodeCase{"CrLfBecomesLf", "pserver:host:/cvs\r\nnext\r\n", "pserver:host:/cvs\n"},
        DecodeCase{"LfKept", "pserver:host:/cvs\nnext\n", "pserver:host:/cvs\n"},
        DecodeCase{"LoneCrStays", "a\rb\r\n", "a\rb\n"},
        DecodeCase{"CrAtTheEndStays", "abc\r", "abc\r"},
        DecodeCase{"CrBeforeCrLf", "abc\r\r\n", "abc\r\n"}, DecodeCase{"OnlyCrLf", "\r\n", "\n"},
        DecodeCase{"NoLineEnd", "abc", "abc"}, DecodeCase{"Empty", "", ""},
        DecodeCase{"CtrlZEndsText",
                   "ab\x1a"
                   "cd\n",
                   "ab"},
        DecodeCase{"CtrlZFirst",
                   "\x1a"
                   "abc\n",
                   ""},
        DecodeCase{"CtrlZAfterLine", "abc\r\n\x1a", "abc\n"},
        DecodeCase{"CtrlZAfterCr", "abc\r\x1a\n", "abc\r"},
        DecodeCase{"NulEndsLine", "ab\0cd\n"s, "ab"}, DecodeCase{"NulFirst", "\0abc\n"s, ""},
        DecodeCase{"HighBytesKept", "\xe4\xf6\xfc\xff\n", "\xe4\xf6\xfc\xff\n"}),
    testing::CaseName());

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class TrimTrailingSpaceTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTrailingSpaceTest, DropsOnlyTrailingWhiteSpace) {
  EXPECT_EQ(TrimTrailingSpace(GetParam().text), GetParam().trimmed);
}

// Trimming stops at the last byte that is no white space: the blank inside "a b" stays, and a text
// of nothing but white space becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Rules, TrimTrailingSpaceTest,
    ::testing::Values(TrimCase{"EverySpaceKind", "a b \t\n\v\f\r", "a b"},
                      TrimCase{"LeadingKept", " \ta", " \ta"}, TrimCase{"OnlySpace", " \r\n", ""},
                      TrimCase{"Empty", "", ""},
                      // No locale: a no-break space or Ctrl-Z is no white space.
                      TrimCase{"NoBreakSpaceKept", "a\xa0", "a\xa0"},
                      TrimCase{"CtrlZKept", "a\x1a", "a\x1a"}, TrimCase{"NulKept", "a\0"s, "a\0"s}),
    testing::CaseName());

TEST(EqualsIgnoringCaseTest, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // A comparison that merely sets bit 0x20 would call "@" (0x40) and "`" (0x60) equal; the rows
  // beside the letter ranges rule that out.
  const Case cases[] = {
      {"CVS", "cvs", true},
      {"Root", "rOOT", true},
      {"cvs", "cvs ", false},
      {"", "", true},
      {"cvs", "cvz", false},
      // Bytes next to the letter ranges differ from their neighbours by the case bit only.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Latin-1 letters are not folded when no locale is set.
      {"\xc4", "\xe4", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(StripTrailingSeparatorsTest, RemovesOnlyTrailingSeparators) {
  const std::string sep(1, fs::kSeparator);
  // The slash that is not this platform's separator; at the end of a path it must stay.
  const char other = fs::kSeparator == '/' ? '\\' : '/';
  struct Case {
    std::string path;
    std::string stripped;
  };
  // A path made of separators alone comes out empty, so a caller cannot tell it from an empty
  // path.
  const Case cases[] = {
      {"work" + sep + "proj" + sep + sep + sep, "work" + sep + "proj"},
      {"work" + sep + "proj", "work" + sep + "proj"},
      {sep + sep, ""},
      {"", ""},
      {sep + "proj" + std::string(1, other), sep + "proj" + std::string(1, other)},
  };
  for (const Case& c : cases) EXPECT_EQ(StripTrailingSeparators(c.path), c.stripped) << c.path;
}

TEST(EncodeTextModeTest, WritesLfAsCrLf) {
  EXPECT_EQ(EncodeTextMode("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(EncodeTextMode("a\rb"), "a\rb");
  // An LF gets its CR even when one stands before it. Decoding drops one CR again, so the text
  // survives the round trip.
  EXPECT_EQ(EncodeTextMode("\r\n"), "\r\r\n");
  EXPECT_EQ(EncodeTextMode(""), "");
}

// No name can break a log line or forge one: control characters are escaped, every other byte
// is kept as it is.
TEST(EscapeForLogTest, EscapesControlCharactersOnly) {
  const bool posix = fs::kSeparator == '/';
  struct Case {
    std::string name;
    std::string shown;
  };
  // Newline, tab and CR get their letter escapes, other control bytes three octal digits: 0x1b is
  // 27, hence \033, and 0x7f is 127, hence \177. The NUL row passes its length, 5, because a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"plain.c", "plain.c"},
      {"line\nbreak", "line\\nbreak"},
      {"\tError:\tforged", "\\tError:\\tforged"},
      {"cr\r", "cr\\r"},
      {"esc\x1b[31m", "esc\\033[31m"},
      {"del\x7f", "del\\177"},
      {std::string("nul\0x", 5), "nul\\000x"},
      {"\x01\x1f", "\\001\\037"},
      // Bytes of UTF-8 and of code pages are no control characters.
      {"\xd0\x9f\xe9\xa0\x85 \xa0\xff", "\xd0\x9f\xe9\xa0\x85 \xa0\xff"},
      // A backslash is no separator on POSIX: doubled there, so that "\\n" is never its own text.
      {"back\\slash", posix ? "back\\\\slash" : "back\\slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeForLog(c.name), c.shown) << c.shown;
    // The appending form must leave the text already there untouched and add the same escaped
    // name.
    std::string appended = "head ";
    AppendEscapedForLog(appended, c.name);
    EXPECT_EQ(appended, "head " + c.shown);
  }
}

}  // namespace
}  // namespace tarnmoss
