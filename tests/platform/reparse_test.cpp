#include "platform/reparse_win32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

struct TagCase {
  const char* name;
  DWORD tag;
  bool link;
};
void PrintTo(const TagCase& c, std::ostream* out) { *out << c.name; }

class ReparseTagTest : public ::testing::TestWithParam<TagCase> {};

// Wine makes none of these tags: what Windows shows is decided here alone.
TEST_P(ReparseTagTest, OnlyANameSurrogateOrAnUntoldTagIsALink) {
  const TagCase& c = GetParam();
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD file = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
  EXPECT_EQ(fs::IsLink(folder, c.tag), c.link);
  EXPECT_EQ(fs::KindOf(folder, c.tag), c.link ? fs::EntryKind::kFolderLink : fs::EntryKind::kFolder);
  EXPECT_EQ(fs::IsLink(file, c.tag), c.link);
  EXPECT_EQ(fs::KindOf(file, c.tag), fs::EntryKind::kFile);
  // Without the attribute the value is no tag at all (a listing's EaSize holds the size of the
  // extended attributes then).
  EXPECT_FALSE(fs::IsLink(FILE_ATTRIBUTE_DIRECTORY, c.tag));
  EXPECT_EQ(fs::KindOf(FILE_ATTRIBUTE_DIRECTORY, c.tag), fs::EntryKind::kFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ReparseTagTest,
    ::testing::Values(TagCase{"SymbolicLink", 0xA000000C, true},
                      TagCase{"JunctionOrMountPoint", 0xA0000003, true},
                      TagCase{"OneDriveFolder", 0x9000701A, false},
                      TagCase{"CloudFiles", 0x9000001A, false},
                      TagCase{"Deduplicated", 0x80000013, false},
                      TagCase{"AppExecutionAlias", 0x8000001B, false},
                      TagCase{"ProjectedFileSystem", 0x9000001C, false},
                      TagCase{"ContainerIsolation", 0x90001018, false},
                      TagCase{"Untold", 0, true},
                      TagCase{"UnknownNameSurrogate", 0x2000BEEF, true},
                      TagCase{"UnknownOwnContent", 0x0000BEEF, false}),
    testing::CaseName());

}  // namespace
}  // namespace tarnmoss
