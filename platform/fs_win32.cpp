// The file-system layer on Win32: "W" functions on "\\?\" paths only, so that no length limit
// applies and no name is rewritten (trailing dots and spaces, characters outside the ANSI code
// page, best-fit look-alikes of "." and "\" all reach exactly the entry the listing named).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/wide_text.h"

namespace tarnmoss::fs {

namespace {

// Characters a POSIX name may hold that no Windows path can carry.
constexpr char kRefusedInPaths[] =
    "<>\"|?*\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12"
    "\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool IsDriveAbsolute(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// Drops "." and ".." steps of an absolute path after its root, as "\\?\" turns that off.
std::wstring FoldDotSteps(const std::wstring& path, std::size_t rootLength) {
  std::wstring folded = path.substr(0, rootLength);
  std::size_t start = rootLength;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring step = path.substr(start, end - start);
    if (step == L"..") {
      const std::size_t cut = folded.find_last_of(L'\\', folded.size() - 2);
      if (folded.size() > rootLength && cut != std::wstring::npos && cut + 1 >= rootLength)
        folded.erase(cut + 1);
    } else if (!step.empty() && step != L".") {
      folded += step + L"\\";
    }
    start = end + 1;
  }
  if (folded.size() > rootLength) folded.pop_back();
  return folded;
}

// A path as the user gave it, made absolute and given the "\\?\" form.
std::wstring SuperPath(const std::string& typed) {
  std::wstring path = wide::FromUtf8(typed);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  if (path.size() == 2 && path[1] == L':') path += L'\\';  // "C:" names the drive's root
  if (!IsDriveAbsolute(path) && !StartsWith(path, L"\\\\")) {
    // Relative, or rooted on the current drive: only the system knows where that is.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    path = full;
  }
  if (StartsWith(path, L"\\\\")) {
    // \\server\share\rest: the share is the root.
    const std::size_t server = path.find(L'\\', 2);
    const std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    const std::size_t root = share == std::wstring::npos ? path.size() : share + 1;
    return L"\\\\?\\UNC\\" + FoldDotSteps(path, root).substr(2);
  }
  return L"\\\\?\\" + FoldDotSteps(path, 3);
}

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

// The handle's object is a folder, and with a link check, not a link itself. (The older
// GetFileInformationByHandle also asks for the volume, which costs a millisecond under Wine.)
bool IsPlainFolder(HANDLE handle, bool refuseLinks) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return false;
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  return !refuseLinks || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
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

EntryKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return EntryKind::kFile;
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kFolderLink
                                                          : EntryKind::kFolder;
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
  // The drive's root keeps its separator, which a handle to it needs.
  const HANDLE handle = OpenFolderHandle(super, 0);
  if (handle == INVALID_HANDLE_VALUE) return folder;
  if (!IsPlainFolder(handle, false)) {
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
  const HANDLE handle = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return child;
  if (!IsPlainFolder(handle, true)) {
    CloseHandle(handle);
    return child;
  }
  child.path_ = std::move(path);
  child.handle_ = handle;
  return child;
}

bool Folder::IsOpen() const { return handle_ != nullptr; }

bool Folder::IsOtherMount() const { return false; }

bool Folder::List(std::vector<DirEntry>& entries) const {
  entries.clear();
  shortNames_.clear();
  if (handle_ == nullptr) return false;
  // Listed through the held handle, as a search would list it after opening the folder again.
  // Of a type with nothing to destroy: MinGW frees a thread's storage before the destructors of
  // its thread-local objects run at the thread's end.
  alignas(FILE_ID_BOTH_DIR_INFO) static thread_local char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle_, request, buffer, sizeof buffer)) {
    request = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back({wide::ToUtf8(name), KindOf(entry->FileAttributes)});
        if (entries.back().name.find_first_of(kRefusedInPaths) != std::string::npos &&
            entry->ShortNameLength > 0)
          shortNames_.emplace(entries.back().name,
                              std::wstring(entry->ShortName, entry->ShortNameLength / sizeof(wchar_t)));
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    entries.clear();
    return false;
  }
  return true;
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
  const DWORD attributes = GetFileAttributesW(ChildPath(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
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

void MakeRoomForOpenFiles(std::size_t /*count*/) {}

}  // namespace tarnmoss::fs
