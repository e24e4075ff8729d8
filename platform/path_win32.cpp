#include "platform/path_win32.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "platform/fs.h"
#include "platform/wide_text.h"

namespace tarnmoss::fs {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The typed text with "/" as "\", as the system reads it.
std::wstring Separated(const std::string& typed) {
  std::wstring path = wide::FromUtf8(typed);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Paths the system takes with minimal change: they are not resolved again.
bool IsVerbatim(const std::wstring& path) {
  return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\");
}

// Naming a file: "If a file name begins with only a disk designator but not the backslash after
// the colon, it is interpreted as a relative path to the current directory on the drive with the
// specified letter."
bool IsDriveRelative(const std::wstring& path) {
  return path.size() >= 2 && path[1] == L':' && (path.size() == 2 || path[2] != L'\\');
}

// The length of the root a full path starts with: "C:\", or "\\server\share\".
std::size_t RootLength(const std::wstring& full) {
  if (!StartsWith(full, L"\\\\")) return full.size() >= 3 ? 3 : full.size();
  const std::size_t server = full.find(L'\\', 2);
  const std::size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
  return share == std::wstring::npos ? full.size() : share + 1;
}

// The full path the system makes of a path (GetFullPathNameW: "If you specify "U:" the path
// returned is the current directory on the "U:\" drive"), without trailing separators past its
// root; empty when the system cannot make one.
std::wstring FullPath(const std::wstring& path) {
  // A NUL would end the text the system reads before the text that was typed ends.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::wstring();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::wstring();
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  const std::size_t root = RootLength(full);
  while (full.size() > root && full.back() == L'\\') full.pop_back();
  return full;
}

// The last step of a path, trailing separators aside.
std::wstring LastStep(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path.substr(path.find_last_of(L"\\:") + 1);
}

}  // namespace

std::wstring SuperPath(const std::string& typed) {
  const std::wstring path = Separated(typed);
  if (IsVerbatim(path)) return path;
  const std::wstring full = FullPath(path);
  // A device name ("NUL", "COM1") comes back as "\\.\NUL": a device, never a folder.
  if (full.empty() || IsVerbatim(full)) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::optional<std::string> ResolvedTypedFolder(const std::string& typed) {
  const std::wstring path = Separated(typed);
  if (IsVerbatim(path)) return std::nullopt;
  std::wstring full = FullPath(path);
  if (full.empty() || IsVerbatim(full)) return std::nullopt;
  if (!IsDriveRelative(path)) {
    // "." and ".." read the same after a separator; a last step that lost dots or spaces does not.
    const std::wstring typedLast = LastStep(path);
    if (typedLast == L"." || typedLast == L".." || typedLast == LastStep(full)) return std::nullopt;
  }
  // A drive's root, as folders are kept: "C:".
  while (!full.empty() && full.back() == L'\\') full.pop_back();
  return wide::ToUtf8(full);
}

}  // namespace tarnmoss::fs
