#include "engine/root_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/job_record.h"
#include "platform/fs.h"
#include "tests/engine/test_hooks.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tarnmoss {
namespace {

using namespace std::string_literals;
using testing::RecordingLog;
using testing::kCvsRoot;
using testing::TempTree;
using testing::VerdictLine;

// Has no line end, because the comparison takes the end into account; each row adds the one it
// needs.
const std::string kBinding = ":pserver:anna@cvs.example.org:/srv/cvs";
const std::string kNewBinding = ":ext:bert@mirror.example.net:/var/cvs";

// The one log line RebindRootFile writes for a handled file.
std::string LogLine(const std::string& verdict, const std::string& path) {
  return VerdictLine(verdict, path) + "\r\n";
}

#ifdef _WIN32
// Holds a file open without sharing, as another program may.
class LockedFile {
 public:
  // Share mode 0 makes other opens of the file fail while the handle lives. OPEN_EXISTING creates
  // nothing, so a missing path leaves the handle invalid, and a test has to ask IsHeld before it
  // relies on the lock.
  explicit LockedFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~LockedFile() {
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not as null, and that value must not be
    // closed.
    if (IsHeld()) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};
#else
// Lets writes past a few bytes fail with EFBIG, as on a full disk, until it goes out of scope.
class SmallFileSizeLimit {
 public:
  // Counted from the start of a file: a text of 8 bytes still fits, while one of 100 fails once
  // the first 8 are used up.
  static constexpr rlim_t kBytes = 8;
  SmallFileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal would end the process before the write could report its failure.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit goes down. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    lowered.rlim_cur = kBytes;
    // If the limit did not take hold, the write under test would simply succeed; tests assert
    // active() to tell that apart from a wrong result.
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  // The limit goes before the handler: with the default handler back first, an oversized write in
  // between would end the process. Both settings hold for the whole process, so keep the scope
  // down to the call under test.
  ~SmallFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  SmallFileSizeLimit(const SmallFileSizeLimit&) = delete;
  SmallFileSizeLimit& operator=(const SmallFileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool active_ = false;
};
#endif

// ReadFirstLine on real files, around the sizes in which the reader takes a file.
struct ReadCase {
  const char* name;
  std::string content;
  std::string line;
  // The bytes that ended it, which a rebinding by field keeps.
  std::string lineEnd = "";
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadFirstLineTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFirstLineTest, ReadsTheFirstLineInTextMode) {
  TempTree tree;
  tree.MakeFile("Root", GetParam().content);
  const FirstLine line = ReadFirstLine(fs::Folder::Open(tree.root()), "Root", kMaxBindingLength);
  EXPECT_EQ(line.status, ReadStatus::kRead);
  EXPECT_EQ(line.text, GetParam().line);
  EXPECT_EQ(line.lineEnd, GetParam().lineEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFirstLineTest,
    ::testing::Values(ReadCase{"Empty", "", ""},
                      ReadCase{"CrLf", kBinding + "\r\nsecond\r\n", kBinding + "\n", "\r\n"},
                      ReadCase{"NoLineEnd", kBinding, kBinding},
                      ReadCase{"LoneCrAtEnd", kBinding + "\r", kBinding + "\r"},
                      ReadCase{"CtrlZFirst", "\x1a" + kBinding + "\r\n", ""},
                      ReadCase{"NulInLine", kBinding + "\0tail\r\n"s, kBinding},
                      ReadCase{"CrLfAcrossFirstChunk", std::string(511, 'a') + "\r\nnext",
                               std::string(511, 'a') + "\n", "\r\n"},
                      ReadCase{"LoneCrEndsFirstChunk", std::string(511, 'a') + "\rb\r\n",
                               std::string(511, 'a') + "\rb\n", "\r\n"},
                      ReadCase{"CrCrLfAcrossFirstChunk", std::string(511, 'a') + "\r\r\n",
                               std::string(511, 'a') + "\r\n", "\r\n"},
                      ReadCase{"CrLfAfterFirstChunk", std::string(512, 'a') + "\r\n",
                               std::string(512, 'a') + "\n", "\r\n"},
                      ReadCase{"CrLfAcrossLaterChunk", std::string(1023, 'a') + "\r\n",
                               std::string(1023, 'a') + "\n", "\r\n"},
                      ReadCase{"LongLineWithoutEnd", std::string(5000, 'a'),
                               std::string(5000, 'a')},
                      ReadCase{"CtrlZInLaterChunk", std::string(700, 'a') + "\x1a" + "b\n",
                               std::string(700, 'a')},
                      ReadCase{"ShortLineLongFile", "x\n" + std::string(100000, 'y'), "x\n", "\n"}),
    testing::CaseName());

// Hides the type of the same name from here on. ReadStatus::kRead still compiles, since a name
// before :: is looked up among types and namespaces only.
ReadStatus ReadStatus(const TempTree& tree, const std::string& name, std::size_t limit) {
  return ReadFirstLine(fs::Folder::Open(tree.root()), name, limit).status;
}

// The two failures must stay distinct: a missing Root is passed over without a log line, while an
// unreadable one counts as an error.
TEST(ReadFirstLineFailureTest, TellsMissingAndUnreadableFromRead) {
  TempTree tree;
  EXPECT_EQ(ReadStatus(tree, "missing", kMaxBindingLength), ReadStatus::kMissing);
  tree.MakeFolder("folder");
  EXPECT_EQ(ReadStatus(tree, "folder", kMaxBindingLength), ReadStatus::kUnreadable);
#ifdef _WIN32
  const std::string path = tree.MakeFile("locked", kBinding + "\r\n");
  // Taken only after the file is written, since the lock would shut out the test's own write too.
  LockedFile lock(path);
  ASSERT_TRUE(lock.IsHeld());
  EXPECT_EQ(ReadStatus(tree, "locked", kMaxBindingLength), ReadStatus::kUnreadable);
#else
  // A FIFO without a writer would block a plain read for ever.
  tree.MakeFifo("fifo");
  EXPECT_EQ(ReadStatus(tree, "fifo", kMaxBindingLength), ReadStatus::kUnreadable);
#endif
}

// Only as much of a line is read as the comparison needs: memory stays bounded by the limit.
TEST(ReadFirstLineFailureTest, LinesLongerThanTheLimitAreTooLong) {
  TempTree tree;
  tree.MakeFile("exact", std::string(10, 'a') + "\r\n");
  tree.MakeFile("longer", std::string(11, 'a') + "\r\n");
  tree.MakeFile("huge", std::string(8 << 20, 'a'));
  // CR LF counts as one character, so the ten letters of "exact" make a line of 11: it fits a
  // limit of 11 but not one of 10. "longer" comes to 12.
  EXPECT_EQ(ReadStatus(tree, "exact", 11), ReadStatus::kRead);
  EXPECT_EQ(ReadStatus(tree, "exact", 10), ReadStatus::kTooLong);
  EXPECT_EQ(ReadStatus(tree, "longer", 11), ReadStatus::kTooLong);
  EXPECT_EQ(ReadStatus(tree, "huge", kMaxBindingLength), ReadStatus::kTooLong);
}

// Each listing of one open folder starts from its first entry: a second lookup of a name in a
// CVS folder lists it again.
TEST(FolderListTest, EveryListingOfOneFolderHasAllItsEntries) {
  TempTree tree;
  tree.MakeFile("CVS/Root", kBinding);
  tree.MakeFile("CVS/Repository", "proj\n");
  tree.MakeFolder("CVS/Base");
  const fs::Folder folder = fs::Folder::Open(tree.Path("CVS"));
  // Both rounds use the same open Folder. A listing that went on from where the last one stopped
  // would find nothing in the second round.
  for (int listing : {1, 2}) {
    SCOPED_TRACE(listing);
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(folder.List(entries));
    std::vector<std::string> names;
    for (const fs::DirEntry& entry : entries) names.push_back(entry.name);
    // The file system decides the order of a listing, so names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Base", "Repository", "Root"}));
  }
}

// A file's content replaced through a new copy moved over it.
bool ReplaceContent(const fs::Folder& folder, const std::string& name, std::string_view bytes) {
  fs::NewCopy copy(folder, name, bytes);
  return copy.IsReady() && copy.MoveOver();
}

TEST(ReplaceContentTest, ReplacesTheWholeContentAndLeavesNothingBeside) {
  TempTree tree;
  tree.MakeFile("CVS/Root", kBinding + "\r\nsecond line\r\n");
  EXPECT_TRUE(ReplaceContent(fs::Folder::Open(tree.Path("CVS")), "Root", "a\r\nb"));
  EXPECT_EQ(tree.ReadBytes("CVS/Root"), "a\r\nb");
  EXPECT_EQ(tree.Names("CVS"), std::vector<std::string>{"Root"});
}

// A copy not moved goes with its object, unless kept as a mark; its name is this run's own.
TEST(NewCopyTest, IsRemovedUnlessMovedOrKept) {
  TempTree tree;
  tree.MakeFile("CVS/Root", kBinding);
  const fs::Folder folder = fs::Folder::Open(tree.Path("CVS"));
  const std::string copyName = fs::NewCopyName("Root");
  EXPECT_EQ(fs::NewCopyTag(copyName, "Root").size(), 16u);
  EXPECT_EQ(fs::NewCopyTag(copyName, "Repository"), "");
  EXPECT_EQ(fs::NewCopyTag(".#.Root", "Root"), "");
  {
    fs::NewCopy copy(folder, "Root", kNewBinding);
    ASSERT_TRUE(copy.IsReady());
    EXPECT_EQ(tree.ReadBytes("CVS/" + copyName), kNewBinding);
  }
  EXPECT_EQ(tree.Names("CVS"), std::vector<std::string>{"Root"});
  {
    fs::NewCopy copy(folder, "Root", kNewBinding);
    copy.Keep();
  }
  EXPECT_EQ(tree.Names("CVS"), testing::Sorted({"Root", copyName}));
  EXPECT_EQ(tree.ReadBytes("CVS/Root"), kBinding);
}

TEST(ReplaceContentTest, NeverCreatesAFile) {
  TempTree tree;
  tree.MakeFolder("CVS");
  EXPECT_FALSE(ReplaceContent(fs::Folder::Open(tree.Path("CVS")), "Root", kNewBinding));
  EXPECT_TRUE(tree.Names("CVS").empty());

  tree.MakeFolder("CVS/Root");
  EXPECT_FALSE(ReplaceContent(fs::Folder::Open(tree.Path("CVS")), "Root", kNewBinding));
  EXPECT_TRUE(tree.IsFolder("CVS/Root"));
  EXPECT_TRUE(tree.Names("CVS/Root").empty());
  EXPECT_EQ(tree.Names("CVS"), std::vector<std::string>{"Root"});
}

#ifndef _WIN32
// Here read-only means no write permission for the owner; the new file keeps the old one's
// permissions and adds only that.
TEST(ReplaceContentTest, KeepsPermissionsAddingTheOwnersWrite) {
  TempTree tree;
  const std::string path = tree.MakeFile("Root", kBinding + "\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0464), 0);
  EXPECT_TRUE(tree.IsReadOnly("Root"));
  EXPECT_TRUE(ReplaceContent(fs::Folder::Open(tree.root()), "Root", kNewBinding));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_EQ(tree.ReadBytes("Root"), kNewBinding);
}

// A Root file linked to another copy's Root, by a symbolic or a hard link: the name gets a
// file of its own, and the other file keeps its content and its mode.
TEST(ReplaceContentTest, LinkedFilesAreNotWrittenThrough) {
  for (const bool symbolic : {true, false}) {
    TempTree tree;
    const std::string shared = tree.MakeFile("other/CVS/Root", kBinding + "\n");
    ASSERT_EQ(chmod(shared.c_str(), 0444), 0);
    tree.MakeFolder("copy/CVS");
    const std::string root = tree.Path("copy/CVS/Root");
    ASSERT_EQ(symbolic ? symlink(shared.c_str(), root.c_str()) : link(shared.c_str(), root.c_str()),
              0);

    EXPECT_TRUE(ReplaceContent(fs::Folder::Open(tree.Path("copy/CVS")), "Root", kNewBinding));

    struct stat info;
    ASSERT_EQ(lstat(root.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << symbolic;
    EXPECT_EQ(info.st_nlink, 1u) << symbolic;
    EXPECT_EQ(tree.ReadBytes("copy/CVS/Root"), kNewBinding);
    EXPECT_EQ(tree.ReadBytes("other/CVS/Root"), kBinding + "\n");
    ASSERT_EQ(stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
}

// New copies of other runs are theirs: a run beside this one may still move its own, and an
// older run's fixed name may be a link. None is written through, removed or taken.
TEST(ReplaceContentTest, CopiesOfOtherRunsAreLeftAlone) {
  TempTree tree;
  tree.MakeFile("CVS/Root", kBinding);
  tree.MakeFile("CVS/.#.Root.00000000deadbeef", "another run's");
  tree.MakeFile("outside", "precious");
  ASSERT_EQ(symlink(tree.Path("outside").c_str(), tree.Path("CVS/.#.Root").c_str()), 0);
  EXPECT_TRUE(ReplaceContent(fs::Folder::Open(tree.Path("CVS")), "Root", kNewBinding));
  EXPECT_EQ(tree.ReadBytes("CVS/Root"), kNewBinding);
  EXPECT_EQ(tree.Names("CVS"), testing::Sorted({".#.Root", ".#.Root.00000000deadbeef", "Root"}));
  EXPECT_EQ(tree.ReadBytes("CVS/.#.Root.00000000deadbeef"), "another run's");
  EXPECT_EQ(tree.ReadBytes("outside"), "precious");
}
#endif

// The per-file verdicts for files that can be read and written.
struct RebindCase {
  const char* name;
  // Compared with the first line as the reader returns it, so a file's CR LF is matched by "\n"
  // here.
  std::string currentRoot;
  std::string newRoot;
  std::string content;
  bool readOnly;
  std::string verdict;
  std::string after;
};
void PrintTo(const RebindCase& c, std::ostream* out) { *out << c.name; }

class RebindRootFileTest : public ::testing::TestWithParam<RebindCase> {};

TEST_P(RebindRootFileTest, LogsAndCountsOneVerdict) {
  const RebindCase& c = GetParam();
  TempTree tree;
  tree.MakeFile("CVS/Root", c.content);
  if (c.readOnly) tree.MakeReadOnly("CVS/Root");
  JobRecord job;
  job.currentRoot = c.currentRoot;
  job.newRoot = c.newRoot;
  RecordingLog log;
  const std::string path = tree.Path(kCvsRoot);

  RebindCvsFolder(job, BindingChange(job), log, fs::Folder::Open(tree.Path("CVS")), tree.Path("CVS"));

  EXPECT_EQ(log.text(), LogLine(c.verdict, path));
  const bool modified = c.verdict == "Modified:";
  EXPECT_EQ(job.changedCount, modified ? 1 : 0);
  EXPECT_EQ(job.skippedCount, modified ? 0 : 1);
  EXPECT_EQ(job.errorCount, 0);
  EXPECT_EQ(tree.ReadBytes("CVS/Root"), c.after);
  // A rewritten file stays writable; a skipped one is not touched at all.
  EXPECT_EQ(tree.IsReadOnly("CVS/Root"), c.readOnly && !modified);
}

// The comparison is exact: letter case, a trailing blank and a missing line end each lead to
// "Skipped:". A match replaces the whole file, so later lines are lost and no line end is added,
// while an LF inside the new binding is written as CR LF. In the Ctrl-Z and NUL rows the line ends
// before the CR LF, which is why they match a current binding without "\n".
INSTANTIATE_TEST_SUITE_P(
    Verdicts, RebindRootFileTest,
    ::testing::Values(RebindCase{"MatchCrLf", kBinding + "\n", kNewBinding, kBinding + "\r\n",
                                 false, "Modified:", kNewBinding},
                      RebindCase{"MatchLf", kBinding + "\n", kNewBinding, kBinding + "\n", false,
                                 "Modified:", kNewBinding},
                      RebindCase{"CaseDiffers", kBinding + "\n", kNewBinding,
                                 ":pserver:Anna@cvs.example.org:/srv/cvs\r\n", false,
                                 "Skipped:", ":pserver:Anna@cvs.example.org:/srv/cvs\r\n"},
                      RebindCase{"TrailingBlank", kBinding + "\n", kNewBinding, kBinding + " \r\n",
                                 false, "Skipped:", kBinding + " \r\n"},
                      RebindCase{"FileWithoutLineEnd", kBinding + "\n", kNewBinding, kBinding,
                                 false, "Skipped:", kBinding},
                      RebindCase{"CurrentWithoutLineEnd", kBinding, kNewBinding, kBinding + "\r\n",
                                 false, "Skipped:", kBinding + "\r\n"},
                      RebindCase{"BothWithoutLineEnd", kBinding, kNewBinding, kBinding, false,
                                 "Modified:", kNewBinding},
                      RebindCase{"LoneCrIsNoLineEnd", kBinding + "\n", kNewBinding, kBinding + "\r",
                                 false, "Skipped:", kBinding + "\r"},
                      RebindCase{"EmptyNewRootTruncates", kBinding + "\n", "", kBinding + "\r\n",
                                 false, "Modified:", ""},
                      RebindCase{"ReadOnlyMadeWritable", kBinding + "\n", kNewBinding,
                                 kBinding + "\r\n", true, "Modified:", kNewBinding},
                      RebindCase{"ReadOnlySkippedStaysReadOnly", kBinding + "\n", kNewBinding,
                                 kNewBinding + "\r\n", true, "Skipped:", kNewBinding + "\r\n"},
                      RebindCase{"LaterLinesLost", kBinding + "\n", kNewBinding,
                                 kBinding + "\r\nsecond\r\nthird", false, "Modified:", kNewBinding},
                      RebindCase{"LfInNewRootWrittenAsCrLf", kBinding + "\n", "one\ntwo\n",
                                 kBinding + "\r\n", false, "Modified:", "one\r\ntwo\r\n"},
                      RebindCase{"CtrlZEndsFirstLine", kBinding, kNewBinding, kBinding + "\x1a\r\n",
                                 false, "Modified:", kNewBinding},
                      RebindCase{"NulEndsFirstLine", kBinding, kNewBinding,
                                 kBinding + "\0tail\r\n"s, false, "Modified:", kNewBinding},
                      RebindCase{"EmptyFileMatchesEmptyRoot", "", kNewBinding, "", false,
                                 "Modified:", kNewBinding},
                      RebindCase{"EmptyFileSkipped", kBinding + "\n", kNewBinding, "", false,
                                 "Skipped:", ""}),
    testing::CaseName());

TEST(RebindRootFilePathTest, MissingFileGivesNoLineAndNoFile) {
  TempTree tree;
  tree.MakeFolder("CVS");
  JobRecord job;
  RecordingLog log;
  RebindCvsFolder(job, BindingChange(job), log, fs::Folder::Open(tree.Path("CVS")), tree.Path("CVS"));
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(job.changedCount + job.skippedCount + job.errorCount, 0);
  EXPECT_TRUE(tree.Names("CVS").empty());
}

// Windows asks for "CVS\\root" and finds CVS's own "CVS\\Root"; elsewhere only "Root" is one.
TEST(RebindRootFilePathTest, NameOfOtherCaseIsRootOnlyWhereCaseIsIgnored) {
  TempTree tree;
  tree.MakeFile("CVS/ROOT", kBinding + "\r\n");
  JobRecord job;
  job.currentRoot = kBinding + "\n";
  job.newRoot = kNewBinding;
  RecordingLog log;

  RebindCvsFolder(job, BindingChange(job), log, fs::Folder::Open(tree.Path("CVS")), tree.Path("CVS"));

  EXPECT_EQ(tree.Names("CVS"), std::vector<std::string>{"ROOT"});
#ifdef _WIN32
  EXPECT_EQ(log.text(), LogLine("Modified:", tree.Path(kCvsRoot)));
  EXPECT_EQ(job.changedCount, 1);
  EXPECT_EQ(tree.ReadBytes("CVS/ROOT"), kNewBinding);
#else
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(job.changedCount, 0);
  EXPECT_EQ(tree.ReadBytes("CVS/ROOT"), kBinding + "\r\n");
#endif
}

// Files that exist but cannot be read or rewritten. currentRoot is empty so that a failed
// read taken for an empty file would show as a rewrite.
class RebindFailureTest : public ::testing::Test {
 protected:
  RebindFailureTest() { job_.newRoot = kNewBinding; }

  // The Root file of a CVS folder ("CVS", "a/CVS"), as the scan hands it over.
  void Rebind(const std::string& cvsFolder) {
    const std::string cvs = tree_.Path(cvsFolder);
    RebindCvsFolder(job_, BindingChange(job_), log_, fs::Folder::Open(cvs), cvs);
  }

  // Fits only the first rebinding in a test, since the log and the counters run on from one call
  // to the next.
  void ExpectOneError(const std::string& path) {
    EXPECT_EQ(log_.text(), LogLine("Error:", path));
    EXPECT_EQ(job_.errorCount, 1);
    EXPECT_EQ(job_.changedCount, 0);
    EXPECT_EQ(job_.skippedCount, 0);
  }

  TempTree tree_;
  JobRecord job_;
  RecordingLog log_;
};

TEST_F(RebindFailureTest, FolderNamedRoot) {
  const std::string path = tree_.MakeFolder(kCvsRoot);
  Rebind("CVS");
  ExpectOneError(path);
  EXPECT_TRUE(tree_.IsFolder(kCvsRoot));
  EXPECT_TRUE(tree_.Names(kCvsRoot).empty());
}

#ifdef _WIN32
TEST_F(RebindFailureTest, FileLockedByAnotherProgram) {
  // Empty content equals the empty currentRoot, so a match could only be stopped by the failing
  // open.
  const std::string path = tree_.MakeFile("CVS/Root", "");
  {
    // The inner scope ends the lock before ReadBytes, which could not open the file either.
    LockedFile lock(path);
    ASSERT_TRUE(lock.IsHeld());
    Rebind("CVS");
  }
  ExpectOneError(tree_.Path(kCvsRoot));
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), "");
}

// A truncating open refuses a hidden file; the read-only attribute, cleared first, takes
// the hidden one with it.
TEST_F(RebindFailureTest, HiddenFileRefusedUnlessAlsoReadOnly) {
  // With a matching binding the read succeeds and the rewrite is reached, so the error comes from
  // there.
  job_.currentRoot = kBinding + "\n";
  tree_.MakeFile("a/CVS/Root", kBinding + "\r\n");
  const std::string hidden = tree_.Path("a/" + kCvsRoot);
  tree_.MakeHidden("a/CVS/Root");
  Rebind("a/CVS");
  ExpectOneError(hidden);
  EXPECT_EQ(tree_.ReadBytes("a/CVS/Root"), kBinding + "\r\n");
  EXPECT_TRUE(tree_.IsHidden("a/CVS/Root"));

  tree_.MakeFile("b/CVS/Root", kBinding + "\r\n");
  const std::string both = tree_.Path("b/" + kCvsRoot);
  tree_.MakeHidden("b/CVS/Root");
  tree_.MakeReadOnly("b/CVS/Root");
  Rebind("b/CVS");
  // Both lines are in the log because the two calls share one job and one log; the second adds to
  // the first one's counters.
  EXPECT_EQ(log_.text(), LogLine("Error:", hidden) + LogLine("Modified:", both));
  EXPECT_EQ(job_.changedCount, 1);
  EXPECT_EQ(tree_.ReadBytes("b/CVS/Root"), kNewBinding);
  EXPECT_FALSE(tree_.IsHidden("b/CVS/Root"));
  EXPECT_FALSE(tree_.IsReadOnly("b/CVS/Root"));
}
#else
// No one writes to this FIFO, so opening it for a plain read would hang the test, not fail it.
TEST_F(RebindFailureTest, Fifo) {
  tree_.MakeFifo("CVS/Root");
  Rebind("CVS");
  ExpectOneError(tree_.Path(kCvsRoot));
  EXPECT_TRUE(tree_.IsFifo("CVS/Root"));
}

// The new file opens, then the write fails as on a full disk: the old binding stays whole and
// nothing is left beside it.
TEST_F(RebindFailureTest, WriteFailingAfterTheOpen) {
  job_.currentRoot = kBinding + "\n";
  job_.newRoot = std::string(100, 'n');
  // Made before the limit is set, since this content is itself longer than 8 bytes.
  tree_.MakeFile("CVS/Root", kBinding + "\r\n");
  {
    SmallFileSizeLimit limit;
    ASSERT_TRUE(limit.active());
    Rebind("CVS");
  }
  ExpectOneError(tree_.Path(kCvsRoot));
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), kBinding + "\r\n");
  EXPECT_EQ(tree_.Names("CVS"), std::vector<std::string>{"Root"});
}

// The counterpart with exactly 8 bytes: it shows that the failure above comes from the length of
// the text and not from the limit being in force.
TEST_F(RebindFailureTest, WriteWithinTheLimitStillSucceeds) {
  job_.currentRoot = kBinding + "\n";
  job_.newRoot = std::string(SmallFileSizeLimit::kBytes, 'n');
  tree_.MakeFile("CVS/Root", kBinding + "\r\n");
  {
    SmallFileSizeLimit limit;
    ASSERT_TRUE(limit.active());
    Rebind("CVS");
  }
  EXPECT_EQ(log_.text(), LogLine("Modified:", tree_.Path(kCvsRoot)));
  EXPECT_EQ(tree_.ReadBytes("CVS/Root"), job_.newRoot);
}
#endif

}  // namespace
}  // namespace tarnmoss
