// The file-system layer on Win32, through the "A" functions.

#include "platform/fs.h"

#include <windows.h>

namespace tarnmoss::fs {

namespace {

// A find handle with one owner.
class FindHandle {
 public:
  FindHandle(const std::string& pattern, WIN32_FIND_DATAA& data)
      : handle_(FindFirstFileA(pattern.c_str(), &data)) {}
  ~FindHandle() {
    if (IsValid()) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool PathExists(const std::string& path) {
  WIN32_FIND_DATAA data;
  return FindHandle(path, data).IsValid();
}

bool IsDriveSpec(const std::string& path) { return !path.empty() && path.back() == ':'; }

bool ExceedsPathLimit(const std::string& path) { return path.size() >= MAX_PATH; }

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ClearAttributes(const std::string& path) { return SetFileAttributesA(path.c_str(), 0) != 0; }

bool IsHiddenOrSystem(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

struct DirectorySearch::State {
  explicit State(const std::string& folder) : find(folder + "\\*.*", data) {}
  WIN32_FIND_DATAA data;
  FindHandle find;
  bool first = true;
};

DirectorySearch::DirectorySearch(const std::string& folder)
    : state_(std::make_unique<State>(folder)) {}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Next(DirEntry& entry) {
  if (!state_->find.IsValid()) return false;
  if (!state_->first && !FindNextFileA(state_->find.get(), &state_->data)) return false;
  state_->first = false;
  entry.name = state_->data.cFileName;
  entry.isFolder = (state_->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

File::File(const std::string& path, Mode mode) {
  const bool read = mode == Mode::kRead;
  handle_ = CreateFileA(path.c_str(), read ? GENERIC_READ : GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        read ? OPEN_EXISTING : TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

File::~File() { Close(); }

bool File::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

long long File::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!IsOpen() || !ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  return got;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!IsOpen() || !WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) ||
        written == 0)
      return false;
    data += written;
    size -= written;
  }
  return IsOpen();
}

bool File::Close() {
  if (!IsOpen()) return false;
  const bool closed = CloseHandle(handle_) != 0;
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}

}  // namespace tarnmoss::fs
