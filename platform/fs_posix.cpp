// The file-system layer on POSIX. Names are matched as on Windows file systems: where the
// exact last component is absent, a case-insensitive match in its folder stands for it.

#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tarnmoss::fs {

namespace {

bool EqualsFolded(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
      return false;
  }
  return a[i] == '\0' && i == b.size();
}

// A DIR* with one owner.
class DirHandle {
 public:
  explicit DirHandle(const std::string& folder) : dir_(opendir(folder.c_str())) {}
  ~DirHandle() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The first entry of the folder whose name satisfies the test against the name, joined to it.
template <typename Test>
bool FindInFolder(const std::string& folder, const std::string& name, std::string& found,
                  Test test) {
  if (name.empty()) return false;
  DirHandle dir(folder);
  if (dir.get() == nullptr) return false;
  while (const dirent* entry = readdir(dir.get())) {
    if (test(entry->d_name, name)) {
      found = folder == "/" ? "/" + std::string(entry->d_name) : folder + "/" + entry->d_name;
      return true;
    }
  }
  return false;
}

// The path as it exists, every component whose exact name is absent resolved like a Windows
// file system would: the engine asks for "cvs/root" where checkouts hold "CVS/Root".
std::string Resolve(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
  std::string folder, name;
  SplitPath(path, folder, name);
  std::string found;
  if (FindInFolder(Resolve(folder), name, found, EqualsFolded)) return found;
  return path;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return true;
  std::string folder, name, found;
  SplitPath(path, folder, name);
  return FindInFolder(Resolve(folder), name, found, [](const char* entry, const std::string& text) {
    return EqualsFolded(entry, text) || fnmatch(text.c_str(), entry, 0) == 0;
  });
}

bool IsDriveSpec(const std::string&) { return false; }

bool ExceedsPathLimit(const std::string& path) { return path.size() >= PATH_MAX; }

bool RemoveFile(const std::string& path) { return unlink(Resolve(path).c_str()) == 0; }

bool IsReadOnly(const std::string& path) {
  struct stat info;
  return stat(Resolve(path).c_str(), &info) != 0 || (info.st_mode & S_IWUSR) == 0;
}

bool ClearAttributes(const std::string& path) {
  const std::string resolved = Resolve(path);
  struct stat info;
  return stat(resolved.c_str(), &info) == 0 &&
         chmod(resolved.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool IsHiddenOrSystem(const std::string&) { return false; }

struct DirectorySearch::State {
  explicit State(const std::string& folder) : path(Resolve(folder)), dir(path) {}
  std::string path;
  DirHandle dir;
};

DirectorySearch::DirectorySearch(const std::string& folder)
    : state_(std::make_unique<State>(folder)) {}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Next(DirEntry& entry) {
  if (state_->dir.get() == nullptr) return false;
  const dirent* found = readdir(state_->dir.get());
  if (found == nullptr) return false;
  entry.name = found->d_name;
  if (found->d_type == DT_DIR) {
    entry.isFolder = true;
  } else if (found->d_type == DT_UNKNOWN || found->d_type == DT_LNK) {
    // Links count as what they point to, as on Windows where a junction is a folder.
    struct stat info;
    const std::string full = state_->path + "/" + entry.name;
    entry.isFolder = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  } else {
    entry.isFolder = false;
  }
  return true;
}

File::File(const std::string& path, Mode mode) : cutOnClose_(mode == Mode::kTruncateExisting) {
  const std::string resolved = Resolve(path);
  // No O_CREAT: a file that vanished is not made anew. A folder fails both opens;
  // O_NONBLOCK keeps a FIFO from hanging the scan. No O_TRUNC: the text overwrites the old
  // content in place and Close cuts the rest; truncating first frees the file's block only to
  // allocate a new one, which on ext4 also forces a flush at close, many times slower.
  const int access = mode == Mode::kRead ? O_RDONLY : O_WRONLY;
  fd_ = open(resolved.c_str(), access | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
}

File::~File() { Close(); }

bool File::IsOpen() const { return fd_ >= 0; }

long long File::Read(char* buffer, std::size_t size) {
  if (!IsOpen()) return -1;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    if (!IsOpen()) return false;
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return IsOpen();
}

bool File::Close() {
  if (!IsOpen()) return false;
  bool cut = true;
  if (cutOnClose_) {
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    cut = end >= 0 && ftruncate(fd_, end) == 0;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return cut && closed;
}

}  // namespace tarnmoss::fs
