#include "platform/listing_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_win32.h"
#include "platform/wide_text.h"
#include "tests/engine/test_hooks.h"

namespace tarnmoss {
namespace {

using Listed = std::vector<std::pair<std::string, fs::EntryKind>>;

// The folder with links that the test's script made.
std::string LinkedFolder() {
  const char* folder = std::getenv("TARNMOSS_LINKED_FOLDER");
  return folder != nullptr ? folder : "";
}

// How the injected query answers: the classes it refuses and with which error, and a call it
// fails. Read by a plain function, as the listing takes a function pointer.
struct Refusal {
  DWORD idBothError = 0;
  DWORD fullError = 0;
  int failingCall = 0;  // fails the call of that number (from 1) with idBothError
} refusal;
int calls = 0;
int fullCalls = 0;

BOOL WINAPI RefusingQuery(HANDLE file, FILE_INFO_BY_HANDLE_CLASS request, LPVOID buffer,
                          DWORD size) {
  ++calls;
  const bool idBoth = request == FileIdBothDirectoryInfo || request == FileIdBothDirectoryRestartInfo;
  const bool full = request == FileFullDirectoryInfo || request == FileFullDirectoryRestartInfo;
  if (full) ++fullCalls;
  DWORD error = 0;
  if (refusal.failingCall != 0) {
    if (calls == refusal.failingCall) error = refusal.idBothError;
  } else if (idBoth) {
    error = refusal.idBothError;
  } else if (full) {
    error = refusal.fullError;
  }
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return GetFileInformationByHandleEx(file, request, buffer, size);
}

class HeldFolder {
 public:
  explicit HeldFolder(const std::string& folder)
      : path_(fs::SuperPath(folder)),
        handle_(CreateFileW(path_.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~HeldFolder() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The listing, sorted, through the given query; false when it failed.
  bool List(fs::DirectoryQuery query, Listed& listed, fs::ShortNames& shortNames) const {
    std::vector<fs::DirEntry> entries;
    calls = 0;
    fullCalls = 0;
    const bool ok = fs::ListHeldFolder(handle_, path_, entries, shortNames, query);
    listed.clear();
    for (const fs::DirEntry& entry : entries) listed.emplace_back(entry.name, entry.kind);
    std::sort(listed.begin(), listed.end());
    return ok;
  }

 private:
  std::wstring path_;
  HANDLE handle_;
};

TEST(ListingTest, NamesTheKindOfEveryEntry) {
  const HeldFolder folder(LinkedFolder());
  ASSERT_TRUE(folder.IsOpen()) << "TARNMOSS_LINKED_FOLDER names no folder: '" << LinkedFolder() << "'";
  Listed listed;
  fs::ShortNames shortNames;
  ASSERT_TRUE(folder.List(GetFileInformationByHandleEx, listed, shortNames));
  using K = fs::EntryKind;
  // Wine shows a link to a folder as a reparse point of tag 0, and a link to a file as the file.
  EXPECT_EQ(listed, (Listed{{".hidden", K::kFile},
                            {"empty", K::kFolder},
                            {"folder", K::kFolder},
                            {"link-to-file", K::kFile},
                            {"link-to-folder", K::kFolderLink},
                            {"plain", K::kFile},
                            {"Данные", K::kFolder},
                            {"𝔘nicode", K::kFile}}));
}

struct WayCase {
  const char* name;
  Refusal refusal;
  // The same entries as the first class lists, none at all, or a failure.
  enum { kSame, kEmpty, kFailed } outcome;
  // The second class was asked for.
  bool fullAsked = false;
};
void PrintTo(const WayCase& c, std::ostream* out) { *out << c.name; }

class ListingWayTest : public ::testing::TestWithParam<WayCase> {};

// Windows' redirectors and file systems that lack a class cannot be had under Wine: the query
// refuses the classes here as they do.
TEST_P(ListingWayTest, ListsTheSameWhateverClassTheSystemRefuses) {
  const WayCase& c = GetParam();
  for (const std::string& relative : {std::string(), std::string("\\empty")}) {
    const HeldFolder folder(LinkedFolder() + relative);
    ASSERT_TRUE(folder.IsOpen()) << LinkedFolder() << relative;
    Listed expected, listed;
    fs::ShortNames expectedShort, shortNames;
    ASSERT_TRUE(folder.List(GetFileInformationByHandleEx, expected, expectedShort));
    refusal = c.refusal;
    const bool ok = folder.List(RefusingQuery, listed, shortNames);
    refusal = Refusal();
    EXPECT_EQ(ok, c.outcome != WayCase::kFailed) << relative;
    EXPECT_EQ(listed, c.outcome == WayCase::kSame ? expected : Listed()) << relative;
    EXPECT_EQ(shortNames, c.outcome == WayCase::kSame ? expectedShort : fs::ShortNames());
    EXPECT_EQ(fullCalls > 0, c.fullAsked) << relative;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ListingWayTest,
    ::testing::Values(
        // A class the system does not offer: the next way lists the same.
        WayCase{"IdBothInvalidParameter", {ERROR_INVALID_PARAMETER}, WayCase::kSame, true},
        WayCase{"IdBothInvalidLevel", {ERROR_INVALID_LEVEL}, WayCase::kSame, true},
        WayCase{"IdBothNotSupported", {ERROR_NOT_SUPPORTED}, WayCase::kSame, true},
        WayCase{"IdBothInvalidFunction", {ERROR_INVALID_FUNCTION}, WayCase::kSame, true},
        // Both classes refused: a search of the folder's path.
        WayCase{"BothClassesRefused", {ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED},
                WayCase::kSame, true},
        // An empty drive root has no "." or ".." to list.
        WayCase{"FirstCallFindsNothing", {ERROR_FILE_NOT_FOUND}, WayCase::kEmpty},
        // Anything else is the folder's failure, not a reason to list it another way.
        WayCase{"AccessDenied", {ERROR_ACCESS_DENIED}, WayCase::kFailed},
        WayCase{"RefusedAfterTheFirstCall", {ERROR_INVALID_PARAMETER, 0, 2}, WayCase::kFailed},
        WayCase{"NothingFoundAfterTheFirstCall", {ERROR_FILE_NOT_FOUND, 0, 2}, WayCase::kFailed}),
    testing::CaseName());

}  // namespace
}  // namespace tarnmoss
