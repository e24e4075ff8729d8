// The file-system layer on Win32: "W" functions on "\\?\" paths only, so that no length limit
// applies and no name is rewritten (trailing dots and spaces, characters outside the ANSI code
// page, best-fit look-alikes of "." and "\" all reach exactly the entry the listing named).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fs.h"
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

// Moves a file over another in one step without clearing the other's read-only attribute
// (FileRenameInfoEx, Windows 10 1809 and later). False, with nothing changed, where the system
// does not offer it.
bool MoveOverReadOnly(const std::wstring& from, const std::wstring& to) {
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
  const FileHandle file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsValid()) return false;
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(RenameRequest, fileName) + nameBytes + sizeof(wchar_t));
  auto* request = reinterpret_cast<RenameRequest*>(buffer.data());
  request->flags = kReplaceIfExists | kPosixSemantics | kIgnoreReadOnly;
  request->rootDirectory = nullptr;
  request->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(request->fileName, to.c_str(), nameBytes);
  return SetFileInformationByHandle(file.get(), kRenameInfoEx, request,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

Folder::~Folder() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      shortNames_(std::move(other.shortNames_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
    shortNames_ = std::move(other.shortNames_);
  }
  return *this;
}

Folder Folder::Open(const std::string& path) {
  Folder folder;
  if (path.empty()) return folder;
  std::wstring super = SuperPath(path);
  if (super.empty()) return folder;
  // The drive's root keeps its separator, which a handle to it needs. Links on the way, and a
  // link at the end, are followed: the handle is what they lead to.
  const HANDLE handle = OpenFolderHandle(super, 0);
  if (handle == INVALID_HANDLE_VALUE) return folder;
  const auto info = AttributesAndTag(handle);
  if (!info || (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    return folder;
  }
  while (!super.empty() && super.back() == L'\\') super.pop_back();
  folder.path_ = std::move(super);
  folder.handle_ = handle;
  return folder;
}

Folder Folder::OpenChild(const std::string& name) const {
  Folder child;
  if (handle_ == nullptr) return child;
  std::wstring path = ChildPath(name);
  // Opened as what the name is, never through it: a link found here is refused.
  HANDLE handle = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return child;
  const auto info = AttributesAndTag(handle);
  if (!IsOwnFolder(info)) {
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
    CloseHandle(handle);
    handle = served;
    if (handle == INVALID_HANDLE_VALUE) return child;
  }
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
  return ListHeldFolder(handle_, path_, entries, shortNames_);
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

bool Folder::IsRegularFile(const std::string& name) const {
  if (handle_ == nullptr) return false;
  const std::wstring path = ChildPath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // Its tag tells a link from a file of its own under another tag (a cloud file).
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const auto info = file.IsValid() ? AttributesAndTag(file.get()) : std::nullopt;
  return info && (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         !IsLink(info->FileAttributes, info->ReparseTag);
}

bool Folder::RemoveFile(const std::string& name) const {
  return handle_ != nullptr && DeleteFileW(ChildPath(name).c_str()) != 0;
}

bool Folder::ReplaceContent(const std::string& name, std::string_view bytes) const {
  if (handle_ == nullptr) return false;
  const std::wstring path = ChildPath(name);
  // What the name itself is: the attributes of a link are the link's own.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  // A file with other names is refused when read-only: its attribute belongs to the file, and
  // clearing it for an older system's move would reach the other names. A link is replaced as
  // it is. A hidden or system file is refused, as a truncating open would refuse it.
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool readOnly = !link && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    if (NameCount(path) != 1) return false;
  } else if (!link && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    return false;
  }
  const std::wstring newPath = ChildPath(".#." + name);
  const auto create = [&newPath] {
    return CreateFileW(newPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // A leftover of a killed run goes first; CREATE_NEW never opens what is already there.
  HANDLE created = create();
  if (created == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      DeleteFileW(newPath.c_str()))
    created = create();
  FileHandle file(created);
  if (!file.IsValid()) return false;
  const bool written = WriteAll(file.get(), bytes);
  const auto moveOver = [&] {
    return MoveFileExW(newPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  };
  bool replaced = file.Close() && written;
  if (replaced && readOnly) {
    // Older systems refuse to move over a read-only file (Wine allows it): only then does the
    // attribute go first, and it comes back if the move still fails. What the name stands for
    // may be a link that the system shows as its file; then the attribute reaches that file.
    replaced = MoveOverReadOnly(newPath, path) || moveOver() ||
               (SetFileAttributesW(path.c_str(), 0) && moveOver());
    if (!replaced) SetFileAttributesW(path.c_str(), attributes);
  } else if (replaced) {
    replaced = moveOver();
  }
  if (!replaced) DeleteFileW(newPath.c_str());
  return replaced;
}

File::File(const Folder& folder, const std::string& name)
    : handle_(folder.handle_ == nullptr
                  ? INVALID_HANDLE_VALUE
                  : CreateFileW(folder.ChildPath(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)),
      missing_(handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
  // Only a file on a disk: a pipe or a device (which a POSIX file system under Windows can
  // hold) would read as something no Root file holds.
  if (IsOpen() && GetFileType(handle_) != FILE_TYPE_DISK) {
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
  if (!IsOpen() || !ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  return got;
}

void RaiseOpenFileLimit() {}

std::size_t OpenFileLimit() { return SIZE_MAX; }

}  // namespace tarnmoss::fs
