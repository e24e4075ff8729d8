/*
 * Builds and inspects throwaway file trees for tests. The constructor claims a fresh folder, and
 * the other TempTree methods turn a "/"-separated relative path into a full one through Path()
 * before they touch the disk. Deep chains go another way: they are made by "\\?\" paths on Windows
 * and by open folder descriptors elsewhere, and they set a flag that changes how the destructor
 * clears the tree on the latter. Makers report most failures by throwing, while the destructors
 * keep file system errors in an error code. InFolder moves the whole process's current folder, so
 * its lifetime affects every relative path in use.
 */
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/fs.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnmoss::testing {

namespace stdfs = std::filesystem;

TempTree::TempTree() {
  const stdfs::path base = stdfs::temp_directory_path();
  std::random_device random;
  // Runs of the suite may overlap (native and Wine at once): take a name nobody holds.
  for (;;) {
    const stdfs::path candidate = base / ("tarnmoss-test-" + std::to_string(random()));
    // False means a folder of that name is already there, so the loop draws another number. Other
    // failures throw, which keeps an unusable temporary folder from looping forever.
    if (stdfs::create_directory(candidate)) {
      root_ = candidate.string();
      break;
    }
  }
}

TempTree::~TempTree() {
#ifndef _WIN32
  // The system's own walk stops at its path limit and slows with the depth; rm walks relative.
  if (holdsChain_) {
    std::system(("rm -rf '" + root_ + "'").c_str());
    return;
  }
#endif
  // A read-only file would refuse deletion on Windows.
  std::error_code error;
  // The increment resets the error code, so an entry whose permissions cannot be changed does not
  // end the walk; a failed step does.
  for (stdfs::recursive_directory_iterator it(root_, error), end; !error && it != end;
       it.increment(error))
    stdfs::permissions(it->path(), stdfs::perms::owner_write, stdfs::perm_options::add, error);
  stdfs::remove_all(root_, error);
}

std::string TempTree::Path(std::string_view relative) const {
  std::string path = root_;
  if (relative.empty()) return path;
  path += fs::kSeparator;
  // With "a/b" the result is the root, a separator, "a", a separator, "b".
  for (const char c : relative) path += c == '/' ? fs::kSeparator : c;
  return path;
}

std::string TempTree::MakeFolder(std::string_view relative) const {
  const std::string path = Path(relative);
  stdfs::create_directories(path);
  return path;
}

std::string TempTree::MakeFile(std::string_view relative, std::string_view bytes) const {
  const std::string path = Path(relative);
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream file(stdfs::path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Checked after close(), so that a failure to flush the last buffered bytes is caught too.
  if (!file) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempTree::MakeCvsFolder(std::string_view relative, std::string_view binding) const {
  // For the root itself the name must be "CVS", since "/CVS" would put a second separator into the
  // path.
  const std::string admin = relative.empty() ? "CVS" : std::string(relative) + "/CVS";
  MakeFile(admin + "/Entries", "D\n");
  return MakeFile(admin + "/Root", binding);
}

namespace {

// The folder part of a level's file name ("CVS" of "CVS/Root"), or empty.
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

#ifdef _WIN32
// Through "\\?\" paths, which take any length the file system does.
void MakeFolderAt(const std::wstring& path) {
  // An existing folder is fine: "CVS/Root" and "CVS/Entries" at one level both ask for "CVS".
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot make a folder of a chain");
}

void WriteFileAt(const std::wstring& path, std::string_view bytes) {
  struct Handle {
    HANDLE value;
    ~Handle() {
      if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
  } file{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr)};
  DWORD written = 0;
  // The order matters: nothing is written through an invalid handle, and a short write counts as a
  // failure.
  if (file.value == INVALID_HANDLE_VALUE ||
      !WriteFile(file.value, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw std::runtime_error("cannot write a file of a chain");
}
#else
struct Descriptor {
  int value;
  ~Descriptor() {
    if (value >= 0) close(value);
  }
};

void WriteFileAt(int folder, const std::string& name, std::string_view bytes) {
  const std::string inner = FolderOf(name);
  // The result is not needed: the folder may exist from an earlier file, and any real failure
  // makes the openat below fail.
  if (!inner.empty()) mkdirat(folder, inner.c_str(), 0755);
  const Descriptor file{openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (file.value < 0 ||
      write(file.value, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write " + name + " in a chain");
}
#endif

}  // namespace

void TempTree::MakeChain(std::string_view relative, int levels,
                         const std::vector<std::pair<std::string, std::string>>& eachLevel) const {
  // Set before anything is made, so that a chain broken off by an exception is still removed as a
  // chain.
  holdsChain_ = true;
#ifdef _WIN32
  std::wstring path = L"\\\\?\\" + wide::FromUtf8(MakeFolder(relative));
  for (int level = 0;; ++level) {
    for (const auto& [name, bytes] : eachLevel) {
      if (!FolderOf(name).empty()) MakeFolderAt(path + L"\\" + wide::FromUtf8(FolderOf(name)));
      std::wstring file = path + L"\\" + wide::FromUtf8(name);
      // Windows does not turn "/" into "\" in a "\\?\" path, so "CVS/Root" has to become
      // "CVS\Root" here.
      std::replace(file.begin(), file.end(), L'/', L'\\');
      WriteFileAt(file, bytes);
    }
    // Tested after the files are written, so the starting folder and the last one both get them:
    // levels = 2 fills the start, "d" and "d\d", three sets in all.
    if (level == levels) break;
    path += L"\\d";
    MakeFolderAt(path);
  }
#else
  // Only this first open uses a full path. Each later step names just "d" relative to the open
  // folder, so the path length never grows.
  Descriptor folder{open(MakeFolder(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int level = 0; folder.value >= 0; ++level) {
    for (const auto& [name, bytes] : eachLevel) WriteFileAt(folder.value, name, bytes);
    if (level == levels) return;
    mkdirat(folder.value, "d", 0755);
    Descriptor child{openat(folder.value, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The deeper folder becomes the current one, and child closes the old descriptor at the end of
    // the pass. At most two folders are open at once, however long the chain. A failed open leaves
    // -1 here, which ends the loop and leads to the throw.
    std::swap(folder.value, child.value);
  }
  throw std::runtime_error("cannot make a chain below " + Path(relative));
#endif
}

void TempTree::MakeReadOnly(std::string_view relative) const {
  stdfs::permissions(
      Path(relative),
      stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write,
      stdfs::perm_options::remove);
}

bool TempTree::IsReadOnly(std::string_view relative) const {
  // Only the owner's write bit counts, the same bit the destructor gives back before deleting.
  return (stdfs::status(Path(relative)).permissions() & stdfs::perms::owner_write) ==
         stdfs::perms::none;
}

bool TempTree::Exists(std::string_view relative) const {
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling link still exists.
  return stdfs::exists(stdfs::symlink_status(Path(relative), error));
}

bool TempTree::IsFolder(std::string_view relative) const {
  return stdfs::is_directory(Path(relative));
}

std::string TempTree::ReadBytes(std::string_view relative) const {
  std::ifstream file(stdfs::path(Path(relative)), std::ios::binary);
  // Throws so that a missing file is not mistaken for an empty one.
  if (!file) throw std::runtime_error("cannot read " + Path(relative));
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> TempTree::Names(std::string_view relative) const {
  std::vector<std::string> names;
  for (const stdfs::directory_entry& entry : stdfs::directory_iterator(Path(relative)))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
void TempTree::MakeHidden(std::string_view relative) const {
  const std::string path = Path(relative);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The hidden bit is added to the attributes read, as setting it alone would drop the others,
  // such as read-only.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN))
    throw std::runtime_error("cannot hide " + path);
}

bool TempTree::IsHidden(std::string_view relative) const {
  const DWORD attributes = GetFileAttributesA(Path(relative).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would seem
  // hidden.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}
#else
std::string TempTree::MakeFifo(std::string_view relative) const {
  const std::string path = Path(relative);
  stdfs::create_directories(stdfs::path(path).parent_path());
  // Unlike MakeFolder and MakeFile, this throws when the name is already taken.
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make " + path);
  return path;
}

bool TempTree::IsFifo(std::string_view relative) const { return stdfs::is_fifo(Path(relative)); }
#endif

// The old folder is saved before the move. If the move throws, the destructor does not run, and
// the current folder has not changed.
InFolder::InFolder(const std::string& folder) : saved_(stdfs::current_path().string()) {
  stdfs::current_path(folder);
}

// Declare an InFolder after the TempTree it stands in: locals are destroyed in reverse order, so
// the process leaves the folder before it is removed, which Windows would refuse for a current
// folder.
InFolder::~InFolder() {
  std::error_code error;
  stdfs::current_path(saved_, error);
}

}  // namespace tarnmoss::testing
