#include "platform/path_win32.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/fs.h"
#include "platform/wide_text.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/temp_tree.h"

namespace tarnmoss {
namespace {

using testing::InFolder;
using testing::TempTree;

struct PathCase {
  const char* name;
  // What is typed; "<" stands for the folder the test stands in (which is on drive <d>), "<d>"
  // for its drive letter, "<parent>" for the folder above it.
  std::string typed;
  // The "\\?\" path that is opened.
  std::string super;
  // How the log names the folder, where not as typed.
  std::optional<std::string> shown;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

std::string Filled(std::string text, const std::string& here) {
  const auto replace = [&text](const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
      text.replace(at, mark.size(), by);
  };
  replace("<parent>", here.substr(0, here.rfind('\\')));
  replace("<d>", here.substr(0, 1));
  replace("<", here);
  return text;
}

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, IsTakenAsTheSystemTakesIt) {
  const PathCase& c = GetParam();
  TempTree tree;
  const std::string here = tree.MakeFolder("here");
  ASSERT_EQ(here[1], ':') << "the temporary folder lies on a drive";
  const InFolder standing(here);

  const std::string typed = Filled(c.typed, here);
  EXPECT_EQ(wide::ToUtf8(fs::SuperPath(typed)), Filled(c.super, here)) << typed;
  const std::optional<std::string> shown = fs::ResolvedTypedFolder(typed);
  EXPECT_EQ(shown.has_value(), c.shown.has_value()) << typed;
  if (shown && c.shown) {
    EXPECT_EQ(*shown, Filled(*c.shown, here)) << typed;
  }
}

const std::string kLongStep(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PathTest,
    ::testing::Values(
        // A drive letter alone, or with a relative path, is that drive's current folder.
        PathCase{"DriveAlone", "<d>:", R"(\\?\<)", "<"},
        PathCase{"DriveAndFolder", "<d>:sub", R"(\\?\<\sub)", R"(<\sub)"},
        PathCase{"DriveAndParent", R"(<d>:..\sib)", R"(\\?\<parent>\sib)", R"(<parent>\sib)"},
        // Another drive with no current folder of its own: its root.
        PathCase{"OtherDriveAlone", "Q:", R"(\\?\Q:\)", "Q:"},
        // With its separator, the drive's root: shown as folders are kept, without it.
        PathCase{"DriveRoot", R"(<d>:\)", R"(\\?\<d>:\)", std::nullopt},
        PathCase{"DriveRootTwice", R"(<d>:\\)", R"(\\?\<d>:\)", std::nullopt},
        PathCase{"Absolute", R"(<\sub)", R"(\\?\<\sub)", std::nullopt},
        PathCase{"ForwardSlashes", "<\\sub/deeper/", R"(\\?\<\sub\deeper)", std::nullopt},
        PathCase{"Relative", "sub", R"(\\?\<\sub)", std::nullopt},
        PathCase{"DotSteps", R"(.\sub\..\sub\.)", R"(\\?\<\sub)", std::nullopt},
        PathCase{"ParentStep", R"(..)", R"(\\?\<parent>)", std::nullopt},
        // The system drops the last step's trailing dots and spaces, unless a separator follows.
        PathCase{"TrailingDot", R"(<\sub.)", R"(\\?\<\sub)", R"(<\sub)"},
        PathCase{"TrailingDots", "sub..", R"(\\?\<\sub)", R"(<\sub)"},
        PathCase{"TrailingSpaces", R"(<\sub  )", R"(\\?\<\sub)", R"(<\sub)"},
        PathCase{"TrailingSpaceKeptBySeparator", R"(<\sub \)", R"(\\?\<\sub )", std::nullopt},
        PathCase{"Share", R"(\\server\share\a\..\b)", R"(\\?\UNC\server\share\b)", std::nullopt},
        PathCase{"ShareRoot", R"(\\server\share\)", R"(\\?\UNC\server\share\)", std::nullopt},
        // Taken as they are: the system resolves nothing in them.
        PathCase{"Verbatim", R"(\\?\<\a\..\b.)", R"(\\?\<\a\..\b.)", std::nullopt},
        PathCase{"Device", R"(\\.\COM1)", R"(\\.\COM1)", std::nullopt},
        // Past the old limit of 260 characters.
        PathCase{"Long", "<\\" + kLongStep + "\\" + kLongStep + "\\.\\x.",
                 "\\\\?\\<\\" + kLongStep + "\\" + kLongStep + "\\x",
                 "<\\" + kLongStep + "\\" + kLongStep + "\\x"},
        PathCase{"Empty", "", "", std::nullopt}),
    testing::CaseName());

}  // namespace
}  // namespace tarnmoss
