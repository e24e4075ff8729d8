#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <string>

namespace wizard_test {

class WorkTree {
 public:
  WorkTree();
  ~WorkTree();
  WorkTree(const WorkTree&) = delete;
  WorkTree& operator=(const WorkTree&) = delete;

  const std::string& root() const { return root_; }
  // "/" in the relative path stands for the separator; "" is the root itself.
  std::string Path(const std::string& relative) const;

  // Each makes its missing parent folders and returns the full path.
  std::string MakeFolder(const std::string& relative) const;
  std::string MakeFile(const std::string& relative, const std::string& bytes) const;
  // A CVS administrative folder with a Root file holding the binding.
  std::string MakeCvsFolder(const std::string& relative, const std::string& binding) const;

  void MakeReadOnly(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string root_;
};

}  // namespace wizard_test
