#include "tests/support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tarnmoss::testing {

namespace stdfs = std::filesystem;

TempTree::TempTree() {
  const stdfs::path base = stdfs::temp_directory_path();
  std::random_device random;
  // Runs of the suite may overlap (native and Wine at once): take a name nobody holds.
  for (;;) {
    const stdfs::path candidate = base / ("tarnmoss-test-" + std::to_string(random()));
    if (stdfs::create_directory(candidate)) {
      root_ = candidate.string();
      break;
    }
  }
}

TempTree::~TempTree() {
  // A read-only file would refuse deletion on Windows.
  std::error_code error;
  for (stdfs::recursive_directory_iterator it(root_, error), end; !error && it != end;
       it.increment(error))
    stdfs::permissions(it->path(), stdfs::perms::owner_write, stdfs::perm_options::add, error);
  stdfs::remove_all(root_, error);
}

std::string TempTree::Path(std::string_view relative) const {
  std::string path = root_;
  if (relative.empty()) return path;
  path += fs::kSeparator;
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
  if (!file) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempTree::MakeCvsFolder(std::string_view relative, std::string_view binding) const {
  const std::string admin = relative.empty() ? "CVS" : std::string(relative) + "/CVS";
  MakeFile(admin + "/Entries", "D\n");
  return MakeFile(admin + "/Root", binding);
}

void TempTree::MakeReadOnly(std::string_view relative) const {
  stdfs::permissions(
      Path(relative),
      stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write,
      stdfs::perm_options::remove);
}

bool TempTree::IsReadOnly(std::string_view relative) const {
  return (stdfs::status(Path(relative)).permissions() & stdfs::perms::owner_write) ==
         stdfs::perms::none;
}

bool TempTree::Exists(std::string_view relative) const {
  std::error_code error;
  return stdfs::exists(stdfs::symlink_status(Path(relative), error));
}

bool TempTree::IsFolder(std::string_view relative) const {
  return stdfs::is_directory(Path(relative));
}

std::string TempTree::ReadBytes(std::string_view relative) const {
  std::ifstream file(stdfs::path(Path(relative)), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + Path(relative));
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> TempTree::Names(std::string_view relative) const {
  std::vector<std::string> names;
  for (const stdfs::directory_entry& entry : stdfs::directory_iterator(Path(relative)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
void TempTree::MakeHidden(std::string_view relative) const {
  const std::string path = Path(relative);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN))
    throw std::runtime_error("cannot hide " + path);
}

bool TempTree::IsHidden(std::string_view relative) const {
  const DWORD attributes = GetFileAttributesA(Path(relative).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}
#else
std::string TempTree::MakeFifo(std::string_view relative) const {
  const std::string path = Path(relative);
  stdfs::create_directories(stdfs::path(path).parent_path());
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make " + path);
  return path;
}

bool TempTree::IsFifo(std::string_view relative) const { return stdfs::is_fifo(Path(relative)); }
#endif

}  // namespace tarnmoss::testing
