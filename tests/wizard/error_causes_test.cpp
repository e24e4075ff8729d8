// The message at the end of a run with errors: its errors grouped by cause, most first, each
// with its first paths, whatever the count of errors and causes. The causes here are the
// layer's own fixed texts, which read the same on every system; the wizard's run tests show
// the system's.

#include "wizard/run/error_causes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide_text.h"

namespace {

using tarnmoss::fs::Cause;

std::string MessageOf(const ErrorCauses& errors) {
  return tarnmoss::wide::ToUtf8(errors.Message());
}

const char* const kFooter =
    "\nEach is an \"Error:\" line in the log. Once the causes are mended, the same run again "
    "finishes what this one left.";

TEST(ErrorCausesTest, GroupsMostFirstWithTheirFirstPathsAsTheLogShowsThem) {
  // Copies of one text stand for one cause, as the same refusal does from two places.
  const std::string held = "held";
  const std::string heldAgain = "held";
  ErrorCauses errors;
  errors.Add(Cause{0, "hidden"}, "C:\\w\\a");
  errors.Add(Cause{0, held.c_str()}, "C:\\w\\b\nforged");
  errors.Add(Cause{}, "C:\\w\\c");
  errors.Add(Cause{0, heldAgain.c_str()}, "C:\\w\\d");
  errors.Add(Cause{0, held.c_str()}, "C:\\w\\e");
  errors.Add(Cause{0, "hidden"}, "C:\\w\\f");
  EXPECT_EQ(errors.Count(), 6u);
  EXPECT_EQ(MessageOf(errors),
            std::string("The run counted 6 errors:\n"
                        "\nHeld (3 errors)\n    C:\\w\\b\\nforged\n    C:\\w\\d\n    and 1 more\n"
                        "\nHidden (2 errors)\n    C:\\w\\a\n    C:\\w\\f\n"
                        "\nNo reason given by the system. (1 error)\n    C:\\w\\c\n") +
                kFooter);
}

// A tree of a million errors, or errors of ever new causes, gives a message of a few lines.
TEST(ErrorCausesTest, ShowsFiveCausesAndCountsTheRestWhateverTheCounts) {
  std::vector<std::string> reasons;
  for (int cause = 0; cause < 40; ++cause) reasons.push_back("cause " + std::to_string(cause));
  ErrorCauses errors;
  for (int error = 0; error < 1'000'000; ++error) errors.Add(Cause{0, "read-only"}, "C:\\ro");
  // Causes met after 32 others are not kept apart, however many errors they count.
  for (int cause = 0; cause < 40; ++cause)
    for (int error = 0; error <= cause; ++error)
      errors.Add(Cause{0, reasons[cause].c_str()}, "C:\\p" + std::to_string(cause));
  const std::string message = MessageOf(errors);
  EXPECT_EQ(
      message,
      std::string("The run counted 1000820 errors:\n"
                  "\nRead-only (1000000 errors)\n    C:\\ro\n    C:\\ro\n    and 999998 more\n"
                  "\nCause 30 (31 errors)\n    C:\\p30\n    C:\\p30\n    and 29 more\n"
                  "\nCause 29 (30 errors)\n    C:\\p29\n    C:\\p29\n    and 28 more\n"
                  "\nCause 28 (29 errors)\n    C:\\p28\n    C:\\p28\n    and 27 more\n"
                  "\nCause 27 (28 errors)\n    C:\\p27\n    C:\\p27\n    and 26 more\n"
                  // The 27 kept causes not shown, 378 errors; the 9 not kept, 324.
                  "\nOther reasons (702 errors)\n") +
          kFooter);
}

}  // namespace
