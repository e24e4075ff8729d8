// The file-system layer on Linux: every folder is held open and everything in it is reached
// relative to it (openat and friends), so no path is looked up twice and none is too long.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace tarnmoss::fs {

namespace {

// A file descriptor with one owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Set by tests alone (ListWithoutKindsForTests).
std::atomic<bool> listingsWithoutKinds{false};

bool IsFolderBehindLink(int folder, const char* name) {
  struct stat info;
  return fstatat(folder, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

EntryKind KindOf(int folder, const char* name, unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return IsFolderBehindLink(folder, name) ? EntryKind::kFolderLink : EntryKind::kFile;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kFile;
  }
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kUnknown;
  if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(info.st_mode) && IsFolderBehindLink(folder, name))
    return EntryKind::kFolderLink;
  return EntryKind::kFile;
}

// Opens a folder for listing, or, where one may pass through it but not list it, for reaching
// its entries by name only (its listing then fails as it should).
template <typename Open>
int OpenListableOrPassable(Open open) {
  const int fd = open(O_RDONLY);
  return fd < 0 && errno == EACCES ? open(O_PATH) : fd;
}

int OpenFolderAt(int at, const char* name, int extraFlags) {
  return OpenListableOrPassable(
      [&](int mode) { return openat(at, name, mode | O_DIRECTORY | O_CLOEXEC | extraFlags); });
}

// A path longer than the system takes whole, looked up one name at a time as the system looks
// up a shorter one: each relative to the folder before it, links followed, ".." its parent.
int OpenFolderByNames(const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (names.empty()) return -1;
  Descriptor at(path[0] == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD);
  for (std::size_t i = 0; at.get() != -1 && i + 1 < names.size(); ++i)
    at.reset(openat(at.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return at.get() == -1 ? -1 : OpenFolderAt(at.get(), names.back().c_str(), 0);
}

// openat2 with RESOLVE_NO_XDEV, which refuses (EXDEV) to cross any mount, bind mounts included;
// -1 with ENOSYS where the kernel has no openat2, or a sandbox refuses it (some answer EPERM,
// which no open of a folder for reading gives otherwise).
int OpenFolderBelow(int at, const char* name, int mode) {
  static std::atomic<bool> unsupported{false};
  if (unsupported.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(mode) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS;
  const int fd = static_cast<int>(syscall(SYS_openat2, at, name, &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    unsupported.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return fd;
}

// A subfolder that stays on its parent's mount; otherMount tells a mount point from a failure.
int OpenChildFolder(int parent, const char* name, bool& otherMount) {
  const int fd =
      OpenListableOrPassable([&](int mode) { return OpenFolderBelow(parent, name, mode); });
  if (fd >= 0 || errno != ENOSYS) {
    otherMount = fd < 0 && errno == EXDEV;
    return fd;
  }
  // Older kernels: another file system shows in the device number (a bind mount of the same
  // file system does not).
  Descriptor child(OpenFolderAt(parent, name, O_NOFOLLOW));
  struct stat parentInfo, childInfo;
  if (child.get() < 0 || fstat(parent, &parentInfo) != 0 || fstat(child.get(), &childInfo) != 0)
    return -1;
  otherMount = parentInfo.st_dev != childInfo.st_dev;
  return otherMount ? -1 : child.release();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The old file's permissions, writable by its owner, and its owner and group where allowed.
bool TakeOverPermissions(int fd, const struct stat& old) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    // Only root may give a file away; a group of one's own is still worth keeping.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither is allowed: the file stays the runner's, as any file it writes.
    }
  }
  return fchmod(fd, (old.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept
    : failure_(other.failure_),
      fd_(std::exchange(other.fd_, -1)),
      otherMount_(other.otherMount_),
      listed_(std::exchange(other.listed_, false)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    failure_ = other.failure_;
    fd_ = std::exchange(other.fd_, -1);
    otherMount_ = other.otherMount_;
    listed_ = std::exchange(other.listed_, false);
  }
  return *this;
}

Folder Folder::Open(const std::string& path) {
  Folder folder;
  folder.fd_ = OpenFolderAt(AT_FDCWD, path.c_str(), 0);
  if (folder.fd_ < 0 && errno == ENAMETOOLONG) folder.fd_ = OpenFolderByNames(path);
  if (folder.fd_ < 0) folder.failure_ = LastSystemError();
  return folder;
}

Folder Folder::OpenChild(const std::string& name) const {
  Folder child;
  if (fd_ >= 0) child.fd_ = OpenChildFolder(fd_, name.c_str(), child.otherMount_);
  if (child.fd_ < 0) child.failure_ = fd_ >= 0 ? LastSystemError() : failure_;
  return child;
}

bool Folder::IsOpen() const { return fd_ >= 0; }

bool Folder::IsOtherMount() const { return otherMount_; }

bool Folder::List(std::vector<DirEntry>& entries) const {
  entries.clear();
  // A folder just opened is at its start: most are listed once, and the seek is a call more.
  if (fd_ < 0) return false;
  if (listed_ && lseek(fd_, 0, SEEK_SET) != 0) {
    failure_ = LastSystemError();
    return false;
  }
  listed_ = true;
  // Read straight from the folder's own descriptor: a directory stream would cost a descriptor
  // and several calls more per folder, and most folders are listed once.
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(fd_, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      failure_ = LastSystemError();
      entries.clear();
      return false;
    }
    // Room for all that came at once, in a folder listed at one read (most are): growing one
    // entry at a time costs every folder of a walk.
    if (entries.empty()) {
      std::size_t records = 0;
      for (ssize_t at = 0; at < got;
           at += reinterpret_cast<const dirent64*>(buffer + at)->d_reclen)
        ++records;
      entries.reserve(records);
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const unsigned char type =
          listingsWithoutKinds.load(std::memory_order_relaxed) ? DT_UNKNOWN : entry->d_type;
      entries.push_back({name, KindOf(fd_, name, type)});
    }
  }
}

bool Folder::Has(const std::string& name) const {
  struct stat info;
  return fd_ >= 0 && fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<bool> Folder::IsRegularFile(const std::string& name) const {
  struct stat info;
  if (fd_ < 0 || fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return S_ISREG(info.st_mode);
}

bool Folder::RemoveFile(const std::string& name, Cause& why, const StopSignal* /*stop*/) const {
  if (fd_ >= 0 && unlinkat(fd_, name.c_str(), 0) == 0) return true;
  why = fd_ >= 0 ? LastSystemError() : failure_;
  return false;
}

NewCopy::NewCopy(const Folder& folder, const std::string& name, std::string_view bytes,
                 const StopSignal* /*stop: nothing here waits for another program*/)
    : folder_(folder), name_(name), copyName_(NewCopyName(name)) {
  struct stat old;
  // Through a link: the permissions are those of the file the name stood for.
  if (folder.fd_ < 0) {
    failure_ = folder.failure_;
    return;
  }
  if (fstatat(folder.fd_, name.c_str(), &old, 0) != 0) {
    failure_ = LastSystemError();
    return;
  }
  if (!S_ISREG(old.st_mode)) {
    failure_.refusal = "not a regular file";
    return;
  }
  // O_EXCL never opens what is there already, nor what another name links to.
  Descriptor file(openat(folder.fd_, copyName_.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (file.get() < 0) {
    failure_ = LastSystemError();
    return;
  }
  // The data reaches the disk before the copy can be moved over the old file: a rename is
  // journaled, and a power loss after it would otherwise leave the name empty (XFS, ext4
  // without auto_da_alloc). The folder needs no flush for old-or-new: a rename that did not
  // reach the disk leaves the old file and this copy.
  const bool written = WriteAll(file.get(), bytes) && TakeOverPermissions(file.get(), old) &&
                       fdatasync(file.get()) == 0;
  if (!written) failure_ = LastSystemError();
  const bool closed = ::close(file.release()) == 0;
  if (written && !closed) failure_ = LastSystemError();
  ready_ = written && closed;
  if (!ready_) unlinkat(folder.fd_, copyName_.c_str(), 0);
}

NewCopy::~NewCopy() {
  if (ready_) unlinkat(folder_.fd_, copyName_.c_str(), 0);
}

bool NewCopy::MoveOver() {
  if (!ready_) return false;
  if (renameat(folder_.fd_, copyName_.c_str(), folder_.fd_, name_.c_str()) != 0) {
    failure_ = LastSystemError();
    return false;
  }
  ready_ = false;
  return true;
}

File::File(const Folder& folder, const std::string& name)
    // O_NONBLOCK keeps a FIFO from hanging the run; it is then refused as no regular file.
    : fd_(folder.fd_ >= 0 ? openat(folder.fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                          : -1),
      missing_(fd_ < 0 && errno == ENOENT) {
  if (fd_ < 0) failure_ = folder.fd_ >= 0 ? LastSystemError() : folder.failure_;
  struct stat info;
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    failure_.refusal = "not a regular file";
    ::close(fd_);
    fd_ = -1;
  }
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

bool File::IsOpen() const { return fd_ >= 0; }

long long File::Read(char* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) failure_ = LastSystemError();
  return got;
}

Cause LastSystemError() { return {static_cast<unsigned long>(errno), nullptr}; }

std::string Describe(const Cause& cause) {
  if (cause.refusal != nullptr) return cause.refusal;
  char buffer[256];
  // GNU's strerror_r, which may return a text of its own instead of filling the buffer.
  return strerror_r(static_cast<int>(cause.systemError), buffer, sizeof buffer);
}

std::size_t OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

void MakeRoomForOpenFiles(std::size_t count) {
  const std::size_t room = std::min(count, OpenFileLimit());
  if (room == 0 || room > static_cast<std::size_t>(INT32_MAX)) return;
  const auto highest = static_cast<int>(room - 1);
  // The lowest free descriptor at or above the highest: the table grows to hold it.
  const int placeholder = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, highest);
  if (placeholder >= 0) ::close(placeholder);
}

void ListWithoutKindsForTests(bool withoutKinds) {
  listingsWithoutKinds.store(withoutKinds, std::memory_order_relaxed);
}

void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::optional<std::string> ResolvedTypedFolder(const std::string&) { return std::nullopt; }

}  // namespace tarnmoss::fs
