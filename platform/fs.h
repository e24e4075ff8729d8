#pragma once
// The file-system layer: the few operations the engine needs, one implementation per OS.
// Paths are byte strings in the system's code page; nothing here interprets file contents.

#include <cstddef>
#include <memory>
#include <string>

namespace tarnmoss::fs {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A search for the path itself: true when any entry matches it (wildcards included,
// case ignored where the exact name is absent).
bool PathExists(const std::string& path);

// A folder text that the platform takes as a drive of its own ("C:"), found or not.
bool IsDriveSpec(const std::string& path);

// True when the text is too long for the platform's path functions.
bool ExceedsPathLimit(const std::string& path);

bool RemoveFile(const std::string& path);

// An attribute set that cannot be read counts as read-only.
bool IsReadOnly(const std::string& path);
// Clears every attribute (read-only, hidden, system); on POSIX grants the owner write access.
bool ClearAttributes(const std::string& path);
// A hidden or system file, which a truncating open refuses on Windows; never on POSIX.
bool IsHiddenOrSystem(const std::string& path);

struct DirEntry {
  std::string name;
  bool isFolder = false;
};

// Every entry of one folder ("." and ".." included where the platform yields them),
// in the order the platform delivers them. The search handle is closed with the object.
class DirectorySearch {
 public:
  explicit DirectorySearch(const std::string& folder);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // False when there are no more entries or the folder could not be searched.
  bool Next(DirEntry& entry);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An open file that other programs may read and write meanwhile. Closed with the object.
class File {
 public:
  // kTruncateExisting: what is written replaces the file's whole content once it is closed.
  enum class Mode { kRead, kTruncateExisting };
  File(const std::string& path, Mode mode);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const;
  // Bytes read, 0 at the end; -1 on failure.
  long long Read(char* buffer, std::size_t size);
  bool WriteAll(const char* data, std::size_t size);
  // Closes now, reporting whether everything written reached the file.
  bool Close();

 private:
#ifdef _WIN32
  void* handle_;
#else
  int fd_;
  // The file is cut to what was written when it closes.
  bool cutOnClose_;
#endif
};

}  // namespace tarnmoss::fs
