// The file-system layer on Win32: "W" functions on "\\?\" paths only, so that no length limit
// applies and no name is rewritten (trailing dots and spaces, characters outside the ANSI code
// page, best-fit look-alikes of "." and "\" all reach exactly the entry the listing named).

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/in_use_retry.h"
#include "platform/listing_win32.h"
#include "platform/path_win32.h"
#include "platform/reparse_win32.h"
#include "platform/wide_text.h"

namespace tarnmoss::fs {

namespace {

HANDLE OpenFolderHandle(const std::wstring& path, DWORD extraFlags) {
  // No FILE_SHARE_DELETE: nobody can rename or remove the folder while the run is in it. The
  // handle also lists the folder; one that may not be listed is still held, and its listing fails.
  const auto open = [&](DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
  };
  const HANDLE listing = open(FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
  if (listing != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return listing;
  return open(FILE_READ_ATTRIBUTES);
}

// What the handle's object is, with its reparse tag if it has one; nothing when that cannot be
// read. (The older GetFileInformationByHandle also asks for the volume, which costs a
// millisecond under Wine.)
std::optional<FILE_ATTRIBUTE_TAG_INFO> AttributesAndTag(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
    return std::nullopt;
  return info;
}

// A folder of its own, not a link to one.
bool IsOwnFolder(const std::optional<FILE_ATTRIBUTE_TAG_INFO>& info) {
  return info && (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         !IsLink(info->FileAttributes, info->ReparseTag);
}

// A file handle with one owner.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!IsValid()) return false;
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// How many names the file has; 0 when that cannot be told.
DWORD NameCount(const std::wstring& path) {
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_STANDARD_INFO info;
  return file.IsValid() &&
                 GetFileInformationByHandleEx(file.get(), FileStandardInfo, &info, sizeof info)
             ? info.NumberOfLinks
             : 0;
}

// Whether the entry at the path, which its attributes show to be a reparse point, is a link: its
// tag tells a link from a file of its own under another tag (a cloud file). A tag that cannot be
// read counts as a link.
bool IsLinkAt(const std::wstring& path) {
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const auto info = file.IsValid() ? AttributesAndTag(file.get()) : std::nullopt;
  return !info || IsLink(info->FileAttributes, info->ReparseTag);
}

unsigned long ErrorOf(BOOL done) { return done ? 0 : GetLastError(); }

// Moves a file over another in one step with POSIX semantics (FileRenameInfoEx, Windows 10 1709
// and later; for a read-only target 1809 and later): Microsoft's documentation of
// FILE_RENAME_POSIX_SEMANTICS says "allow replacing a file even if there are existing handles to
// it. Existing handles to the replaced file continue to be valid for operations such as read and
// write", where those handles share delete access; ignoring the read-only attribute keeps it
// without clearing it first. 0, or the system's error (87 where the class is unknown).
unsigned long PosixRename(const std::wstring& from, const std::wstring& to, bool readOnly) {
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  constexpr DWORD kIgnoreReadOnly = 0x40;
  // FileRenameInfoEx, which headers declare only for Windows 10 1709 and later builds.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  // FILE_RENAME_INFO with its Flags member, which older headers do not declare.
  struct RenameRequest {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
  };
  const FileHandle file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsValid()) return GetLastError();
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(RenameRequest, fileName) + nameBytes + sizeof(wchar_t));
  auto* request = reinterpret_cast<RenameRequest*>(buffer.data());
  request->flags = kReplaceIfExists | kPosixSemantics | (readOnly ? kIgnoreReadOnly : 0);
  request->rootDirectory = nullptr;
  request->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(request->fileName, to.c_str(), nameBytes);
  return ErrorOf(SetFileInformationByHandle(file.get(), kRenameInfoEx, request,
                                            static_cast<DWORD>(buffer.size())));
}

// Until the system refuses the class itself, as Wine and systems before 1709 do.
std::atomic<bool> posixRenameOffered{true};

}  // namespace

Folder::~Folder() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

Folder::Folder(Folder&& other) noexcept
    : failure_(other.failure_),
      path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      shortNames_(std::move(other.shortNames_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    failure_ = other.failure_;
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
    shortNames_ = std::move(other.shortNames_);
  }
  return *this;
}

Folder Folder::Open(const std::string& path) {
  Folder folder;
  folder.failure_.systemError = ERROR_PATH_NOT_FOUND;
  if (path.empty()) return folder;
  std::wstring super = SuperPath(path);
  if (super.empty()) return folder;
  // The drive's root keeps its separator, which a handle to it needs. Links on the way, and a
  // link at the end, are followed: the handle is what they lead to.
  const HANDLE handle = OpenFolderHandle(super, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    folder.failure_ = LastSystemError();
    return folder;
  }
  const auto info = AttributesAndTag(handle);
  if (!info || (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    folder.failure_.systemError = ERROR_DIRECTORY;
    CloseHandle(handle);
    return folder;
  }
  folder.failure_ = {};
  while (!super.empty() && super.back() == L'\\') super.pop_back();
  folder.path_ = std::move(super);
  folder.handle_ = handle;
  return folder;
}

Folder Folder::OpenChild(const std::string& name) const {
  Folder child;
  child.failure_ = failure_;
  if (handle_ == nullptr) return child;
  std::wstring path = ChildPath(name);
  // Opened as what the name is, never through it: a link found here is refused.
  HANDLE handle = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    child.failure_ = LastSystemError();
    return child;
  }
  const auto info = AttributesAndTag(handle);
  if (!IsOwnFolder(info)) {
    child.failure_.systemError = ERROR_DIRECTORY;
    CloseHandle(handle);
    return child;
  }
  if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A folder of its own under another tag (cloud files, deduplication). With
    // FILE_FLAG_OPEN_REPARSE_POINT "normal reparse point processing will not occur" and "a file
    // handle is returned, whether or not the filter that controls the reparse point is
    // operational": opened again as any program opens it, the folder is listed by its filter,
    // whole (a cloud folder's entries not yet on the disk too). The first handle, held meanwhile
    // without delete sharing, keeps the name on this very folder.
    const HANDLE served = OpenFolderHandle(path, 0);
    if (served == INVALID_HANDLE_VALUE) child.failure_ = LastSystemError();
    CloseHandle(handle);
    handle = served;
    if (handle == INVALID_HANDLE_VALUE) return child;
  }
  child.failure_ = {};
  child.path_ = std::move(path);
  child.handle_ = handle;
  return child;
}

bool Folder::IsOpen() const { return handle_ != nullptr; }

bool Folder::IsOtherMount() const { return false; }

bool Folder::List(std::vector<DirEntry>& entries) const {
  if (handle_ == nullptr) {
    entries.clear();
    shortNames_.clear();
    return false;
  }
  if (ListHeldFolder(handle_, path_, entries, shortNames_)) return true;
  failure_ = LastSystemError();
  return false;
}

std::wstring Folder::ChildPath(const std::string& name) const {
  const auto shortName = shortNames_.find(name);
  return path_ + L"\\" +
         (shortName != shortNames_.end() ? shortName->second : wide::FromUtf8(name));
}

bool Folder::Has(const std::string& name) const {
  return handle_ != nullptr &&
         GetFileAttributesW(ChildPath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<bool> Folder::IsRegularFile(const std::string& name) const {
  if (handle_ == nullptr) return std::nullopt;
  const std::wstring path = ChildPath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !IsLinkAt(path);
}

bool Folder::RemoveFile(const std::string& name, Cause& why, const StopSignal* stop) const {
  if (handle_ == nullptr) {
    why = failure_;
    return false;
  }
  const std::wstring path = ChildPath(name);
  const auto remove = [&path] { return ErrorOf(DeleteFileW(path.c_str())); };
  why.systemError = remove();
  // A read-only file is refused as a held one is (5), and would be refused for ever.
  const DWORD attributes = why ? GetFileAttributesW(path.c_str()) : 0;
  if (why && (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0))
    why.systemError = TryWhileInUse(remove, stop);
  return !why;
}

NewCopy::NewCopy(const Folder& folder, const std::string& name, std::string_view bytes,
                 const StopSignal* stop)
    : folder_(folder), name_(name), copyName_(NewCopyName(name)), stop_(stop) {
  if (folder.handle_ == nullptr) {
    failure_ = folder.failure_;
    return;
  }
  const std::wstring path = folder.ChildPath(name);
  // What the name itself is: the attributes of a link are the link's own.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    failure_ = LastSystemError();
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure_.refusal = "not a regular file";
    return;
  }
  // A file with other names is refused when read-only: its attribute belongs to the file, and
  // clearing it for an older system's move would reach the other names. A link is replaced as
  // it is. A hidden or system file is refused, as a truncating open would refuse it.
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkAt(path);
  readOnly_ = !link && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  attributes_ = attributes;
  if (readOnly_ && NameCount(path) != 1) {
    failure_.refusal = "read-only, with other names";
    return;
  }
  if (!readOnly_ && !link && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    failure_.refusal = "a hidden or system file";
    return;
  }
  const std::wstring copyPath = folder.ChildPath(copyName_);
  // CREATE_NEW never opens what is already there.
  FileHandle file(CreateFileW(copyPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    failure_ = LastSystemError();
    return;
  }
  // The data reaches the disk before the copy is moved over the file: NTFS promises nothing of
  // the kind for a move. "The FlushFileBuffers function writes all of the buffered information
  // for the specified file to the device" (the handle has GENERIC_WRITE, as it must).
  const bool written = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
  if (!written) failure_ = LastSystemError();
  const bool closed = file.Close();
  if (written && !closed) failure_ = LastSystemError();
  ready_ = written && closed;
  Cause ignored;
  if (!ready_) folder.RemoveFile(copyName_, ignored, stop_);
}

NewCopy::~NewCopy() {
  Cause ignored;
  if (ready_) folder_.RemoveFile(copyName_, ignored, stop_);
}

bool NewCopy::MoveOver() {
  if (!ready_) return false;
  const std::wstring path = folder_.ChildPath(name_);
  const std::wstring copyPath = folder_.ChildPath(copyName_);
  MoveWays ways;
  ways.posixRename = [&] { return PosixRename(copyPath, path, readOnly_); };
  // Without MOVEFILE_COPY_ALLOWED: the copy lies beside the file, so the move is a rename.
  ways.moveFile = [&] {
    return ErrorOf(MoveFileExW(copyPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  };
  // Older systems refuse to move over a read-only file (Wine allows it): only then does the
  // attribute go first, and it comes back if the move still fails. What the name stands for
  // may be a link that the system shows as its file; then the attribute reaches that file.
  ways.clearReadOnly = [&] { return ErrorOf(SetFileAttributesW(path.c_str(), 0)); };
  ways.restoreReadOnly = [&] { SetFileAttributesW(path.c_str(), attributes_); };
  failure_.systemError =
      TryWhileInUse([&] { return MoveOnce(ways, readOnly_, posixRenameOffered); }, stop_);
  if (failure_) return false;
  ready_ = false;
  return true;
}

File::File(const Folder& folder, const std::string& name)
    : handle_(folder.handle_ == nullptr
                  ? INVALID_HANDLE_VALUE
                  : CreateFileW(folder.ChildPath(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)),
      missing_(handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
  if (!IsOpen()) failure_ = folder.handle_ == nullptr ? folder.failure_ : LastSystemError();
  // Only a file on a disk: a pipe or a device (which a POSIX file system under Windows can
  // hold) would read as something no Root file holds.
  if (IsOpen() && GetFileType(handle_) != FILE_TYPE_DISK) {
    failure_.refusal = "not a regular file";
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
}

File::~File() {
  if (IsOpen()) CloseHandle(handle_);
}

bool File::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

long long File::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!IsOpen()) return -1;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    failure_ = LastSystemError();
    return -1;
  }
  return got;
}

Cause LastSystemError() { return {GetLastError(), nullptr}; }

std::string Describe(const Cause& cause) {
  if (cause.refusal != nullptr) return cause.refusal;
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(cause.systemError), 0, reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(cause.systemError);
  return wide::ToUtf8(message);
}

void RaiseOpenFileLimit() {}

std::size_t OpenFileLimit() { return SIZE_MAX; }

void MakeRoomForOpenFiles(std::size_t /*count*/) {}

}  // namespace tarnmoss::fs
