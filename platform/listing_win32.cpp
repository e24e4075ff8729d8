#include "platform/listing_win32.h"

#include <optional>
#include <string_view>

#include "platform/reparse_win32.h"
#include "platform/wide_text.h"

namespace tarnmoss::fs {

namespace {

// Characters a POSIX name may hold that no Windows path can carry.
constexpr char kRefusedInPaths[] =
    "<>\"|?*\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12"
    "\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";

// Of a type with nothing to destroy: MinGW frees a thread's storage before the destructors of
// its thread-local objects run at the thread's end.
alignas(8) thread_local char buffer[64 * 1024];

enum class Outcome { kListed, kRefused, kFailed };

// How a file system or redirector refuses a class it does not offer.
bool IsRefusedClass(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_LEVEL ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// The entries of one listing; a way that gives no short names (nullopt) cannot take a name that
// needs one.
class Collected {
 public:
  Collected(std::vector<DirEntry>& entries, ShortNames& shortNames)
      : entries_(entries), shortNames_(shortNames) {}

  // False when the name needs a short name that this way cannot give.
  bool Add(std::wstring_view name, DWORD attributes, DWORD reparseTag,
           std::optional<std::wstring_view> shortName) {
    if (name == L"." || name == L"..") return true;
    DirEntry entry{wide::ToUtf8(name), KindOf(attributes, reparseTag)};
    if (entry.name.find_first_of(kRefusedInPaths) != std::string::npos) {
      if (!shortName) return false;
      if (!shortName->empty()) shortNames_.emplace(entry.name, std::wstring(*shortName));
    }
    entries_.push_back(std::move(entry));
    return true;
  }

  void Clear() {
    entries_.clear();
    shortNames_.clear();
  }

 private:
  std::vector<DirEntry>& entries_;
  ShortNames& shortNames_;
};

std::optional<std::wstring_view> ShortNameOf(const FILE_ID_BOTH_DIR_INFO& entry) {
  return std::wstring_view(entry.ShortName, entry.ShortNameLength / sizeof(wchar_t));
}
std::optional<std::wstring_view> ShortNameOf(const FILE_FULL_DIR_INFO&) { return std::nullopt; }

// Lists through the handle in one directory information class, from the folder's start. Its
// entries carry a reparse point's tag in EaSize: "If Link.FileAttributes.FILE_ATTRIBUTE_REPARSE_
// POINT is SET: Entry.EaSize set to Link.ReparseTag".
template <typename Info>
Outcome ListByClass(HANDLE folder, DirectoryQuery query, FILE_INFO_BY_HANDLE_CLASS restart,
                    FILE_INFO_BY_HANDLE_CLASS next, Collected& collected) {
  FILE_INFO_BY_HANDLE_CLASS request = restart;
  while (query(folder, request, buffer, sizeof buffer)) {
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const Info*>(buffer + at);
      if (!collected.Add(std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)),
                         entry->FileAttributes, entry->EaSize, ShortNameOf(*entry)))
        return Outcome::kRefused;
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
    request = next;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_NO_MORE_FILES) return Outcome::kListed;
  if (request != restart) return Outcome::kFailed;
  // A folder without even "." and "..", as a drive's root is, answers its first call so when
  // it is empty.
  if (error == ERROR_FILE_NOT_FOUND) return Outcome::kListed;
  return IsRefusedClass(error) ? Outcome::kRefused : Outcome::kFailed;
}

// Lists by the folder's path, which the held handle keeps leading to it.
Outcome ListBySearch(const std::wstring& path, Collected& collected) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoStandard, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Outcome::kListed : Outcome::kFailed;
  // WIN32_FIND_DATA: with FILE_ATTRIBUTE_REPARSE_POINT, dwReserved0 "specifies the reparse
  // tag". A search gives every short name there is.
  do {
    collected.Add(found.cFileName, found.dwFileAttributes, found.dwReserved0,
                  std::wstring_view(found.cAlternateFileName));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  // The search's own error is the cause a failed listing reports.
  SetLastError(error);
  return error == ERROR_NO_MORE_FILES ? Outcome::kListed : Outcome::kFailed;
}

}  // namespace

bool ListHeldFolder(HANDLE folder, const std::wstring& path, std::vector<DirEntry>& entries,
                    ShortNames& shortNames, DirectoryQuery query) {
  Collected collected(entries, shortNames);
  collected.Clear();
  Outcome outcome = ListByClass<FILE_ID_BOTH_DIR_INFO>(
      folder, query, FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo, collected);
  if (outcome == Outcome::kRefused) {
    collected.Clear();
    outcome = ListByClass<FILE_FULL_DIR_INFO>(folder, query, FileFullDirectoryRestartInfo,
                                              FileFullDirectoryInfo, collected);
  }
  if (outcome == Outcome::kRefused) {
    collected.Clear();
    outcome = ListBySearch(path, collected);
  }
  if (outcome == Outcome::kListed) return true;
  collected.Clear();
  return false;
}

}  // namespace tarnmoss::fs
