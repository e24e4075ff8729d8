#pragma once
// The file-system layer: the few operations the engine needs, one implementation per OS.
// Names and paths are byte strings: UTF-8 on Windows (the layer speaks UTF-16 to the system),
// the system's own bytes on POSIX. Nothing here interprets file contents.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnmoss::fs {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Why an operation failed: the system's error (errno on POSIX, GetLastError on Windows), or a
// reason of this layer's own where it refused before the system said anything. Empty: done.
struct Cause {
  unsigned long systemError = 0;
  const char* refusal = nullptr;  // a fixed text
  explicit operator bool() const { return systemError != 0 || refusal != nullptr; }
};

// The system's error of the call that just failed on this thread.
Cause LastSystemError();
// The system's own message for the cause (strerror, FormatMessageW), as UTF-8, without a line end.
std::string Describe(const Cause& cause);

// Set by a front end the moment a stop is asked, read from any thread: a wait for a file that
// another program holds gives up at once.
using StopSignal = std::atomic<bool>;

enum class EntryKind : unsigned char {
  kFile,  // anything that is not a folder: a link to a file counts as a file
  kFolder,
  kFolderLink,  // a symbolic link, junction, mount point or other name for a folder elsewhere
  // The listing gave no kind and the system could not tell it either (POSIX: the entry's stat
  // failed, as in a folder that may be listed but not passed through): it may be a folder.
  kUnknown,
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
};

// An open folder, held for as long as the object lives, so that a rename during a run cannot
// carry the run into another folder. On POSIX everything below it is reached through its
// descriptor (the *at calls), never by its path again. On Windows its entries are reached by
// its "\\?\" path and their names, and what keeps that path leading to this folder is the held
// handle, opened without delete sharing: nobody can rename or remove the folder meanwhile.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder at a path as the user gave it, taken as the system takes it (on Windows "C:" is
  // drive C's current folder, "C:\" its root); links on the way are followed, as they chose it.
  // A path of any length: on POSIX one longer than the system takes is opened a name at a time.
  static Folder Open(const std::string& path);
  // A subfolder by the name a listing gave, never through a link, and never where another file
  // system or a bind mount is mounted (the folder stays closed and IsOtherMount says so). A
  // folder that may not be listed but may be passed through is opened too: its entries can
  // still be reached by name.
  Folder OpenChild(const std::string& name) const;

  bool IsOpen() const;
  // Not opened by OpenChild because a mount leads out of the parent's file system. (Windows
  // mounts a volume in a folder as a reparse point, which the listing already names a link.)
  bool IsOtherMount() const;
  // Every entry but "." and "..", in the order the system delivers them. False, with the
  // entries left empty, when the folder could not be listed. Serves one thread at a time: it
  // reads from the folder's one position (POSIX) and fills the folder's cache of short names
  // (Windows). The other calls may come from several threads at once once it has returned.
  bool List(std::vector<DirEntry>& entries) const;
  // True when an entry of exactly that name exists, whatever it is.
  bool Has(const std::string& name) const;
  // True when the name is a plain file itself, not a link or anything else; nothing when the
  // system cannot tell.
  std::optional<bool> IsRegularFile(const std::string& name) const;
  // False with the cause when the file could not be removed. On Windows a file that another
  // program holds is tried again for about a second, unless a stop is asked.
  bool RemoveFile(const std::string& name, Cause& why, const StopSignal* stop = nullptr) const;
  // Why the last Open, OpenChild or List of this folder failed.
  const Cause& Failure() const { return failure_; }

 private:
  friend class File;
  friend class NewCopy;
  // Written by the calls that fail, on the thread that owns the folder at the time.
  mutable Cause failure_;
#ifdef _WIN32
  // The path of an entry: its name, or the short name of one no Windows path can carry.
  std::wstring ChildPath(const std::string& name) const;

  std::wstring path_;       // "\\?\" form, without a trailing separator
  void* handle_ = nullptr;  // holds the folder, so that it cannot be renamed meanwhile
  // Short names, by long name, of the entries whose names hold characters that Windows refuses
  // in paths (a POSIX file system under Windows can have them); filled by List.
  mutable std::unordered_map<std::string, std::wstring> shortNames_;
#else
  int fd_ = -1;
  bool otherMount_ = false;
  // Listed already: the position is past the start, so the next listing seeks back first.
  mutable bool listed_ = false;
#endif
};

// A file opened for reading by name in an open folder; other programs may read and write it
// meanwhile. Only regular files open. Closed with the object.
class File {
 public:
  File(const Folder& folder, const std::string& name);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const;
  // The open failed because nothing has that name.
  bool IsMissing() const { return missing_; }
  // Bytes read, 0 at the end; -1 on failure.
  long long Read(char* buffer, std::size_t size);
  // Why the open or the last read failed.
  const Cause& Failure() const { return failure_; }

 private:
#ifdef _WIN32
  void* handle_;
#else
  int fd_;
#endif
  bool missing_ = false;
  Cause failure_;
};

// How the log and messages name a folder the user typed, where its text would name it wrongly:
// the system takes the text for a folder that the text, a separator and a name would not lead
// into. On Windows that is a folder relative to a drive's current folder ("C:", "C:work", where
// "C:\name" would lie in the drive's root) and one whose last step ends in dots or spaces that
// the system drops; each is named by the full path the system makes of it. Nothing for any
// other text, and nothing on POSIX, where a path leads where it says.
std::optional<std::string> ResolvedTypedFolder(const std::string& typed);

// A new copy of a file, made beside it under a name no other run uses (NewCopyName), written,
// its data flushed to the disk, and closed: once moved over the file, the name holds the old
// content or the new one whatever happens, a power loss included. Removed with the object unless
// it was moved or kept. A link is replaced, not written through. The new copy keeps the old
// file's permissions, made writable by its owner, and where allowed its owner. One thread. On
// Windows a move or a removal that another program's handle blocks is tried again for about a
// second, and no longer once the stop signal is set.
class NewCopy {
 public:
  // Not owned: the folder and the stop signal outlive the copy.
  NewCopy(const Folder& folder, const std::string& name, std::string_view bytes,
          const StopSignal* stop = nullptr);
  ~NewCopy();
  NewCopy(const NewCopy&) = delete;
  NewCopy& operator=(const NewCopy&) = delete;

  // Made, written and flushed; else Failure says why, and nothing is left of it.
  bool IsReady() const { return ready_; }
  // Moves it over the file in one step. On failure the file is as it was, the copy stays for
  // the object to remove, and Failure says why.
  bool MoveOver();
  // Leaves the copy where it is, as a mark for the next run.
  void Keep() { ready_ = false; }
  const Cause& Failure() const { return failure_; }

 private:
  const Folder& folder_;
  std::string name_;
  std::string copyName_;
  bool ready_ = false;
  Cause failure_;
#ifdef _WIN32
  const StopSignal* stop_;
  // The old file's attributes, for a move over a read-only file.
  bool readOnly_ = false;
  unsigned long attributes_ = 0;
#endif
};

// The name of this run's new copy of the named file: ".#.", the name, "." and sixteen hex digits
// that this process drew at random when it started. It begins as a temporary file's, so a
// cleaning run removes a leftover of a killed run.
std::string NewCopyName(const std::string& name);
// The digits of a new copy's name, of any run, when the entry is one of the named file; empty
// when it is not.
std::string NewCopyTag(const std::string& entry, const std::string& name);

#ifndef _WIN32
// For tests alone: from now on listings give no entry kinds, as XFS without ftype, NFS without
// READDIRPLUS and some FUSE file systems give none, so that each entry's kind is learned by a
// stat of its own.
void ListWithoutKindsForTests(bool withoutKinds);
#endif

// Raises the limit of open files as far as the system allows: a deep walk holds one per level.
void RaiseOpenFileLimit();
// How many files the process may hold open; a system without such a limit gives SIZE_MAX.
std::size_t OpenFileLimit();
// Grows the process's table of open files to hold this many, within the limit, before other
// threads share it: Linux grows a shared table by waiting for every processor each time it
// doubles, which costs more than a walk of a warm tree.
void MakeRoomForOpenFiles(std::size_t count);

}  // namespace tarnmoss::fs
