#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnmoss::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // The full path of a place in the tree; "/" in the relative path stands for the separator.
  std::string Path(std::string_view relative) const;

  // Each makes its missing parent folders and returns the full path.
  std::string MakeFolder(std::string_view relative) const;
  std::string MakeFile(std::string_view relative, std::string_view bytes) const;
  // A CVS administrative folder in the folder, its Root file holding the binding; returns the
  // Root file's path.
  std::string MakeCvsFolder(std::string_view relative, std::string_view binding) const;

  // A chain of the given number of folders, each named "d" in the one before, below the folder
  // at the relative path; every level of it, the last included, holds the files (a name may
  // name one folder on its way, "CVS/Root"). Made level by level, so that the chain may be
  // longer than any path the system takes.
  void MakeChain(std::string_view relative, int levels,
                 const std::vector<std::pair<std::string, std::string>>& eachLevel) const;

  void MakeReadOnly(std::string_view relative) const;
  bool IsReadOnly(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  bool IsFolder(std::string_view relative) const;
  std::string ReadBytes(std::string_view relative) const;
  // The names in a folder, sorted, without "." and "..".
  std::vector<std::string> Names(std::string_view relative) const;

#ifdef _WIN32
  void MakeHidden(std::string_view relative) const;
  bool IsHidden(std::string_view relative) const;
#else
  std::string MakeFifo(std::string_view relative) const;
  bool IsFifo(std::string_view relative) const;
#endif

 private:
  std::string root_;
  mutable bool holdsChain_ = false;
};

// Stands in a folder for as long as it lives: relative paths are taken from there, and on Windows
// "X:" for the folder's drive X.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string saved_;
};

}  // namespace tarnmoss::testing
