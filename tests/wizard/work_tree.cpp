/*
 * Builds a private folder for a test, fills it with files and folders on request, and deletes it
 * all when the object goes. Relative names pass through Path, which puts them under the root and
 * turns "/" into "\". Failures while setting up the tree are mostly reported as test expectations,
 * not returned to the caller.
 */
#include "tests/wizard/work_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace wizard_test {

namespace {

// Works depth first, because RemoveDirectoryA only takes an empty folder. A path that does not
// exist gives no search handle and the last call simply fails, so this can also run before the
// folder is made.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      // DeleteFileA refuses a read-only file, and MakeReadOnly may have left some.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search, &found));
    // An open search would keep the folder in use, so it is closed before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

WorkTree::WorkTree() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  static int made = 0;
  // The process id separates test programs running side by side; the counter separates trees
  // within one process.
  root_ = std::string(temp) + "tarnmoss-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++made);
  // An earlier process with the same id may have left a folder of this name.
  RemoveTree(root_);
  EXPECT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << root_;
}

WorkTree::~WorkTree() { RemoveTree(root_); }

std::string WorkTree::Path(const std::string& relative) const {
  std::string path = root_;
  if (!relative.empty()) path += "\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string WorkTree::MakeFolder(const std::string& relative) const {
  const std::string path = Path(relative);
  // Makes one level per round, starting past the root. For "a/b" it creates root\a, then finds no
  // further separator, so substr gives the whole path root\a\b and the loop ends.
  for (size_t separator = root_.size() + 1; separator != std::string::npos;) {
    separator = path.find('\\', separator + 1);
    // Fails harmlessly for a level that already exists.
    CreateDirectoryA(path.substr(0, separator).c_str(), nullptr);
  }
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << path;
  return path;
}

std::string WorkTree::MakeFile(const std::string& relative, const std::string& bytes) const {
  const size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
  const std::string path = Path(relative);
  // CREATE_ALWAYS empties an existing file, so calling again replaces the contents.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

std::string WorkTree::MakeCvsFolder(const std::string& relative, const std::string& binding) const {
  const std::string admin = relative.empty() ? "CVS" : relative + "/CVS";
  MakeFile(admin + "/Entries", "D\n");
  // Returns the path of the Root file, not of the folder.
  return MakeFile(admin + "/Root", binding);
}

void WorkTree::MakeReadOnly(const std::string& relative) const {
  SetFileAttributesA(Path(relative).c_str(), FILE_ATTRIBUTE_READONLY);
}

bool WorkTree::Exists(const std::string& relative) const {
  return GetFileAttributesA(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WorkTree::Read(const std::string& relative) const {
  HANDLE file = CreateFileA(Path(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // Keeps a file that cannot be opened apart from an empty one, which gives "".
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

}  // namespace wizard_test
