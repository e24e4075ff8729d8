#pragma once
// What a WM_DROPFILES brings: the dropped names, and the drop's memory freed when done.

#include <windows.h>

#include <string>
#include <vector>

namespace fw {

class DroppedFiles {
 public:
  // Owns the drop from here on.
  explicit DroppedFiles(HDROP drop) : drop_(drop) {}
  ~DroppedFiles() { ::DragFinish(drop_); }
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;

  // Full paths, in the order the drop source gave them.
  std::vector<std::wstring> Names() const;

 private:
  HDROP drop_;
};

}  // namespace fw
